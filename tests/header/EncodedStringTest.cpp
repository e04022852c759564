/*
 * Checks DecodeEncodedString, which unpacks two NUL-terminated strings from bytes interleaved with
 * mask bytes and reports how far it read. The table tests hand stored bytes to the Decode helper,
 * which copies them to a heap buffer of exact size, frees the returned strings and gives back
 * plain values to compare. Short cases are written out byte by byte; long ones go through the
 * fixture's encoder, which is itself checked against the decoder. The positions follow one layout:
 * a lead byte stored as it is, then a mask byte ahead of each group of up to seven characters.
 */
#include "header/EncodedString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ReplayWriter.h"
#include "Support.h"

using fixture::Bytes;

namespace {

struct Decoded {
    std::string first;
    std::string second;
    // Starts at -1, which no row expects, so a decoder that leaves it unwritten is noticed.
    int32_t consumed = -1;
};

// Decodes from a heap copy of exactly `available` bytes of stored, so that a
// read past them is seen by the sanitizer.
Decoded Decode(const Bytes& stored, size_t available)
{
    // The parameter available must not exceed stored.size(), or the iterator range would run past
    // the source.
    HeapBytes source(Bytes(stored.begin(), stored.begin() + static_cast<long>(available)));
    char* first = nullptr;
    char* second = nullptr;
    Decoded result;
    DecodeEncodedString(source.data.get(), &result.consumed, &first, &second, available);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns one.
    // The "(null)" texts below keep std::string from being built from a null pointer.
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    result.first = first != nullptr ? first : "(null)";
    result.second = second != nullptr ? second : "(null)";
    // Both strings are malloc memory that the caller owns, hence free and not delete.
    free(first);
    free(second);
    return result;
}

Decoded Decode(const Bytes& stored)
{
    return Decode(stored, stored.size());
}

// The range is half open: from 0 to 5 gives the characters 0 to 4.
std::string Chars(const std::string& decoded, size_t from, size_t to)
{
    return decoded.substr(from, to - from);
}

TEST(DecodeEncodedString, UnmasksTheFirstTwoStrings)
{
    struct Row {
        const char* name;
        Bytes stored;
        size_t available;  // SIZE_MAX: all of stored
        std::string first;
        std::string second;
        int32_t consumed;
    };
    // Position 1 holds the mask for positions 2 to 8, where bit 1 belongs to position 2 and bit 7
    // to position 8; a clear bit means the stored byte is one too high. In the mixed row 0x0A has
    // bits 1 and 3 set: 0x62 stays 'b', 0x62 under clear bit 2 becomes 'a', 0x00 stays the NUL,
    // and 0x01 under clear bit 4 becomes the second NUL at position 5.
    const Row rows[] = {
        {"mask 0xFF keeps every byte", {0x41, 0xFF, 0x42, 0x00, 0x43, 0x00}, SIZE_MAX, "AB", "C", 5},
        {"mask 0x00 lowers every byte", {0x41, 0x00, 0x43, 0x01, 0x44, 0x01}, SIZE_MAX, "AB", "C", 5},
        {"bit 0 is never consulted", {0x41, 0x01, 0x43, 0x01, 0x44, 0x01}, SIZE_MAX, "AB", "C", 5},
        {"stored 0x00 under a clear bit is 0xFF", {0x41, 0x00, 0x00, 0x01, 0x44, 0x01}, SIZE_MAX, "A\xFF", "C", 5},
        {"the lead byte is taken as stored", {0x00, 0xFF, 0x41, 0x00}, SIZE_MAX, "", "A", 3},
        {"mixed mask bits", {0x61, 0x0A, 0x62, 0x62, 0x00, 0x01}, SIZE_MAX, "aba", "", 5},
        {"a second mask byte at position 9",
         {0x30, 0xFF, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x00, 0x01, 0x39, 0x01},
         SIZE_MAX,
         "01234567",
         "8",
         12},
        // The end of the available bytes ends the walk like the 199-character limit.
        {"no byte available", {0x41}, 0, "", "", 0},
        {"ends after the lead byte", {0x41, 0xFF, 0x42}, 1, "A", "", 1},
        {"ends on a mask byte", {0x41, 0xFF, 0x42}, 2, "A", "", 2},
        {"ends with no NUL: second from position 1", {0x41, 0xFF, 0x42, 0x43}, SIZE_MAX, "ABC", "BC", 4},
        {"ends after one NUL", {0x41, 0xFF, 0x00, 0x43}, SIZE_MAX, "A", "C", 4},
        {"ends right behind the first NUL", {0x41, 0xFF, 0x00}, SIZE_MAX, "A", "", 3},
        {"the second NUL is the last byte", {0x41, 0xFF, 0x00, 0x43, 0x00}, SIZE_MAX, "A", "C", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Decoded got = Decode(row.stored, row.available == SIZE_MAX ? row.stored.size() : row.available);
        EXPECT_EQ(got.first, row.first);
        EXPECT_EQ(got.second, row.second);
        EXPECT_EQ(got.consumed, row.consumed);
    }
}

// Long runs built with the fixture's encoder; more bytes than the walk may use
// are available, except where the row says otherwise.
TEST(DecodeEncodedString, StopsAt199Characters)
{
    // 260 letters are well past the limit, and the alphabet repeats so that a shifted start or end
    // shows in the comparison.
    std::string letters;
    for (int i = 0; i < 260; ++i)
        letters += static_cast<char>('a' + i % 26);

    struct Row {
        const char* name;
        std::string decoded;
        std::string first;
        std::string second;
        int32_t consumed;
    };
    std::string oneNulAt5 = letters;
    oneNulAt5[5] = '\0';
    std::string oneNulAt198 = letters;
    oneNulAt198[198] = '\0';
    std::string secondNulIs199th = letters;
    secondNulIs199th[10] = '\0';
    secondNulIs199th[198] = '\0';
    // The 228 is 199 characters plus 29 mask bytes, one for each begun group of seven among the
    // 198 behind the lead byte. If the 199th character is itself the second NUL, consumed is its
    // position instead, 198 + 29 = 227.
    const Row rows[] = {
        {"no NUL", letters, Chars(letters, 0, 199), Chars(letters, 1, 199), 228},
        {"one NUL at 5", oneNulAt5, Chars(letters, 0, 5), Chars(letters, 6, 199), 228},
        {"one NUL at 198", oneNulAt198, Chars(letters, 0, 198), "", 228},
        {"the second NUL as the 199th character", secondNulIs199th, Chars(letters, 0, 10),
         Chars(letters, 11, 198), 227},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes stored = fixture::EncodeString(row.decoded);
        // At least one byte must lie beyond the 228, or the end of the data and not the limit
        // could be what stops the walk.
        ASSERT_GE(stored.size(), 229u);
        Decoded got = Decode(stored);
        EXPECT_EQ(got.first, row.first);
        EXPECT_EQ(got.second, row.second);
        EXPECT_EQ(got.consumed, row.consumed);
        // The limit examines 228 bytes and no more.
        if (row.consumed == 228) {
            Decoded exact = Decode(stored, 228);
            EXPECT_EQ(exact.first, row.first);
            EXPECT_EQ(exact.consumed, 228);
        }
    }
}

// The fixture's encoder is the exact inverse of the decoder, for any mask bytes;
// consumed is the position of the second NUL counting mask bytes.
TEST(DecodeEncodedString, InvertsTheFixtureEncoder)
{
    std::string path = "Maps\\FrozenThrone\\(4)Lost Temple.w3m";
    // Bytes around the sign bit and the wrap: under a clear mask bit 0xFF is stored as 0x00.
    path += "\x7F\x80\xFE\xFF";
    const std::string trailing = "host name";
    Bytes decoded(path.begin(), path.end());
    decoded.push_back(0);
    decoded.insert(decoded.end(), trailing.begin(), trailing.end());
    decoded.push_back(0);
    const size_t last = decoded.size() - 1;
    // The term (last + 6) / 7 rounds last / 7 up to count the mask bytes ahead of that character.
    // Here last is 50, so 8 mask bytes precede it and the second NUL is at 58.
    const int32_t secondNul = static_cast<int32_t>(last + (last + 6) / 7);

    // The stream needs eight mask bytes and the longest set has seven, so the encoder has to
    // supply the rest itself.
    const std::vector<std::vector<uint8_t>> maskSets = {
        {},
        {0x00},
        {0x01, 0x00, 0xFF},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    };
    for (const std::vector<uint8_t>& masks : maskSets) {
        SCOPED_TRACE(testing::PrintToString(masks));
        Bytes stored = fixture::EncodeString(decoded, masks);
        Decoded got = Decode(stored);
        EXPECT_EQ(got.first, path);
        EXPECT_EQ(got.second, trailing);
        EXPECT_EQ(got.consumed, secondNul);
        EXPECT_EQ(fixture::EncodedConsumed(stored), secondNul);
    }
}

// A null source or a null result pointer makes the call do nothing, not even write consumed. A
// null consumed alone is allowed, and both strings are still made.
TEST(DecodeEncodedString, NullArguments)
{
    const unsigned char stored[] = {0x41, 0xFF, 0x42, 0x00, 0x43, 0x00};
    char sentinel[] = "untouched";
    struct Row {
        const char* name;
        bool source, first, second;
    };
    const Row rows[] = {
        {"no source", false, true, true},
        {"no first", true, false, true},
        {"no second", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both pointers start at a local array, so comparing addresses shows whether the call
        // replaced them. They must not be freed here.
        char* first = sentinel;
        char* second = sentinel;
        int32_t consumed = -7;
        DecodeEncodedString(row.source ? stored : nullptr, &consumed, row.first ? &first : nullptr,
                            row.second ? &second : nullptr, sizeof stored);
        EXPECT_EQ(consumed, -7);
        EXPECT_EQ(first, sentinel);
        EXPECT_EQ(second, sentinel);
    }

    char* first = nullptr;
    char* second = nullptr;
    DecodeEncodedString(stored, nullptr, &first, &second, sizeof stored);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first, "AB");
    EXPECT_STREQ(second, "C");
    free(first);
    free(second);
}

}  // namespace
