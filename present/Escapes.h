// The field escapings of the views: TSV, JSON strings and members, and the
// terminal's display of the game's text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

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
class InlineText;
void AppendJsonString(InlineText& out, const char* text);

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
// FormatGameTime's text, "00:01:23", without printf: it is written for every entry.
void AppendGameTime(InlineText& out, uint32_t timeMs);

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
