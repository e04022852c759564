// Buffered standard output and the field escapings of the three views.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Collects output and hands it to stdout (or to the file named by SendTo) in large
// pieces. A failed write is kept: Failed() says so and Error() holds errno of the
// failure (EPIPE for a closed pipe). One made with toStdout false only collects (a
// batch's worker makes a line there, and the writer hands the lines out in order;
// the --html page its data).
class Output {
public:
    // inPieces (with toStdout false): Flow() sets aside pieces of the buffer and
    // notes where it was called, for Collected() (a view made on a worker thread,
    // handed later to Take).
    explicit Output(bool toStdout = true, bool inPieces = false) : toStdout_(toStdout), inPieces_(inPieces) {}
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // The file is created at the first write, so a run that shows nothing leaves
    // no file behind; it is written as a temporary file beside it, which Close
    // renames over it, so a failed run leaves the file as it was.
    void SendTo(const char* path) { path_ = path; }
    const char* Path() const { return path_; }
    void Put(char c) { buffer_ += c; }
    // Writes out what is collected once there is enough of it.
    void Flow()
    {
        if (inPieces_) {
            flows_.push_back(collected_ + buffer_.size());
            if (buffer_.size() >= kPiece)
                SetAside();
        } else if (toStdout_ && buffer_.size() >= kChunk) {
            Flush();
        }
    }
    void Flush();
    // Flushes and closes the file of SendTo and puts it in place; false when
    // that failed (the target is then left as it was).
    bool Close();

    // A view collected elsewhere: its pieces, and where it called Flow().
    struct View {
        std::vector<std::string> pieces;
        std::vector<size_t> flows;
    };
    // Everything collected; the buffer is left empty.
    View Collected();
    // Takes the view as if it had been made here: what its calls of Flow() would
    // have written goes out, the rest stays in the buffer. So the output and the
    // messages on standard error between views come in the same order.
    void Take(const View& view);
    // The pieces of a view that has been taken, kept for the next views to fill
    // (their memory is already the process's: no page to fault in again).
    static void Recycle(View& view);
    bool Failed() const { return failed_; }
    int Error() const { return error_; }
    std::string& Buffer() { return buffer_; }

private:
    static const size_t kChunk = 1 << 16;
    bool Open();
    static const size_t kPiece = 1 << 20;  // a collected piece, one write
    void WriteOut(const char* data, size_t size);
    void SetAside();

    bool toStdout_;
    bool inPieces_;
    std::string buffer_;
    std::vector<std::string> pieces_;
    std::vector<size_t> flows_;
    size_t collected_ = 0;        // bytes in pieces_
    const char* path_ = nullptr;  // null: stdout
    std::string temporary_;       // what file_ is while it is written
    FILE* file_ = nullptr;
    bool failed_ = false;
    int error_ = 0;
};

// True when the output can go on. A failed write other than to a closed pipe is
// said on standard error and sets *status to 1; a closed pipe ends the run quietly.
bool OutputGoesOn(const Output& out, int* status);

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
// A growing buffer whose appends are inline, for the --json view's many small
// members: an entry is made in it and handed to the output whole.
class InlineText {
public:
    void append(const char* bytes, size_t n)
    {
        if (n > room())
            Grow(n);
        memcpy(at_, bytes, n);
        at_ += n;
    }
    void push_back(char c)
    {
        if (at_ == end_)
            Grow(1);
        *at_++ = c;
    }
    InlineText& operator+=(char c)
    {
        push_back(c);
        return *this;
    }
    InlineText& operator+=(const char* text)
    {
        append(text, strlen(text));
        return *this;
    }
    // n bytes for the caller to write.
    char* Extend(size_t n)
    {
        if (n > room())
            Grow(n);
        char* at = at_;
        at_ += n;
        return at;
    }
    const char* data() const { return begin_; }
    size_t size() const { return static_cast<size_t>(at_ - begin_); }
    void clear() { at_ = begin_; }

private:
    size_t room() const { return static_cast<size_t>(end_ - at_); }
    void Grow(size_t n);

    std::string storage_;
    char* begin_ = nullptr;
    char* at_ = nullptr;
    char* end_ = nullptr;
};

// JsonText's value alone, behind its key written before: the hot loops write
// keys as literals.
template <typename Out>
void JsonTextValue(Out& out, const char* key, const char* value);
template <typename Out, size_t N>
inline void AppendLiteral(Out& out, const char (&text)[N])
{
    out.append(text, N - 1);
}
// A number in decimal, as std::to_string writes it.
template <typename Out>
void AppendDecimal(Out& out, uint32_t value);
template <typename Out>
void AppendDecimal(Out& out, int32_t value);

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
