// The one rule for the game's text: bytes are UTF-8 where they form a valid
// sequence; any other byte is Windows-1252, its five undefined bytes (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) taken as the C1 code points of the same number. Nothing is
// lost: Reforged cuts names inside a character, and older files hold code-page
// bytes, yet every byte still maps to one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads one character at `bytes` (n > 0): its code point into *codePoint, and
// returns how many bytes it took (1..4).
size_t DecodeCharacter(const unsigned char* bytes, size_t n, uint32_t* codePoint);

// True when the bytes are valid UTF-8 throughout (then the rule reads them as is).
bool IsValidUtf8(const char* bytes, size_t n);
inline bool IsValidUtf8(const std::string& s) { return IsValidUtf8(s.data(), s.size()); }

// The code point as UTF-8 code units, appended.
void AppendUtf8(std::string& out, uint32_t codePoint);

// The bytes read by the rule, as UTF-8 and as UTF-16.
std::string TextToUtf8(const char* bytes, size_t n);
inline std::string TextToUtf8(const std::string& s) { return TextToUtf8(s.data(), s.size()); }
std::u16string TextToUtf16(const char* bytes, size_t n);
inline std::u16string TextToUtf16(const char* nulTerminated)
{
    size_t n = 0;
    while (nulTerminated[n] != '\0')
        ++n;
    return TextToUtf16(nulTerminated, n);
}

// Lowercase hexadecimal of the bytes ("c3a9"), for handing back bytes that are
// not UTF-8.
std::string HexBytes(const char* bytes, size_t n);
// The same appended to out (whose buffer a caller may keep).
void AppendHexBytes(std::string& out, const char* bytes, size_t n);
