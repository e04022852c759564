// Buffered standard output and the field escapings of the three views.
#pragma once

#include <cstdint>
#include <string>

// Collects output and hands it to stdout in large pieces. A failed write is kept:
// Failed() says so and Error() holds errno of the failure (EPIPE for a closed pipe).
// A kept output never writes: its Buffer() holds the whole text for the caller.
class Output {
public:
    enum Mode { ToStdout, Kept };
    explicit Output(Mode mode = ToStdout) : kept_(mode == Kept) {}

    void Put(char c) { buffer_ += c; }
    // Writes out what is collected once there is enough of it.
    void Flow()
    {
        if (!kept_ && buffer_.size() >= kChunk)
            Flush();
    }
    void Flush();
    bool Failed() const { return failed_; }
    int Error() const { return error_; }
    std::string& Buffer() { return buffer_; }

private:
    static const size_t kChunk = 1 << 16;
    std::string buffer_;
    bool kept_ = false;
    bool failed_ = false;
    int error_ = 0;
};

// --tsv: backslash, TAB, LF and CR as \\, \t, \n and \r; every other byte as it is.
void AppendTsvField(std::string& out, const char* text);

// --json: a JSON string with its quotes. Bytes are read as Latin-1, so a byte of
// 0x80 and above becomes the character U+0080..U+00FF (two bytes of UTF-8), and
// encoding the decoded string as Latin-1 gives the original bytes back. Control
// characters and DEL are escaped.
void AppendJsonString(std::string& out, const char* text);

// The members of a JSON object: `"key":` alone, a text member (every string field
// of the document goes through JsonText, so the rule for text holds for all of
// them), and a number member.
void JsonKey(std::string& out, const char* key);
void JsonText(std::string& out, const char* key, const char* value);
void JsonNumber(std::string& out, const char* key, uint32_t value);

// Terminal display: control characters (C0, DEL, C1) shown as \t, \n, \r or \xHH
// so that no name can drive the terminal; everything else as it is. Returns the
// number of columns the text takes (code points when it is valid UTF-8, else bytes).
size_t AppendShown(std::string& out, const char* text);
// The columns AppendShown would take.
size_t ShownWidth(const char* text);
