/*
 * Checks how text bytes become Unicode: valid UTF-8 is kept, and a byte that belongs to no valid
 * sequence is read alone as Windows-1252. One table gives input, expected UTF-8 and validity, and
 * its rows run through the UTF-8, UTF-16 and validity functions together. Two smaller tests pin
 * the UTF-16 code units and the hex output.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Unicode.h"

namespace {

struct Case {
    const char* what;
    std::string bytes;
    std::string utf8;  // what the rule reads, as UTF-8
    bool valid;
};

const Case kCases[] = {
    {"ASCII", "Grubby", "Grubby", true},
    {"Cyrillic", "\xD0\x93\xD1\x80\xD1\x83\xD0\xB1\xD0\xB8", "\xD0\x93\xD1\x80\xD1\x83\xD0\xB1\xD0\xB8", true},
    {"Chinese", "\xE5\xB0\x8F\xE7\x8C\xAB", "\xE5\xB0\x8F\xE7\x8C\xAB", true},
    {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
    {"Latin-1 byte", "Andr\xE9", "Andr\xC3\xA9", false},
    {"Windows-1252 euro and quotes", "\x80\x93\x9F", "\xE2\x82\xAC\xE2\x80\x9C\xC5\xB8", false},
    {"the five undefined bytes", "\x81\x8D\x8F\x90\x9D",
     "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", false},
    // Reforged cuts a name inside a character: the whole ones stay.
    {"cut inside a character", "\xE5\xB0\x8F\xE7\x8C", "\xE5\xB0\x8F\xC3\xA7\xC5\x92", false},
    {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF", false},
    {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC", false},
    {"stray continuation", "a\xBF"
                           "b",
     "a\xC2\xBF"
     "b",
     false},
    {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3), true},
};

TEST(UnicodeTest, ReadsUtf8AndFallsBackToWindows1252ByteByByte)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextToUtf8(c.bytes), c.utf8);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
        // The same characters in UTF-16, and the UTF-8 output is valid itself.
        std::u16string wide = TextToUtf16(c.bytes.data(), c.bytes.size());
        // Decoding the expected UTF-8 must give the same UTF-16 as the raw bytes, so the two
        // converters cannot differ in their fallback.
        std::u16string again = TextToUtf16(c.utf8.data(), c.utf8.size());
        EXPECT_EQ(wide, again);
        EXPECT_TRUE(IsValidUtf8(c.utf8));
    }
}

TEST(UnicodeTest, Utf16UsesSurrogatePairsAboveTheBasicPlane)
{
    EXPECT_EQ(TextToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    // 0xD0 0x93 is a whole character, U+0413; the 0x80 left over falls back to the euro sign,
    // U+20AC.
    EXPECT_EQ(TextToUtf16("\xD0\x93\x80"), (std::u16string{0x0413, 0x20AC}));
}

TEST(UnicodeTest, HexGivesTheBytesBack)
{
    // The literal is split because "\xFFA" would be read as one hex escape; the length is passed
    // because the first byte is NUL.
    EXPECT_EQ(HexBytes("\x00\xFF"
                       "A",
                       3),
              "00ff41");
    EXPECT_EQ(HexBytes("", 0), "");
}

}  // namespace
