// Buffered standard output and the field escapings of the three views.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Collects output and hands it to stdout in large pieces. A failed write is kept:
// Failed() says so and Error() holds errno of the failure (EPIPE for a closed pipe).
class Output {
public:
    // collectOnly: nothing is written; Flow() sets aside pieces of the buffer for
    // Collected() (a view made on a worker thread, written later by Write).
    explicit Output(bool collectOnly = false) : collectOnly_(collectOnly) {}
    void Put(char c) { buffer_ += c; }
    // Writes out what is collected once there is enough of it.
    void Flow()
    {
        if (buffer_.size() >= (collectOnly_ ? kPiece : kChunk))
            collectOnly_ ? SetAside() : Flush();
    }
    void Flush();
    // Writes out what is collected, then the pieces.
    void Write(const std::vector<std::string>& pieces);
    // Everything collected, in pieces; the buffer is left empty.
    std::vector<std::string> Collected();
    bool Failed() const { return failed_; }
    int Error() const { return error_; }
    std::string& Buffer() { return buffer_; }

private:
    static const size_t kChunk = 1 << 16;
    static const size_t kPiece = 1 << 20;  // a collected piece, one write
    void WriteOut(const std::string& text);
    void SetAside();

    bool collectOnly_;
    std::string buffer_;
    std::vector<std::string> pieces_;
    bool failed_ = false;
    int error_ = 0;
};

// --tsv: backslash, TAB, LF and CR as \\, \t, \n and \r; every other byte as it is.
void AppendTsvField(std::string& out, const char* text);

// --json: a JSON string with its quotes, in UTF-8. The bytes are read by the rule
// for the game's text (base/Unicode.h): UTF-8 where valid, any other byte as
// Windows-1252. Control characters (C0, DEL, C1) are escaped, so none arrives raw.
void AppendJsonString(std::string& out, const char* text);

// The members of a JSON object: `"key":` alone, a text member (every string field
// of the document goes through JsonText, so the rule for text holds for all of
// them), and a number member. A text whose bytes are not valid UTF-8 gets a second
// member `"<key>Bytes":` with the bytes in lowercase hexadecimal, since its text
// alone does not give them back.
void JsonKey(std::string& out, const char* key);
void JsonText(std::string& out, const char* key, const char* value);
void JsonNumber(std::string& out, const char* key, uint32_t value);
// JsonText's value alone, behind its key written before: the hot loops write
// keys as literals.
void JsonTextValue(std::string& out, const char* key, const char* value);
template <size_t N>
inline void AppendLiteral(std::string& out, const char (&text)[N])
{
    out.append(text, N - 1);
}
// A number in decimal, as std::to_string writes it.
void AppendDecimal(std::string& out, uint32_t value);
void AppendDecimal(std::string& out, int32_t value);

// Terminal display, in UTF-8 by the rule for the game's text: control characters
// (C0, DEL, C1) shown as \t, \n, \r or \xHH (HH the code point, which for the
// five bytes Windows-1252 leaves undefined is the byte) so that no name can drive
// the terminal; everything else as its character. Returns the number of columns
// the text takes (DisplayWidth of each character, the escapes by their length).
size_t AppendShown(std::string& out, const char* text);
// The columns AppendShown would take.
size_t ShownWidth(const char* text);

// The columns a terminal gives a printable character: 2 for East Asian Wide and
// Fullwidth ones, 0 for combining marks and zero-width format characters, else 1.
int DisplayWidth(uint32_t codePoint);
