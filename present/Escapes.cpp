/*
 * Turns text and numbers into the bytes the views print: TSV fields, JSON strings and members, and
 * terminal text with its column count. JSON text goes through AppendJson, which copies valid
 * stretches whole, escapes controls and reports whether the input was valid UTF-8; JsonTextValue
 * decides by that answer whether to add the hexadecimal member. Terminal text goes through Show,
 * which either writes or merely measures. The templates serve std::string and InlineText alike;
 * the latter keeps raw pointers into its storage, which Grow renews.
 */
#include "Escapes.h"

#include <algorithm>
#include <cstring>

#include "base/Unicode.h"

void AppendTsvField(std::string& out, const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        // Runs of plain bytes go in one piece.
        size_t plain = strcspn(p, "\\\t\n\r");
        out.append(p, plain);
        p += plain;
        switch (*p) {
        // strcspn stops at the terminator too. Returning here keeps the loop's ++p, which steps
        // over an escaped byte, from stepping past the end of the text.
        case '\0':
            return;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        }
    }
}

static const char kHex[] = "0123456789abcdef";

namespace {

struct CodePointRange {
    uint32_t first;
    uint32_t last;
};

#include "DisplayWidth.inc"

template <size_t N>
bool InRanges(const CodePointRange (&ranges)[N], uint32_t c)
{
    const CodePointRange* end = ranges + N;
    // Needs ranges sorted and disjoint: the search finds the first range that ends at or after c,
    // and only its start is left to test. With ranges 10-20 and 30-40, 25 finds 30-40 and fails
    // since 30 > 25.
    const CodePointRange* at = std::lower_bound(ranges, end, c, [](const CodePointRange& range, uint32_t value) {
        return range.last < value;
    });
    return at != end && at->first <= c;
}

// C0, DEL and C1: the characters that can drive a terminal or break a line.
bool IsControl(uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

}  // namespace

int DisplayWidth(uint32_t codePoint)
{
    // A shortcut past both searches. Control characters get 1 here as well, so Show tests for them
    // first and counts their escapes instead.
    if (codePoint < 0x300)
        return 1;
    if (InRanges(kZeroWidth, codePoint))
        return 0;
    return InRanges(kDoubleWidth, codePoint) ? 2 : 1;
}

namespace {

// The bytes a JSON string takes as they are: printable ASCII but '"' and '\\'.
struct PlainBytes {
    bool plain[256];
    PlainBytes() : plain()
    {
        // Bytes from 0x7F up stay false, which sends DEL and every non-ASCII byte to the slower
        // branches of AppendJson.
        for (int c = 0x20; c < 0x7F; ++c)
            plain[c] = c != '"' && c != '\\';
    }
};
const PlainBytes kPlain;

char* Extend(std::string& out, size_t n)
{
    // The pointer holds only until the string next grows, so the caller fills the n bytes before
    // appending more.
    size_t at = out.size();
    out.resize(at + n);
    return &out[at];
}

char* Extend(InlineText& out, size_t n) { return out.Extend(n); }

template <typename Out>
void AppendCharacter(Out& out, uint32_t c)
{
    // AppendUtf8 is given a std::string, which InlineText is not, so the bytes take a detour
    // through a temporary.
    std::string utf8;
    AppendUtf8(utf8, c);
    out.append(utf8.data(), utf8.size());
}

template <typename Out>
void AppendEscapedCharacter(Out& out, uint32_t c)
{
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
    out.append(escape, sizeof escape);
}

// AppendJsonString of n bytes; returns whether they are valid UTF-8, so that a
// text is read once. Runs of plain ASCII and valid UTF-8 sequences are copied as
// they are: UTF-8 of what they decode to is the same bytes.
template <typename Out>
bool AppendJson(Out& out, const char* text, size_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    bool valid = true;
    out += '"';
    size_t i = 0;
    size_t run = 0;  // the start of the bytes not yet copied
    while (i < n) {
        unsigned char b = p[i];
        if (kPlain.plain[b]) {
            ++i;
            continue;
        }
        if (b < 0x80) {
            out.append(text + run, i - run);
            AppendEscapedCharacter(out, b);
            run = ++i;
            continue;
        }
        uint32_t c;
        size_t length = DecodeCharacter(p + i, n - i, &c);
        // A length of 1 for a byte of 0x80 or more means it was read as Windows-1252. In "a",
        // 0xE9, "b" the 0xE9 starts no valid sequence: "a" is flushed, U+00E9 is written as two
        // bytes, and valid turns false. A C1 control in valid UTF-8 is escaped but leaves valid
        // true.
        if (length > 1 && !IsControl(c)) {  // valid UTF-8: copied with its run
            i += length;
            continue;
        }
        out.append(text + run, i - run);
        valid = valid && length > 1;
        if (IsControl(c))
            AppendEscapedCharacter(out, c);
        else
            AppendCharacter(out, c);  // a byte that is no UTF-8: rare
        // The next run starts behind the character just written, or its raw bytes would be copied
        // a second time.
        run = i += length;
    }
    out.append(text + run, n - run);
    out += '"';
    return valid;
}

}  // namespace

void AppendJsonString(std::string& out, const char* text)
{
    AppendJson(out, text, strlen(text));
}

void AppendJsonString(InlineText& out, const char* text)
{
    AppendJson(out, text, strlen(text));
}

// Writes the escape only when out is given, and returns its columns either way: 2 for a named one,
// 4 for \xHH. As in AppendEscapedCharacter, c must be below 0x100.
static size_t AppendEscaped(std::string* out, uint32_t c)
{
    const char* named = c == '\t' ? "\\t" : c == '\n' ? "\\n"
                                        : c == '\r'   ? "\\r"
                                                      : nullptr;
    if (named != nullptr) {
        if (out != nullptr)
            *out += named;
        return 2;
    }
    if (out != nullptr) {
        *out += "\\x";
        *out += kHex[c >> 4];
        *out += kHex[c & 15];
    }
    return 4;
}

// One loop both writes and measures, so the width told for a text cannot drift from what is
// printed. A null out only measures.
static size_t Show(std::string* out, const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t n = strlen(text);
    size_t columns = 0;
    size_t i = 0;
    while (i < n) {
        // Runs of printable ASCII go in one piece.
        size_t start = i;
        while (i < n && p[i] >= 0x20 && p[i] < 0x7F)
            ++i;
        if (out != nullptr)
            out->append(text + start, i - start);
        columns += i - start;
        if (i == n)
            break;
        uint32_t c;
        i += DecodeCharacter(p + i, n - i, &c);
        if (IsControl(c)) {
            columns += AppendEscaped(out, c);
        } else {
            if (out != nullptr)
                AppendUtf8(*out, c);
            columns += static_cast<size_t>(DisplayWidth(c));
        }
    }
    return columns;
}

size_t AppendShown(std::string& out, const char* text)
{
    return Show(&out, text);
}

size_t ShownWidth(const char* text)
{
    return Show(nullptr, text);
}

void JsonKey(std::string& out, const char* key)
{
    out += '"';
    out += key;
    out += "\":";
}

void JsonText(std::string& out, const char* key, const char* value)
{
    JsonKey(out, key);
    JsonTextValue(out, key, value);
}

template <typename Out>
void JsonTextValue(Out& out, const char* key, const char* value)
{
    size_t n = strlen(value);
    // The text member is complete at this point whatever the answer; the return only skips the
    // second member.
    if (AppendJson(out, value, n))
        return;
    out += ",\"";
    out += key;
    out += "Bytes\":\"";
    // All 2 * n digits are reserved at once and filled by index, with no append in between that
    // could move the buffer. Byte 0xE9 at i = 1 puts "e9" at places 2 and 3.
    char* at = Extend(out, 2 * n);
    for (size_t i = 0; i < n; ++i) {
        unsigned char byte = static_cast<unsigned char>(value[i]);
        at[2 * i] = kHex[byte >> 4];
        at[2 * i + 1] = kHex[byte & 15];
    }
    out += '"';
}

void JsonNumber(std::string& out, const char* key, uint32_t value)
{
    JsonKey(out, key);
    AppendDecimal(out, value);
}

template <typename Out>
void AppendDecimal(Out& out, uint32_t value)
{
    // The digits are counted first because they are written from the last to the first: 1203 gives
    // a count of 4, then 3, 0, 2, 1 going backwards. Zero keeps the count of 1, and the do loop
    // writes its '0'.
    size_t count = 1;
    for (uint32_t rest = value / 10; rest != 0; rest /= 10)
        ++count;
    // Written in place: a call to copy a few digits costs more than they do.
    char* end = Extend(out, count) + count;
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
}

template <typename Out>
void AppendDecimal(Out& out, int32_t value)
{
    if (value < 0) {
        out += '-';
        // Negated as unsigned, since -value would overflow for the smallest int32_t; that one
        // comes out as 2147483648 behind its sign.
        AppendDecimal(out, 0u - static_cast<uint32_t>(value));
    } else {
        AppendDecimal(out, static_cast<uint32_t>(value));
    }
}

void InlineText::Grow(size_t n)
{
    // The length is taken before the resize, which may move the storage and leave the three
    // pointers stale. storage_'s size is the capacity, not the text's length. With 4096 held and
    // 4000 used, 200 more bytes give 8192, while 10000 more give 14000.
    size_t used = size();
    storage_.resize(std::max<size_t>(2 * storage_.size(), std::max<size_t>(used + n, 4096)));
    begin_ = &storage_[0];
    at_ = begin_ + used;
    end_ = begin_ + storage_.size();
}

void AppendGameTime(InlineText& out, uint32_t timeMs)
{
    // Milliseconds are dropped, and hours are not wrapped into days: 3723000 ms gives 01:02:03,
    // and 100 hours take three digits.
    uint32_t s = timeMs / 1000;
    uint32_t hours = s / 3600;
    uint32_t minutes = s % 3600 / 60;
    uint32_t seconds = s % 60;
    if (hours < 10)
        out += '0';
    AppendDecimal(out, hours);
    char rest[6] = {':', static_cast<char>('0' + minutes / 10), static_cast<char>('0' + minutes % 10),
                    ':', static_cast<char>('0' + seconds / 10), static_cast<char>('0' + seconds % 10)};
    out.append(rest, sizeof rest);
}

// The members go into the output's buffer and into an entry's.
template void JsonTextValue(std::string&, const char*, const char*);
// The header only declares these templates, so an output of another type needs its own line here
// or it will not link.
template void JsonTextValue(InlineText&, const char*, const char*);
template void AppendDecimal(std::string&, uint32_t);
template void AppendDecimal(InlineText&, uint32_t);
template void AppendDecimal(std::string&, int32_t);
template void AppendDecimal(InlineText&, int32_t);
