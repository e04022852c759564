// Parameter texts: exact texts for whole records, records whose bytes end early
// (the text ends at the first piece that needs a missing byte; conditions read a
// missing byte as 0), and every formatter given every cut of its records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HeapBytes.h"
#include "base/Text.h"
#include "names/ParamFormatters.h"
#include "ReplayWriter.h"

using fixture::Bytes;
using fixture::ByteWriter;
using fixture::CommandBlock;

namespace {

// One row of a table test. Check hands the first `keep` bytes of the record to the formatter and
// wants exactly the expected text, trailing spaces included, so a short `keep` plays a replay that
// breaks off inside the record.
struct FormatCase {
    const char* name;
    ParamFormatter formatter;
    Bytes bytes;
    size_t keep;  // bytes handed over; the rest of `bytes` does not exist
    std::string expected;
};

// Stands for the whole record: Check puts the size of `bytes` in its place. The largest size_t
// cannot be mistaken for a cut, as 0 could, since 0 means that no byte is handed over.
const size_t kAll = static_cast<size_t>(-1);

// A command block of player 1 whose action is `action` (id first).
Bytes Command(const Bytes& action) { return CommandBlock(1, action); }

// Bytes counting up from `first`. The cast wraps them behind 0xFF, so 299 of them from 0 run 00 to
// FF and then 00 to 2A.
Bytes Sequence(uint8_t first, size_t count)
{
    Bytes bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>(first + i));
    return bytes;
}

// An action of id 0x20 with parameters 00, 01, 02 and so on. The block's length l counts the id as
// well, so l is `parameters` + 1: HexAction(64) makes l = 65. As each parameter differs from its
// neighbours, a skipped or repeated byte shows in the text.
Bytes HexAction(size_t parameters)
{
    Bytes action{0x20};
    Bytes tail = Sequence(0, parameters);
    action.insert(action.end(), tail.begin(), tail.end());
    return action;
}

// The text expected for the first `count` parameters of HexAction: two digits and a space for
// each, the last space kept. The mask wraps the values as Sequence does.
std::string HexRun(size_t count)
{
    std::string text;
    char piece[8];
    for (size_t i = 0; i < count; ++i) {
        snprintf(piece, sizeof piece, "%02X ", static_cast<unsigned>(i & 0xFF));
        text += piece;
    }
    return text;
}

// A record of 13 bytes with no command block around it: a little-endian u32 at 0 to 3, the player
// id at 4, then eight more bytes. The u32 is shown as one hex number of at least four digits, so
// 0C 00 00 00 reads 000C, and the rest byte by byte.
Bytes LeaveRecord() { return {0x0C, 0x00, 0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00}; }

// 0x11: count, order bytes 5-8, then the two positions at 9 and 13.
Bytes BuildAction(uint8_t codeLength, const Bytes& order, const Bytes& positions = Bytes(8, 0))
{
    Bytes action(2 + order.size() + positions.size());
    action[0] = 0x11;
    action[1] = codeLength;
    // The inner copy writes the order behind the two head bytes and returns the place where it
    // stopped, which is where the outer copy puts the positions. The vector has its full size
    // beforehand because std::copy does not grow it.
    std::copy(positions.begin(), positions.end(), std::copy(order.begin(), order.end(), action.begin() + 2));
    return action;
}

// 0x17: group, u16 c, then pairs of u32.
Bytes AssignAction(uint8_t group, uint16_t count, const std::vector<std::pair<uint32_t, uint32_t>>& objects)
{
    ByteWriter w;
    // The count is written as given and not taken from `objects`, so that a record can claim more
    // pairs than it holds, such as 5 with one pair behind it.
    w.U8(0x17).U8(group).U16(count);
    for (const auto& object : objects)
        w.U32(object.first).U32(object.second);
    return w.Get();
}

std::string Repeat(const std::string& text, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// Runs one row. The formatter gets the shortened length along with the bytes, and its result is
// compared as text, because one side of the comparison is a std::string.
void Check(const FormatCase& row)
{
    SCOPED_TRACE(row.name);
    // The number of bytes handed over is settled here, so the formatter sees a cut record as one
    // that ends at `keep`.
    HeapBytes heap(row.bytes, row.keep == kAll ? row.bytes.size() : row.keep);
    EntryText text;
    EXPECT_EQ(row.formatter(heap.data.get(), heap.length, &text), row.expected);
}

// Each of these objects takes the most room an object can: two numbers of ten digits with
// brackets, comma and space are 24 characters. Thirty of them need 720, more than the text holds.
const std::vector<std::pair<uint32_t, uint32_t>> kMaxObjects(30, {0xFFFFFFFFu, 0xFFFFFFFFu});

}  // namespace

TEST(FormatterTest, WholeRecords)
{
    // The positions are two little-endian u32. 34 12 02 00 is 0x00021234, so its upper half is 2
    // and its lower half 1234; CD AB FF FF gives 65535 and ABCD. The text puts both upper halves
    // in the brackets and both lower halves behind them.
    const std::string positions = " (2,65535) 1234 ABCD";
    // Offsets count from the start of the command block: player at 0, l at 1 and 2, action id at
    // 3, first parameter at 4. An order code lies reversed in bytes 5 to 8, so a, b, c, h reads
    // "cba" with the race word taken from h, the last byte. Hotkey groups are shown one higher
    // than stored: 9 gives 10, and 255 gives 256 without wrapping.
    const FormatCase cases[] = {
        {"hex: l = 0", FormatHexParams, Command({}), kAll, ""},
        {"hex: l = 1, the action id alone", FormatHexParams, Command({0x16}), kAll, ""},
        {"hex: two parameter bytes, trailing space kept", FormatHexParams, Command({0x20, 0x0A, 0xFF}), kAll, "0A FF "},
        {"hex: l = 65 shows all 64", FormatHexParams, Command(HexAction(64)), kAll, HexRun(64)},
        {"hex: l = 200 shows the first 64", FormatHexParams, Command(HexAction(199)), kAll, HexRun(64)},
        {"hex: l = 300, both bytes of l", FormatHexParams, Command(HexAction(299)), kAll, HexRun(64)},
        {"leave game", FormatLeaveGame, LeaveRecord(), kAll, "000C 03 01 00 00 00 07 00 00 00 "},
        {"leave game: eight digits of a large reason", FormatLeaveGame, {0x78, 0x56, 0x34, 0x12, 0xFF, 0xAB, 0, 0, 0, 0, 0, 0, 0}, kAll, "12345678 FF AB 00 00 00 00 00 00 00 "},
        {"train: human code", FormatTrain, Command({0x10, 0x40, 'a', 'b', 'c', 'h'}), kAll, "Human cba"},
        {"train: no race word for R", FormatTrain, Command({0x10, 0x40, 'a', 'b', 'c', 'R'}), kAll, "cba"},
        {"train: flags 0x42, orc", FormatTrain, Command({0x10, 0x42, 'a', 'b', 'c', 'o'}), kAll, "Orc cba"},
        {"train: flags 0x44, undead", FormatTrain, Command({0x10, 0x44, 'a', 'b', 'c', 'u'}), kAll, "Undead cba"},
        {"train: night elf", FormatTrain, Command({0x10, 0x40, 'a', 'b', 'c', 'e'}), kAll, "Night Elf cba"},
        {"train: a code byte 0 adds nothing", FormatTrain, Command({0x10, 0x40, 'a', 'b', 0x00, 'h'}), kAll, "Human ba"},
        {"train: byte 6 = 0 gives hex", FormatTrain, Command({0x10, 0x40, 0x03, 0x00, 0x0D, 0x00}), kAll, "40 03 00 0D 00"},
        {"train: flags 0x41 give hex", FormatTrain, Command({0x10, 0x41, 'a', 'b', 'c', 'h'}), kAll, "41 61 62 63 68"},
        {"build: no code", FormatBuild, Command(BuildAction(0, {1, 2, 3, 4})), kAll, " 01 02 03 04 (0,0) 0000 0000"},
        {"build: night elf code", FormatBuild, Command(BuildAction(0x40, {'a', 'b', 'c', 'e'})), kAll,
         "Night Elf cba (0,0) 0000 0000"},
        {"build: one code character, then hex of bytes 6 to 8", FormatBuild,
         Command(BuildAction(1, {'x', 'y', 'z', 'o'})), kAll, "Orc  79 7A 6F (0,0) 0000 0000"},
        {"build: byte 8 = 0 gives hex", FormatBuild, Command(BuildAction(4, {'a', 'b', 'c', 0})), kAll,
         " 61 62 63 00 (0,0) 0000 0000"},
        {"build: a code byte 0 adds nothing", FormatBuild, Command(BuildAction(4, {'a', 0, 'c', 'h'})), kAll,
         "Human ca (0,0) 0000 0000"},
        {"build: positions, upper halves decimal, lower hex", FormatBuild,
         Command(BuildAction(0, {1, 2, 3, 4}, {0x34, 0x12, 0x02, 0x00, 0xCD, 0xAB, 0xFF, 0xFF})), kAll,
         " 01 02 03 04" + positions},
        {"build: both bytes of the upper halves", FormatBuild,
         Command(BuildAction(0, {1, 2, 3, 4}, {0x34, 0x12, 0x02, 0x01, 0xCD, 0xAB, 0x10, 0xFF})), kAll,
         " 01 02 03 04 (258,65296) 1234 ABCD"},
        {"hotkey assign: no objects", FormatHotKeyAssign, Command(AssignAction(0, 0, {})), kAll, "1 "},
        {"hotkey assign: a count of 257, both bytes of c", FormatHotKeyAssign,
         Command(AssignAction(0, 257, std::vector<std::pair<uint32_t, uint32_t>>(257, {0, 0}))), kAll,
         "1 " + Repeat("(0,0) ", 84)},
        {"hotkey assign: two objects", FormatHotKeyAssign, Command(AssignAction(9, 2, {{5, 6}, {7, 8}})), kAll,
         "10 (5,6) (7,8) "},
        {"hotkey assign: unsigned decimal", FormatHotKeyAssign,
         Command(AssignAction(255, 1, {{0xFFFFFFFFu, 0x80000000u}})), kAll, "256 (4294967295,2147483648) "},
        {"hotkey select", FormatHotKeySelect, Command({0x18, 0xFF}), kAll, "256 "},
        {"hotkey select: group 0", FormatHotKeySelect, Command({0x18, 0x00}), kAll, "1 "},
    };
    for (const FormatCase& row : cases)
        Check(row);
}

TEST(FormatterTest, RecordsThatEndEarly)
{
    Bytes train = Command({0x10, 0x40, 'a', 'b', 'c', 'h'});       // 9 bytes
    Bytes build = Command(BuildAction(0, {1, 2, 3, 4}));           // 17 bytes
    Bytes elf = Command(BuildAction(0x40, {'a', 'b', 'c', 'e'}));  // 17 bytes
    Bytes assign = Command(AssignAction(9, 2, {{5, 6}, {7, 8}}));  // 23 bytes
    // A cut of n leaves bytes 0 to n - 1. `train` cut at 8 still has byte 6, so the code is chosen
    // over hex, but its first character is byte 8 and the text stays empty. `elf` cut at 16 loses
    // just the last position byte, and the whole group of positions goes with it. In `assign` the
    // objects start at byte 7 and take 8 bytes each, so a cut at 22 takes one byte from the second
    // and drops it whole.
    const FormatCase cases[] = {
        // l names bytes that are not there: the text stops at the first.
        {"hex: l = 10 with two parameter bytes", FormatHexParams, CommandBlock(1, {0x20, 0xAB, 0xCD}, 10), kAll, "AB CD "},
        {"hex: l half there counts its low byte", FormatHexParams, {1, 0x03, 0x20, 0x0A, 0xFF}, 2, ""},
        {"leave game: no player id, nothing", FormatLeaveGame, LeaveRecord(), 4, ""},
        {"leave game: the head alone", FormatLeaveGame, LeaveRecord(), 5, "000C 03 "},
        {"leave game: four bytes behind the head", FormatLeaveGame, LeaveRecord(), 9, "000C 03 01 00 00 00 "},
        {"train: no flags byte", FormatTrain, train, 4, ""},
        {"train: flags alone", FormatTrain, train, 5, "40"},
        {"train: byte 6 missing reads 0, so hex", FormatTrain, train, 6, "40 61"},
        {"train: code without its first character", FormatTrain, train, 8, ""},
        {"build: byte 8 missing, hex up to it", FormatBuild, build, 8, " 01 02 03"},
        {"build: missing code letter reads 0, so hex", FormatBuild, elf, 8, " 61 62 63"},
        {"build: positions cut off", FormatBuild, elf, 16, "Night Elf cba"},
        {"build: nothing at all", FormatBuild, build, 5, ""},
        {"hotkey assign: no group byte", FormatHotKeyAssign, assign, 4, ""},
        {"hotkey assign: count half there", FormatHotKeyAssign, assign, 6, "10 "},
        {"hotkey assign: count but no object", FormatHotKeyAssign, assign, 7, "10 "},
        {"hotkey assign: second object cut", FormatHotKeyAssign, assign, 22, "10 (5,6) "},
        {"hotkey assign: c beyond the objects there", FormatHotKeyAssign, Command(AssignAction(0, 5, {{1, 2}})), kAll, "1 (1,2) "},
        {"hotkey select: no group byte", FormatHotKeySelect, Command({0x18, 0x07}), 4, ""},
    };
    for (const FormatCase& row : cases)
        Check(row);
}

TEST(FormatterTest, HotKeyAssignStopsBehindTheLastObjectThatFits)
{
    // 2 + 21 * 24 = 506 characters; a 22nd object would pass 511.
    std::string widest = "1 ";
    for (int i = 0; i < 21; ++i)
        widest += "(4294967295,4294967295) ";

    // 2 + 20 * 24 + 15 + 14 = 511 exactly; the 6-character object behind does not fit.
    std::vector<std::pair<uint32_t, uint32_t>> exact(kMaxObjects.begin(), kMaxObjects.begin() + 20);
    exact.push_back({0xFFFFFFFFu, 5});
    exact.push_back({123456789, 1});
    exact.push_back({0, 0});
    std::string full = "1 ";
    for (int i = 0; i < 20; ++i)
        full += "(4294967295,4294967295) ";
    full += "(4294967295,5) (123456789,1) ";
    ASSERT_EQ(full.size(), 511u);

    // The smallest object takes 6 characters: 2 + 84 * 6 = 506, and an 85th would make 512, one
    // too many.
    std::vector<std::pair<uint32_t, uint32_t>> small(100, {0, 0});
    std::string smallest = "1 ";
    for (int i = 0; i < 84; ++i)
        smallest += "(0,0) ";

    const FormatCase cases[] = {
        {"30 widest objects", FormatHotKeyAssign, Command(AssignAction(0, 30, kMaxObjects)), kAll, widest},
        {"a text of exactly 511", FormatHotKeyAssign, Command(AssignAction(0, 23, exact)), kAll, full},
        {"100 smallest objects", FormatHotKeyAssign, Command(AssignAction(0, 100, small)), kAll, smallest},
    };
    for (const FormatCase& row : cases)
        Check(row);
}

// Every formatter on every cut of records that reach each of its branches: the
// sanitizer build fails on any read past the cut, and the text stays in its buffer.
TEST(FormatterTest, NoReadPastTheLengthAtAnyCut)
{
    struct Formatter {
        const char* name;
        ParamFormatter formatter;
        // An upper bound for this formatter's text with its closing zero. It is stated per
        // formatter, while the buffer passed in is an EntryText for all of them.
        size_t bufferSize;
        std::vector<Bytes> records;
    };
    // The records are picked by branch: `train` and `build` each have one that spells a code and
    // one that falls back to hex, while the hex and hotkey assign records include a length or
    // count of 0xFFFF with hardly any bytes behind it, and ones too long to be shown whole.
    const Formatter formatters[] = {
        {"hex", FormatHexParams, 512, {Command(HexAction(70)), CommandBlock(1, {0x20, 1, 2}, 0xFFFF)}},
        {"leave game", FormatLeaveGame, 128, {LeaveRecord()}},
        {"train", FormatTrain, 64, {Command({0x10, 0x40, 'a', 'b', 'c', 'h'}), Command({0x10, 0x44, 0x19, 0x00, 0x00, 0x00, 1, 2, 3})}},
        {"build", FormatBuild, 640, {Command(BuildAction(4, {'a', 'b', 'c', 'e'}, {1, 2, 3, 4, 5, 6, 7, 8})), Command(BuildAction(0, {1, 2, 3, 4}, Bytes(8, 0xFF)))}},
        {"hotkey assign", FormatHotKeyAssign, 512, {Command(AssignAction(3, 30, kMaxObjects)), Command(AssignAction(3, 0xFFFF, {{1, 2}}))}},
        {"hotkey select", FormatHotKeySelect, 8, {Command({0x18, 0xFF})}},
    };
    for (const Formatter& f : formatters) {
        SCOPED_TRACE(f.name);
        for (const Bytes& record : f.records) {
            // Runs from no bytes up to and including the whole record, so the uncut text is held
            // to the same bounds.
            for (size_t keep = 0; keep <= record.size(); ++keep) {
                SCOPED_TRACE("cut at " + std::to_string(keep));
                HeapBytes heap(record, keep);
                EntryText buffer;
                const char* text = f.formatter(heap.data.get(), heap.length, &buffer);
                EXPECT_LT(strlen(text), f.bufferSize);
                // Compares the two addresses, not the characters: a formatter that returned a
                // literal, even for an empty text, would fail here.
                EXPECT_EQ(text, buffer.buffer) << "the text lies in the caller's buffer";
            }
            // The length is passed by hand as -1. A formatter that turned it into an unsigned
            // number before comparing would take it for a huge record and read on.
            HeapBytes none(record, 0);
            EntryText buffer;
            EXPECT_STREQ(f.formatter(none.data.get(), -1, &buffer), "") << "a negative length has no bytes";
        }
    }
}
