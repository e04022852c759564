// The Action texts: the five tables slot by slot, the two-digit fallback, the
// naming rules of 0x10, 0x11 and 0x12, and records too short for the bytes that
// the rules test (a missing byte reads as 0, and nothing past the record is read).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "blocks/ActionList.h"
#include "names/ActionNames.h"
#include "names/EntryTexts.h"
#include "HeapBytes.h"
#include "base/Text.h"
#include "ReplayWriter.h"

using fixture::Bytes;
using fixture::CommandBlock;
using fixture::DataWriter;

namespace {

// Fixture for the naming tests. The tables are filled at run time, so a test that read them before
// the set-up would not see the names it expects.
class NameTest : public ::testing::Test {
protected:
    void SetUp() override { InitNameTables(); }

    // Buffer lent to ActionName. A returned name may lie inside it, so each result is checked
    // before the next call that uses the same buffer.
    EntryText text;
};

using Table = std::map<int, std::string>;

// Walks all 256 slots rather than just the listed ones, so a name in a slot that should have none
// fails as surely as a missing name. A slot without a name must hold an empty string, not null.
void ExpectTable(const char* const* table, const Table& named)
{
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        auto it = named.find(i);
        // Has to come before the next line, which builds a std::string from the pointer and must
        // not get null. A failure leaves only this helper; the calling test goes on with its next
        // table.
        ASSERT_NE(table[i], nullptr);
        EXPECT_EQ(std::string(table[i]), it == named.end() ? std::string() : it->second);
    }
}

// The name of the first entry of a slot holding this action and a Select behind it
// (so that a 0x19 does not end the slot).
std::string NameOfAction(const Bytes& action)
{
    HeapBytes heap(DataWriter().TimeSlot(1, {CommandBlock(1, action), CommandBlock(1, {0x16})}).Get());
    ActionList list;
    EXPECT_TRUE(list.ScanReplayData(heap.data.get(), heap.length));
    EXPECT_EQ(list.count, 2);
    EntryText text;
    // The name may point into the local buffer, so it is returned as a std::string, copied before
    // that buffer goes away. The count is tested again because a failed EXPECT does not stop the
    // function, and entry 0 might not exist.
    return list.count > 0 ? ActionName(&list.entries[0], &text) : "(no entry)";
}

}  // namespace

TEST_F(NameTest, TablesHoldExactlyTheirNames)
{
    InitNameTables();  // a second run writes the same
    ExpectTable(BlockTypeNames, {{0x02, "02"}, {0x0A, "0A"}, {0x17, "Leave Game"}, {0x1A, "Unknown"}, {0x1B, "Unknown"}, {0x1C, "Unknown"}, {0x1E, "Unknown"}, {0x1F, "Unknown"}, {0x22, "Random"}, {0x30, "Clock"}});
    ExpectTable(ActionNames, {{0x10, "Train"}, {0x11, "Build"}, {0x12, "Move"}, {0x16, "Select"}, {0x17, "HotKey Assign"}, {0x18, "HotKey Select"}, {0x61, "Cancel Menu"}, {0x65, "Open Hero Menu"}, {0x66, "Open Build Menu"}, {0x67, "Minimap Signal"}});
    // The last four slots hold the words that the EntryNames test expects for 0x10 actions told
    // apart by a letter.
    ExpectTable(AbilityNames, {{0x04, "Stop"}, {0x08, "Cancel"}, {0x19, "Hold Position"}, {0x31, "Return Resources"}, {0x9F, "War Stomp"}, {0xA1, "Wind Walk"}, {0xFC, "Learn"}, {0xFD, "Summon"}, {0xFE, "Research"}, {0xFF, "Train"}});
    ExpectTable(PointOrderNames, {{0x16, "Patrol"}});
    ExpectTable(TargetOrderNames, {{0x03, "Right Click"}, {0x0C, "Set Rally Point"}, {0x0F, "Attack"}, {0x12, "Move"}, {0x32, "Gather"}, {0x38, "Repair"}});
}

TEST_F(NameTest, FallbackIsTwoUpperCaseDigitsInTheCallersBuffer)
{
    EntryText buffer;
    const char* text = "Select";
    // Both sides are char pointers, so this compares addresses: a name that exists is handed back
    // itself, not copied into the buffer.
    EXPECT_EQ(NameOrHex(text, 0x16, &buffer), text);
    EXPECT_STREQ(NameOrHex("", 0x00, &buffer), "00");
    EXPECT_STREQ(NameOrHex("", 0xAB, &buffer), "AB");
    EXPECT_STREQ(LookupTargetOrderName(0x07, &buffer), "07");
    EXPECT_STREQ(LookupPointOrderName(0xFF, &buffer), "FF");

    EntryText other;
    const char* first = LookupActionName(0x19, &buffer);
    EXPECT_STREQ(first, "19");
    const char* second = LookupAbilityName(0x1A, &other);
    EXPECT_EQ(first, buffer.buffer) << "the fallback lies in the buffer it was given";
    EXPECT_EQ(second, other.buffer);
    EXPECT_STREQ(first, "19") << "a second buffer leaves the first as it was";
    EXPECT_STREQ(second, "1A");
}

TEST_F(NameTest, EntryNames)
{
    // Index n of an action is raw byte n + 3. In the 0x10 rows a non-zero raw byte 6 leads to
    // naming by the letter in raw byte 8, as in 0x42, 'a', 1, 'c', 'R', which gives Research. With
    // flags 0x41 the same shape is named by raw byte 5 instead: 0x04 gives Stop.
    const struct {
        const char* name;
        Bytes action;  // action id first: raw byte 3 on
        const char* expected;
    } cases[] = {
        {"0x19 has no name", {0x19, 0}, "19"},
        {"0x1A has no name", {0x1A}, "1A"},
        {"minimap signal", {0x67, 1, 2}, "Minimap Signal"},
        {"select", {0x16, 1}, "Select"},
        {"0x10 ability slot 0", {0x10, 0x40, 0x00, 0x00, 0x00, 0x00}, "00"},
        {"0x10 hold position", {0x10, 0x40, 0x19, 0x00, 0x00, 0x00}, "Hold Position"},
        {"0x10 train by race letter h", {0x10, 0x42, 'a', 1, 'c', 'h'}, "Train"},
        {"0x10 train by race letter o", {0x10, 0x40, 'a', 1, 'c', 'o'}, "Train"},
        {"0x10 train by race letter u", {0x10, 0x44, 'a', 1, 'c', 'u'}, "Train"},
        {"0x10 train by race letter e", {0x10, 0x44, 'a', 1, 'c', 'e'}, "Train"},
        {"0x10 research", {0x10, 0x42, 'a', 1, 'c', 'R'}, "Research"},
        {"0x10 summon", {0x10, 0x42, 'a', 1, 'c', 'O'}, "Summon"},
        {"0x10 learn", {0x10, 0x42, 'a', 1, 'c', 'A'}, "Learn"},
        {"0x10 other letter", {0x10, 0x42, 'a', 1, 'c', 'x'}, "unknown"},
        {"0x10 letters are case-sensitive", {0x10, 0x42, 'a', 1, 'c', 'r'}, "unknown"},
        {"0x10 upper-case race letter", {0x10, 0x42, 'a', 1, 'c', 'H'}, "unknown"},
        {"0x10 upper-case night elf letter", {0x10, 0x42, 'a', 1, 'c', 'E'}, "unknown"},
        {"0x10 upper-case undead letter", {0x10, 0x42, 'a', 1, 'c', 'U'}, "unknown"},
        {"0x10 lower-case hero letter", {0x10, 0x42, 'a', 1, 'c', 'o'}, "Train"},
        {"0x10 flags 0x41 name by ability", {0x10, 0x41, 0x04, 1, 'c', 'R'}, "Stop"},
        {"0x11 patrol", {0x11, 0, 0x16, 0x00}, "Patrol"},
        {"0x11 point order without name", {0x11, 0, 0x17, 0x00}, "17"},
        {"0x11 build", {0x11, 0, 0x16, 0x01}, "Build"},
        {"0x12 attack", {0x12, 0, 0x0F}, "Attack"},
        {"0x12 target order without name", {0x12, 0, 0x07}, "07"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NameOfAction(row.action), row.expected);
    }
}

TEST_F(NameTest, LeaveGameAndUnreadActionIdUseTheBlockTypeName)
{
    // The command block in the slot is empty, so its entry has no action id to be named by.
    HeapBytes heap(DataWriter().LeaveGame(2).TimeSlot(3, {CommandBlock(1, {})}).Get());
    ActionList list;
    ASSERT_TRUE(list.ScanReplayData(heap.data.get(), heap.length));
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(ActionName(&list.entries[0], &text), "Leave Game");
    // Makes sure that the next check exercises the block type name and not the name of some
    // action.
    ASSERT_EQ(list.entries[1].actionId, 0);
    EXPECT_STREQ(ActionName(&list.entries[1], &text), "Unknown");
}

// Records of 0x10, 0x11 and 0x12 ending before the bytes that the rules test. The
// entry's bytes are the whole heap block, so the sanitizer sees any read past them.
TEST_F(NameTest, ShortRecordsReadMissingBytesAsZero)
{
    // Byte 0 is the player, bytes 1 and 2 the length of the rest, low byte first, and byte 3 the
    // action id. The values make each cut visible: without the 0x01 in byte 6 the name falls back
    // to byte 5, where 0x19 is Hold Position.
    const Bytes train = {1, 6, 0, 0x10, 0x42, 0x19, 0x01, 'c', 'R'};
    // Byte 6 decides between the two names: 0x01 gives Build, and once it is cut off, 0x16 in byte
    // 5 is read as the point order Patrol.
    const Bytes build = {1, 4, 0, 0x11, 0x00, 0x16, 0x01};
    const Bytes target = {1, 3, 0, 0x12, 0x00, 0x0F};
    const struct {
        const char* name;
        const Bytes& bytes;
        // Count of leading bytes kept, so 8 keeps bytes 0 to 7 and drops byte 8.
        size_t keep;
        const char* expected;
    } cases[] = {
        {"0x10 whole", train, 9, "Research"},
        {"0x10 without byte 8: no letter", train, 8, "unknown"},
        {"0x10 without byte 6: named by ability", train, 6, "Hold Position"},
        {"0x10 without byte 5: ability slot 0", train, 5, "00"},
        {"0x10 the action id alone", train, 4, "00"},
        {"0x11 whole", build, 7, "Build"},
        {"0x11 without byte 6: a point order", build, 6, "Patrol"},
        {"0x11 without byte 5", build, 5, "00"},
        {"0x12 whole", target, 6, "Attack"},
        {"0x12 with l = 1", target, 4, "00"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HeapBytes heap(row.bytes, row.keep);
        ActionList list;
        // The list is set up by hand instead of by ScanReplayData, so that a record can end at any
        // byte.
        list.stream = heap.data.get();
        ActionEntry entry = {};
        // ActionName gets only the entry and a buffer, so the entry's link to its list is its way
        // to the bytes.
        entry.owner = &list;
        entry.blockType = 0x1F;
        entry.actionId = row.bytes[3];
        // The cut length, not the one written in bytes 1 and 2, which stays as in the whole
        // record: train cut to 5 bytes still says 6 there.
        entry.length = heap.length;
        EXPECT_STREQ(ActionName(&entry, &text), row.expected);
    }
}
