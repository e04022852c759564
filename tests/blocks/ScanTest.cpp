// The data scan: which blocks and command blocks become entries, with which time,
// offset, length and parameter text; which types fail; how the array grows; and blocks
// cut off at each of their fields (false, the entries before them kept, nothing
// read past the cut).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "blocks/ActionList.h"
#include "names/EntryTexts.h"
#include "HeapBytes.h"
#include "actions/ActionTable.h"
#include "base/Text.h"
#include "names/EntryTexts.h"
#include "ReplayWriter.h"

using fixture::Bytes;
using fixture::ByteWriter;
using fixture::CommandBlock;
using fixture::DataWriter;

namespace {

// One listed entry in plain values, for comparison with a table row. The owner and the action set
// are left out here and checked in Entries() instead.
struct Entry {
    uint8_t blockType;
    // Sum of the dt of the slots so far, the entry's own slot included: slots of 250 and 100 give
    // 350.
    uint32_t timeMs;
    uint8_t playerId;
    // 0 for a leave-game record, and for a command block with only 3 bytes left in its slot.
    uint16_t actionId;
    // Counted from the start of the stream. A command block starts at its player id; a leave-game
    // record starts behind its type byte, so one at the very start has offset 1.
    int32_t offset;
    // 13 for a leave-game record; for a command block 3 + l, the 3 being the player id and the two
    // bytes of l.
    int32_t length;
    const char* text;  // which text tells the parameters

    bool operator==(const Entry& other) const
    {
        // The texts are compared by content, since equal string literals need not share an
        // address.
        return blockType == other.blockType && timeMs == other.timeMs && playerId == other.playerId &&
               actionId == other.actionId && offset == other.offset && length == other.length &&
               std::string(text) == other.text;
    }
};

// The text the entry's parameters are told by: its record, or its first action's
// meaning in the entry's action set.
const char* TextOf(const ActionEntry& e)
{
    // Decided before the action table is asked: a leave-game record carries action id 0, which
    // names no action of its own.
    if (e.blockType == 0x17)
        return "LeaveGame";
    switch (ActionRowOf(e.actionSet, static_cast<uint8_t>(e.actionId)).meaning) {
    case Meaning::ClassicAbility: return "Train";
    case Meaning::ClassicPointOrder: return "Build";
    case Meaning::ClassicHotKeyAssign: return "HotKeyAssign";
    case Meaning::ClassicHotKeySelect: return "HotKeySelect";
    // Actions without one of the four meanings above, such as 0x12, 0x16 and 0x19, are told as
    // plain hex.
    default: return "Hex";
    }
}

// Lets gtest print the entries of a failed comparison. The casts to unsigned matter: a uint8_t
// would be written as a character, not a number.
std::ostream& operator<<(std::ostream& out, const Entry& e)
{
    return out << "{type " << unsigned(e.blockType) << ", time " << e.timeMs << ", player "
               << unsigned(e.playerId) << ", action " << e.actionId << ", offset " << e.offset
               << ", length " << e.length << ", " << e.text << "}";
}

// Turns a scanned list into comparable values and, on the way, checks that each entry points back
// to this very list and carries the classic action set.
std::vector<Entry> Entries(const ActionList& list)
{
    std::vector<Entry> entries;
    for (int32_t i = 0; i < list.count; ++i) {
        const ActionEntry& e = list.entries[i];
        EXPECT_EQ(e.owner, &list);
        EXPECT_EQ(e.actionSet, ActionSet::Classic);
        entries.push_back({e.blockType, e.timeMs, e.playerId, e.actionId, e.offset, e.length, TextOf(e)});
    }
    return entries;
}

// Names for the strings TextOf() returns, so that a misspelled text in a table row fails to
// compile.
const char* const Hex = "Hex";
const char* const Leave = "LeaveGame";
const char* const Train = "Train";
const char* const Build = "Build";
const char* const HotKeyAssign = "HotKeyAssign";
const char* const HotKeySelect = "HotKeySelect";

// Player id, a u16 l and l action bytes: Cmd(1, {0x16}) takes 4 bytes, which the offsets in the
// rows below build on.
Bytes Cmd(uint8_t player, const Bytes& action) { return CommandBlock(player, action); }

Bytes Concat(const Bytes& a, const Bytes& b)
{
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

struct ScanCase {
    const char* name;
    Bytes data;
    bool ok;
    // Compared also when ok is false, because a failed scan keeps what it listed before the
    // failure.
    std::vector<Entry> entries;
};

}  // namespace

TEST(ScanTest, Cases)
{
    // To check an offset, add up the blocks. A slot opens with 5 bytes (type, n, dt), so its first
    // command block is at 5 when the slot starts the data. In the row with slots of 250 and 100,
    // the empty slot fills 0 to 4, the second slot's block starts at 10 and is 6 long, the
    // leave-game type byte is at 16 and its entry at 17. n counts the 2 bytes of dt plus the
    // command blocks; a third argument to TimeSlot() states another n, to set it against the
    // blocks really there.
    const ScanCase cases[] = {
        {"leave game before any slot, no end marker", DataWriter().LeaveGame(3).Get(), true, {{0x17, 0, 3, 0, 1, 13, Leave}}},
        {"end marker with bytes behind it", DataWriter().End().LeaveGame(1).Get(), true, {}},
        {"a slot of n = 2 lists nothing but adds its time",
         DataWriter().TimeSlot(250, {}).TimeSlot(100, {Cmd(1, {0x16, 1, 0})}).LeaveGame(2).Get(),
         true,
         {{0x1F, 350, 1, 0x16, 10, 6, Hex}, {0x17, 350, 2, 0, 17, 13, Leave}}},
        {"the listing table, one time for the whole slot",
         DataWriter()
             .TimeSlot(40, {Cmd(1, {0x10, 0x40, 0, 0, 0, 0}), Cmd(2, {0x11, 0}), Cmd(1, {0x17, 0, 0, 0}),
                            Cmd(1, {0x18, 0}), Cmd(3, {0x12, 0}), Cmd(1, {0x61}), Cmd(1, {0x65}),
                            Cmd(1, {0x66}), Cmd(1, {0x19, 0}), Cmd(4, {0x16})})
             .End()
             .Get(),
         true,
         {{0x1F, 40, 1, 0x10, 5, 9, Train},
          {0x1F, 40, 2, 0x11, 14, 5, Build},
          {0x1F, 40, 1, 0x17, 19, 7, HotKeyAssign},
          {0x1F, 40, 1, 0x18, 26, 5, HotKeySelect},
          {0x1F, 40, 3, 0x12, 31, 5, Hex},
          {0x1F, 40, 1, 0x19, 48, 5, Hex},
          {0x1F, 40, 4, 0x16, 53, 4, Hex}}},
        {"0x19 that ends its slot exactly is not listed",
         DataWriter().TimeSlot(10, {Cmd(1, {0x16}), Cmd(1, {0x19, 5})}).TimeSlot(5, {Cmd(2, {0x16})}).Get(),
         true,
         {{0x1F, 10, 1, 0x16, 5, 4, Hex}, {0x1F, 15, 2, 0x16, 19, 4, Hex}}},
        {"0x19 that runs past the end of its slot is listed",
         DataWriter().TimeSlot(10, {Cmd(1, {0x19, 5, 6})}, 6).End().Get(),
         true,
         {{0x1F, 10, 1, 0x19, 5, 6, Hex}}},
        {"n, l and dt of 0x8000 and more are unsigned",
         DataWriter().TimeSlot(0x9000, {Cmd(2, Bytes(0x8000, 0x16))}).LeaveGame(3).Get(),
         true,
         {{0x1F, 0x9000, 2, 0x16, 5, 0x8003, Hex}, {0x17, 0x9000, 3, 0, 0x8009, 13, Leave}}},
        {"skipped lengths of 0x80 and more, both bytes of a u16",
         DataWriter().Chat02(Bytes(0x150, 1)).Checksum22(Bytes(0x90, 2)).LeaveGame(4).Get(),
         true,
         {{0x17, 0, 4, 0, 486, 13, Leave}}},
        {"3 bytes of the slot left: action id 0, its byte not read",
         DataWriter().TimeSlot(7, {Cmd(1, {0x16}), Cmd(2, {})}).LeaveGame(3).Get(),
         true,
         {{0x1F, 7, 1, 0x16, 5, 4, Hex}, {0x1F, 7, 2, 0, 9, 3, Hex}, {0x17, 7, 3, 0, 13, 13, Leave}}},
        {"3 bytes left by n, the block itself longer",
         DataWriter().TimeSlot(9, {Cmd(1, {0x16, 1})}, 5).LeaveGame(2).Get(),
         true,
         {{0x1F, 9, 1, 0, 5, 5, Hex}, {0x17, 9, 2, 0, 11, 13, Leave}}},
        {"blocks longer than n: the next type byte is behind the last block",
         DataWriter().TimeSlot(9, {Cmd(1, {0x16, 1, 2})}, 6).LeaveGame(2).Get(),
         true,
         {{0x1F, 9, 1, 0x16, 5, 6, Hex}, {0x17, 9, 2, 0, 12, 13, Leave}}},
        {"a slot with n = 0 still reads one command block",
         DataWriter().TimeSlot(3, {Cmd(5, {0x10, 0x40})}, 0).LeaveGame(2).Get(),
         true,
         {{0x1F, 3, 5, 0, 5, 5, Hex}, {0x17, 3, 2, 0, 11, 13, Leave}}},
        {"a slot with n = 1 still reads one command block",
         DataWriter().TimeSlot(3, {Cmd(5, {0x11})}, 1).End().Get(),
         true,
         {{0x1F, 3, 5, 0, 5, 4, Hex}}},
        {"l = 0 takes its action id from the next block's player id",
         DataWriter().TimeSlot(1, {Cmd(1, {}), Cmd(0x12, {0x16})}).Get(),
         true,
         {{0x1F, 1, 1, 0x12, 5, 3, Hex}, {0x1F, 1, 0x12, 0x16, 8, 4, Hex}}},
        {"skipped blocks between entries",
         DataWriter()
             .LeaveGame(1)
             .Chat02({1, 2, 3})
             .Block(0x0A, {2, 0, 'h', 'i'})
             .Block(0x1A, {0, 0, 0, 0})
             .Block(0x1B, {0, 0, 0, 0})
             .Block(0x1C, {0, 0, 0, 0})
             .Block(0x1E, {0, 0, 0, 0})
             .Checksum22({9, 9})
             .LeaveGame(2)
             .Get(),
         true,
         {{0x17, 0, 1, 0, 1, 13, Leave}, {0x17, 0, 2, 0, 50, 13, Leave}}},
        {"a type that cannot be walked keeps the entries before it",
         DataWriter().TimeSlot(8, {Cmd(1, {0x16})}).Block(0x30, Bytes(8, 0)).LeaveGame(2).Get(),
         false,
         {{0x1F, 8, 1, 0x16, 5, 4, Hex}}},
    };
    for (const ScanCase& row : cases) {
        SCOPED_TRACE(row.name);
        HeapBytes heap(row.data);
        ActionList list;
        EXPECT_EQ(list.ScanReplayData(heap.data.get(), heap.length), row.ok);
        EXPECT_EQ(Entries(list), row.entries);
        // The list points into the scanned bytes and makes no copy, so the buffer has to outlive
        // it. This holds after a failed scan too.
        EXPECT_EQ(list.stream, heap.data.get());
        EXPECT_EQ(list.streamLength, heap.length);
    }
}

TEST(ScanTest, NoBytesIsAnEmptySuccess)
{
    // The buffer does hold a record, so a scan that ignored the length would list one entry. A
    // negative length counts as empty, and no array is made.
    HeapBytes heap(DataWriter().LeaveGame(1).Get());
    for (int32_t length : {0, -1}) {
        SCOPED_TRACE(length);
        ActionList list;
        EXPECT_TRUE(list.ScanReplayData(heap.data.get(), length));
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(list.entries, nullptr);
    }
}

// Every type byte: only the walkable ones go on; the others fail, whatever follows.
TEST(ScanTest, EveryTypeByte)
{
    // 0x00 is here as the end marker: it stops the scan with success.
    const std::vector<int> walkable = {0x00, 0x02, 0x0A, 0x17, 0x1A, 0x1B, 0x1C, 0x1E, 0x1F, 0x22};
    for (int type = 0; type < 256; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        // Zero bodies: every walkable block is short and the zeros behind end the data.
        HeapBytes heap(DataWriter().LeaveGame(1).Block(static_cast<uint8_t>(type), Bytes(20, 0)).Get());
        ActionList list;
        bool ok = list.ScanReplayData(heap.data.get(), heap.length);
        bool expected = false;
        for (int t : walkable)
            expected = expected || t == type;
        EXPECT_EQ(ok, expected);
        // Not exactly 1: for type 0x17 the zeros form a second leave-game record. The assertion
        // also guards the read of entries[0] below.
        ASSERT_GE(list.count, 1);
        EXPECT_EQ(list.entries[0].blockType, 0x17);
    }
}

TEST(ScanTest, ASecondScanReplacesTheFirst)
{
    HeapBytes first(DataWriter().TimeSlot(100, {Cmd(1, {0x16}), Cmd(2, {0x16})}).LeaveGame(3).Get());
    HeapBytes second(DataWriter().TimeSlot(5, {Cmd(4, {0x12, 0})}).Get());
    ActionList list;
    ASSERT_TRUE(list.ScanReplayData(first.data.get(), first.length));
    ASSERT_EQ(list.count, 3);
    // No Clear() in between: the scan itself has to drop the old entries, stream and time.
    ASSERT_TRUE(list.ScanReplayData(second.data.get(), second.length));
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{0x1F, 5, 4, 0x12, 5, 5, Hex}}));
    EXPECT_EQ(list.stream, second.data.get());
    // 5, not 105: the game time starts again from zero.
    EXPECT_EQ(list.gameTimeMs, 5u);
}

TEST(ScanTest, TheArrayGrowsByAThousandEntries)
{
    const struct {
        int commands;
        // The count rounded up to a full thousand: 1000 entries still fit the first array, the
        // 1001st needs the next step.
        int32_t capacity;
    } cases[] = {{1, 1000}, {1000, 1000}, {1001, 2000}, {2000, 2000}, {2001, 3000}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.commands);
        std::vector<Bytes> commands(row.commands, Cmd(1, {0x16}));
        // All commands share one slot. The largest row gives n = 2 + 4 * 2001 = 8006, well within
        // a u16.
        HeapBytes heap(DataWriter().TimeSlot(1, commands).Get());
        ActionList list;
        ASSERT_TRUE(list.ScanReplayData(heap.data.get(), heap.length));
        EXPECT_EQ(list.count, row.commands);
        EXPECT_EQ(list.capacity, row.capacity);
        const ActionEntry& last = list.entries[list.count - 1];
        // With 4 bytes per command block, the last of 2001 must lie at 5 + 4 * 2000 = 8005; an
        // entry lost or moved while growing would show here.
        EXPECT_EQ(last.offset, 5 + 4 * (row.commands - 1)) << "entries kept in order across growth";
    }
}

TEST(ScanTest, AScanMakesItsArrayOnceAndGrowsByAThousandBeyondIt)
{
    std::vector<Bytes> commands(1500, Cmd(1, {0x16}));
    commands.push_back(Cmd(1, {0x61}));  // a menu: counted in the bound, not listed
    HeapBytes heap(DataWriter().TimeSlot(1, commands).LeaveGame(2).Get());
    ActionList list;
    ASSERT_TRUE(list.ScanReplayData(heap.data.get(), heap.length));
    ASSERT_EQ(list.count, 1501);
    // The bound is 1502 (1500 commands, the menu and the leave-game record), which rounds up to
    // 2000.
    EXPECT_EQ(list.capacity, 2000);
    // The slot's dt is 1, so a counting pass that also advanced the clock would leave 2 here.
    EXPECT_EQ(list.gameTimeMs, 1u) << "the count adds no time";
    EXPECT_EQ(list.entries[1500].timeMs, 1u);
    // Appends past what the scan counted take the steps of 1000 again.
    ActionEntry entry = list.entries[0];
    // Adds 500 entries to the 1501: 499 fill the array to 2000, and the last one forces the growth
    // to 3000. The entry is a copy because growing may move the array it came from.
    for (int i = list.count; i < 2001; ++i)
        ASSERT_TRUE(list.AppendEntry(entry));
    EXPECT_EQ(list.capacity, 3000);
    // Index 1500 is the leave-game record, right behind the commands at 0 to 1499.
    EXPECT_EQ(list.entries[1500].blockType, 0x17) << "kept across the growth";
}

TEST(ScanTest, AnArrayThatCannotGrowAddsNothing)
{
    ActionList list;
    ActionEntry entry = {};
    // A real append first, so that there is an array whose address the refusal must leave alone.
    ASSERT_TRUE(list.AppendEntry(entry));
    ActionEntry* array = list.entries;
    // 1000 more would pass the largest capacity: refused like a failed realloc.
    list.capacity = list.count = 2147483000;
    // 2147483000 + 1000 exceeds the int32_t maximum of 2147483647. The refusal has to come before
    // any write, since the real array is far smaller than the count claims.
    EXPECT_FALSE(list.AppendEntry(entry));
    EXPECT_EQ(list.entries, array);
    EXPECT_EQ(list.capacity, 2147483000);
    EXPECT_EQ(list.count, 2147483000);
    // Back to the values that fit the real array before the list is destroyed.
    list.capacity = 1000;
    list.count = 1;
}

TEST(ScanTest, ClearAndTheEntryAccessors)
{
    HeapBytes heap(DataWriter().TimeSlot(20, {Cmd(2, {0x18, 4})}).LeaveGame(1, 0x0C, 1, 7).Get());
    ActionList list;
    ASSERT_TRUE(list.ScanReplayData(heap.data.get(), heap.length));
    ASSERT_EQ(list.count, 2);

    int32_t length = 0;
    // The slot's 5 header bytes come first; its command block of 5 bytes ends at 10, where the
    // leave-game type byte stands, so the second entry starts at 11.
    EXPECT_EQ(EntryBytes(&list.entries[0], &length), heap.data.get() + 5);
    EXPECT_EQ(length, 5);
    // A caller that does not need the length may pass null.
    EXPECT_EQ(EntryBytes(&list.entries[1], nullptr), heap.data.get() + 11);
    EntryText text;
    // The byte 4 behind the action id is told as 5, so the text counts from one.
    EXPECT_STREQ(FormatParameters(&list.entries[0], &text), "5 ");
    // The first value, 0x0C, is told as one number of four digits; the nine bytes behind it follow
    // singly: player id 1, then 1 and 7 as four bytes each, low byte first.
    EXPECT_STREQ(FormatParameters(&list.entries[1], &text), "000C 01 01 00 00 00 07 00 00 00 ");
    ActionEntry bare = list.entries[0];
    bare.blockType = 0x22;  // neither a command block nor a leave-game record
    EXPECT_STREQ(FormatParameters(&bare, &text), "?");

    // Only the list's own array goes; the scanned bytes still belong to heap.
    list.Clear();
    EXPECT_EQ(list.entries, nullptr);
    EXPECT_EQ(list.stream, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
}

// Each kind of block cut at every byte inside it: false, the entries before the
// cut block kept, and (in the sanitizer build) no read past the cut.
TEST(ScanTest, EachBlockCutAtEachField)
{
    // A whole record in front gives each cut one entry that must survive.
    const Bytes prefix = DataWriter().LeaveGame(1).Get();
    const struct {
        const char* name;
        Bytes block;
    } cases[] = {
        {"0x02", DataWriter().Chat02({1, 2, 3, 4, 5}).Get()},
        {"0x0A", DataWriter().Block(0x0A, {3, 0, 7, 8, 9}).Get()},
        {"0x17", DataWriter().LeaveGame(2).Get()},
        {"0x1A", DataWriter().Block(0x1A, {1, 2, 3, 4}).Get()},
        {"0x1B", DataWriter().Block(0x1B, {1, 2, 3, 4}).Get()},
        {"0x1C", DataWriter().Block(0x1C, {1, 2, 3, 4}).Get()},
        {"0x1E", DataWriter().Block(0x1E, {1, 2, 3, 4}).Get()},
        {"0x22", DataWriter().Checksum22({1, 2, 3}).Get()},
        {"slot without command blocks", DataWriter().TimeSlot(5, {}).Get()},
        {"slot with command blocks",
         DataWriter().TimeSlot(5, {Cmd(1, {0x16, 1, 2}), Cmd(2, {0x10, 0x40, 0, 0, 0, 0}), Cmd(3, {0x19, 1})}).Get()},
        {"slot with n below 2", DataWriter().TimeSlot(5, {Cmd(1, {0x16})}, 0).Get()},
        {"l = 0 reading the byte behind", DataWriter().TimeSlot(5, {Cmd(1, {}), Cmd(2, {0x16})}).Get()},
        {"command blocks longer than n", DataWriter().TimeSlot(5, {Cmd(1, {0x16, 1, 2})}, 6).Get()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Bytes data = Concat(prefix, row.block);
        HeapBytes whole(data);
        ActionList full;
        // The uncut data has to scan cleanly first: its entries are the reference for every cut
        // below.
        ASSERT_TRUE(full.ScanReplayData(whole.data.get(), whole.length));
        const std::vector<Entry> all = Entries(full);

        // Starts with nothing of the block left and ends one byte short of the whole. The 0x02
        // block has 8 bytes behind a prefix of 14, so its cuts run from 14 to 21, and only 14
        // succeeds.
        for (size_t cut = prefix.size(); cut < data.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            // The buffer is made for this cut alone, so that a read past it leaves the allocation
            // instead of finding the rest of the block.
            HeapBytes heap(data, cut);
            ActionList list;
            bool ok = list.ScanReplayData(heap.data.get(), heap.length);
            EXPECT_EQ(ok, cut == prefix.size()) << "only the cut between blocks is a clean end";
            std::vector<Entry> listed = Entries(list);
            ASSERT_GE(listed.size(), 1u);
            // Must stop the test on failure: the range built next would otherwise run past the end
            // of all.
            ASSERT_LE(listed.size(), all.size());
            // A cut may shorten the list but not change an entry: what is listed equals the start
            // of the full list, with the same times and lengths.
            EXPECT_EQ(listed, std::vector<Entry>(all.begin(), all.begin() + listed.size()));
            for (const Entry& e : listed)
                EXPECT_LE(e.offset + e.length, heap.length);
            // Even after a failure the cursor may stand at the end of the data but not beyond it.
            EXPECT_LE(list.cursor, heap.data.get() + heap.length);
        }
    }
}
