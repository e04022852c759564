/*
 * Turns bytes of mixed encoding into code points and writes them as UTF-8 or UTF-16, or spells
 * bytes in hexadecimal. ValidSequence judges the bytes at a position; where it answers 0, the
 * converting functions pass one byte through FromCp1252 and resume right behind it, so a
 * conversion cannot fail and the position moves on at every step. IsValidUtf8 shares that
 * judgement but stops at the first 0. Nothing is remembered between calls.
 */
#include "base/Unicode.h"

namespace {

// Windows-1252 at 0x80..0x9F; the undefined ones map to themselves.
const uint16_t kCp1252High[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

uint32_t FromCp1252(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kCp1252High[byte - 0x80];
    return byte;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `bytes`, or 0 when there is none
// (stray continuation, overlong form, surrogate, above U+10FFFF, cut short).
size_t ValidSequence(const unsigned char* bytes, size_t n, uint32_t* codePoint)
{
    // Read before n is looked at, so n must be at least 1. On a 0 return *codePoint stays
    // unwritten.
    unsigned char lead = bytes[0];
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    size_t length;
    uint32_t value;
    // The smallest code point that needs this length: E0 80 AF decodes to 0x2F, below 0x800, and
    // is refused as overlong.
    uint32_t least;
    // 0xC0 and 0xC1 are left out because they could only lead overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!IsContinuation(bytes[i]))
            return 0;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    // The upper bound is still needed after the lead check, since a lead of 0xF4 can reach
    // 0x13FFFF.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *codePoint = value;
    return length;
}

}  // namespace

size_t DecodeCharacter(const unsigned char* bytes, size_t n, uint32_t* codePoint)
{
    size_t length = ValidSequence(bytes, n, codePoint);
    if (length != 0)
        return length;
    *codePoint = FromCp1252(bytes[0]);
    // Only the lead is consumed, and the bytes behind it are judged afresh: E2 82 41 gives U+00E2,
    // U+201A and U+0041.
    return 1;
}

bool IsValidUtf8(const char* bytes, size_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        uint32_t codePoint;
        size_t length = ValidSequence(p + i, n - i, &codePoint);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

static void AppendUtf16(std::u16string& out, uint32_t c)
{
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // The 20 bits left are split over a surrogate pair: U+1F600 leaves 0xF600, giving D83D
        // DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

static void AppendTextAsUtf8(std::string& out, const char* bytes, size_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII and of valid UTF-8 go over as they are.
        size_t start = i;
        uint32_t codePoint;
        size_t length = 0;
        while (i < n && (p[i] < 0x80 || (length = ValidSequence(p + i, n - i, &codePoint)) != 0)) {
            // ASCII is tested again because length is not set for it and may still hold the size
            // of an earlier sequence.
            i += p[i] < 0x80 ? 1 : length;
        }
        out.append(bytes + start, i - start);
        if (i < n) {
            AppendUtf8(out, FromCp1252(p[i]));
            ++i;
        }
    }
}

std::string TextToUtf8(const char* bytes, size_t n)
{
    std::string out;
    // Only a first guess: a Windows-1252 byte grows to two or three bytes in UTF-8.
    out.reserve(n);
    AppendTextAsUtf8(out, bytes, n);
    return out;
}

std::u16string TextToUtf16(const char* bytes, size_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    std::u16string out;
    // Enough for any input, as no character yields more UTF-16 units than it took bytes.
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        uint32_t codePoint;
        i += DecodeCharacter(p + i, n - i, &codePoint);
        AppendUtf16(out, codePoint);
    }
    return out;
}

void AppendHexBytes(std::string& out, const char* bytes, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    out.reserve(out.size() + 2 * n);
    for (size_t i = 0; i < n; ++i) {
        // Where char is signed, a byte such as 0xC3 would be negative and index outside kDigits.
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
}

std::string HexBytes(const char* bytes, size_t n)
{
    std::string out;
    AppendHexBytes(out, bytes, n);
    return out;
}
