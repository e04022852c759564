// The load sequence end to end over fixture files: statistics, what a failed load
// leaves behind, and when the name tables get filled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "names/ActionNames.h"
#include "Replay.h"
#include "ReplayWriter.h"

using namespace fixture;

namespace {

// Host "Host" (id 1) and "Second" (id 2), two positions, then the given data.
ReplayPlan TwoPlayers(const Bytes& data, uint32_t durationMs = 60000)
{
    ReplayPlan plan;
    plan.header.playerCount = 2;
    OtherPlayer second;
    second.id = 2;
    second.name = "Second";
    plan.header.others = {second};
    plan.header.slots = {{1, 0, 0, 0, 1, 0}, {2, 0, 1, 1, 2, 0}};
    plan.data = data;
    plan.durationMs = durationMs;
    return plan;
}

// An action without a formatter of its own.
Bytes Command(uint8_t playerId)
{
    return CommandBlock(playerId, {0x1A, 0x00});
}

// Joins the command blocks into one run of bytes, so that a caller can pass them as a single item
// of a time slot.
Bytes Commands(uint8_t playerId, int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i) {
        Bytes one = Command(playerId);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

std::string WriteReplay(const ReplayPlan& plan)
{
    return WriteTempFile(ReplayBytes(plan));
}

// Null and "" both count as not filled; the null test has to come first, as text[0] would read
// through the pointer.
bool Empty(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

}  // namespace

// The rate is actions * 60 / (durationMs / 1000), with both divisions dropping the rest: 100
// actions in 61999 ms give 6000 / 61 = 98. Below 1000 ms the divisor would be 0, and the rate is
// expected to be 0 instead. The time comes from durationMs, not from the slot's 100 ms.
TEST(LoadReplayTest, ApmIsActionsTimesSixtyOverWholeSeconds)
{
    struct Row {
        const char* name;
        int actions;
        uint32_t durationMs;
        uint32_t apm;
    } rows[] = {
        {"five minutes", 300, 300000, 60},
        {"61.999 s counts 61 whole seconds", 100, 61999, 98},
        {"1.999 s counts one second", 7, 1999, 420},
        {"under a second gives 0", 50, 999, 0},
        {"no time at all", 3, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes data = DataWriter().TimeSlot(100, {Commands(1, row.actions)}).End().Get();
        Replay replay;
        // The temporary string that WriteReplay returns lives until the end of this full
        // expression, so c_str() stays valid during the load.
        ASSERT_TRUE(LoadReplay(&replay, WriteReplay(TwoPlayers(data, row.durationMs)).c_str()));
        EXPECT_EQ(replay.actions.count, row.actions);
        EXPECT_EQ(FindPlayer(&replay, 1)->actionCount, static_cast<uint32_t>(row.actions));
        EXPECT_EQ(FindPlayer(&replay, 1)->apm, row.apm);
        // A player without entries.
        EXPECT_EQ(FindPlayer(&replay, 2)->actionCount, 0u);
        EXPECT_EQ(FindPlayer(&replay, 2)->apm, 0u);
    }
}

// Leaving is one more entry of the player who leaves: two commands and a leave make 3 for player
// 2, the leave alone makes 1 for player 1.
TEST(LoadReplayTest, LeaveGameEntriesCountAsActions)
{
    Bytes data = DataWriter()
                     .TimeSlot(250, {Command(2), Command(2)})
                     .LeaveGame(2)
                     .LeaveGame(1)
                     .End()
                     .Get();
    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, WriteReplay(TwoPlayers(data, 60000)).c_str()));
    EXPECT_EQ(replay.actions.count, 4);
    EXPECT_EQ(FindPlayer(&replay, 2)->actionCount, 3u);
    EXPECT_EQ(FindPlayer(&replay, 2)->apm, 3u);
    EXPECT_EQ(FindPlayer(&replay, 1)->actionCount, 1u);
}

// Ids 0, 7, 255 and the leaving 9 belong to nobody, yet their entries stay in the list. Of the
// five, just the one of player 2 reaches a player's count.
TEST(LoadReplayTest, EntriesOfUnknownPlayersAreListedButNotCounted)
{
    Bytes data = DataWriter()
                     .TimeSlot(250, {Command(0), Command(7), Command(2), Command(255)})
                     .LeaveGame(9)
                     .End()
                     .Get();
    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, WriteReplay(TwoPlayers(data)).c_str()));
    EXPECT_EQ(replay.actions.count, 5);
    EXPECT_EQ(FindPlayer(&replay, 1)->actionCount, 0u);
    EXPECT_EQ(FindPlayer(&replay, 2)->actionCount, 1u);
}

TEST(LoadReplayTest, EmptyPositionsAreSkipped)
{
    // Five positions; only ids 1 and 4 hold players.
    ReplayPlan plan;
    plan.header.playerCount = 5;
    OtherPlayer fourth;
    fourth.id = 4;
    fourth.name = "Fourth";
    plan.header.others = {fourth};
    plan.header.slots = {{1, 0, 0, 0, 1, 0}, {4, 0, 1, 1, 8, 0}};
    // Command(2) names an empty position, so its entry must not be counted for a player.
    plan.data = DataWriter().TimeSlot(250, {Command(1), Command(4), Command(4), Command(2)}).End().Get();
    plan.durationMs = 120000;

    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, WriteReplay(plan).c_str()));
    ASSERT_EQ(replay.playerCount, 5);
    // A player stands at id - 1: ids 2, 3 and 5 are free here, so places 1, 2 and 4 are null.
    EXPECT_EQ(replay.players[1], nullptr);
    EXPECT_EQ(replay.players[2], nullptr);
    EXPECT_EQ(replay.players[4], nullptr);
    EXPECT_EQ(FindPlayer(&replay, 1)->actionCount, 1u);
    EXPECT_EQ(FindPlayer(&replay, 4)->actionCount, 2u);
    EXPECT_EQ(FindPlayer(&replay, 4)->apm, 1u);
}

// The same Replay is loaded again without a reset between the rounds. Figures that added up over
// loads would show 8 entries and 4 actions per player in the second round.
TEST(LoadReplayTest, LoadingTheSameFileTwiceGivesTheSameFigures)
{
    Bytes data = DataWriter().TimeSlot(250, {Command(1), Command(2), Command(1)}).LeaveGame(2).End().Get();
    std::string path = WriteReplay(TwoPlayers(data, 30000));
    Replay replay;
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        ASSERT_TRUE(LoadReplay(&replay, path.c_str()));
        EXPECT_EQ(replay.actions.count, 4);
        EXPECT_EQ(FindPlayer(&replay, 1)->actionCount, 2u);
        EXPECT_EQ(FindPlayer(&replay, 1)->apm, 4u);
        EXPECT_EQ(FindPlayer(&replay, 2)->actionCount, 2u);
        EXPECT_EQ(FindPlayer(&replay, 2)->apm, 4u);
    }
}

// The second file differs in player count, map and game type, so a value kept from the first would
// show. Player 1 falls from one action to none, and id 3 is found no more.
TEST(LoadReplayTest, ALoadReplacesTheWholeReplay)
{
    ReplayPlan three = TwoPlayers(DataWriter().TimeSlot(250, {Command(1), Command(2), Command(3)}).End().Get());
    three.header.playerCount = 3;
    OtherPlayer third;
    third.id = 3;
    third.name = "Third";
    three.header.others.push_back(third);
    three.header.gameType = 32;
    ReplayPlan two = TwoPlayers(DataWriter().TimeSlot(250, {Command(2)}).End().Get());
    two.header.mapPath = "Maps\\Other.w3m";

    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, WriteReplay(three).c_str()));
    EXPECT_EQ(replay.actions.count, 3);
    ASSERT_TRUE(LoadReplay(&replay, WriteReplay(two).c_str()));
    EXPECT_EQ(replay.playerCount, 2);
    EXPECT_EQ(FindPlayer(&replay, 3), nullptr);
    EXPECT_EQ(replay.actions.count, 1);
    EXPECT_STREQ(replay.mapName, "Other");
    EXPECT_EQ(replay.gameType, 1);
    EXPECT_EQ(FindPlayer(&replay, 1)->actionCount, 0u);
    EXPECT_EQ(FindPlayer(&replay, 2)->actionCount, 1u);
}

TEST(LoadReplayTest, AFailedReadAfterASuccessLeavesNothingBehind)
{
    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, WriteReplay(TwoPlayers(DataWriter().TimeSlot(250, {Command(1)}).End().Get())).c_str()));
    ASSERT_EQ(replay.actions.count, 1);

    std::string missing = WriteTempFile(Bytes{}, "missing.w3g") + ".not-there";
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"no such file", missing},
        {"shorter than the header", WriteTempFile(Bytes(63, 0))},
    };
    // The replay is not loaded anew between the cases: the first failure follows a success, the
    // second starts from what the first left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadReplay(&replay, c.path.c_str()));
        EXPECT_EQ(replay.file, nullptr);
        EXPECT_EQ(FindPlayer(&replay, 1), nullptr);
        // No entry refers into the released buffer.
        EXPECT_EQ(replay.actions.count, 0);
        EXPECT_EQ(replay.actions.entries, nullptr);
    }
}

// Here the header parser is what fails and not the file reader, so the entry of the earlier
// success has to be cleared on this path as well.
TEST(LoadReplayTest, AHeaderThatRunsPastTheDataFailsTheLoad)
{
    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, WriteReplay(TwoPlayers(DataWriter().TimeSlot(250, {Command(1)}).End().Get())).c_str()));

    // The game header cut inside the game name.
    Bytes header = GameHeaderBytes(GameHeaderPlan());
    header.resize(18);
    ReplayFileWriter file;
    file.AddData(header);
    EXPECT_FALSE(LoadReplay(&replay, WriteTempFile(file.Build()).c_str()));
    EXPECT_EQ(replay.actions.count, 0);
}

// Two commands and a leave come before the block that stops the scan, which gives 3 entries; the
// slot behind it is not reached. Counting waits for a finished scan, so both players keep 0
// although entries of theirs are listed.
TEST(LoadReplayTest, AFailedScanKeepsItsEntriesAndCountsNothing)
{
    Bytes data = DataWriter()
                     .TimeSlot(250, {Command(1), Command(2)})
                     .LeaveGame(2)
                     .Block(0x30, Bytes(8, 0))  // no block of this type can be walked
                     .TimeSlot(250, {Command(1)})
                     .End()
                     .Get();
    Replay replay;
    EXPECT_FALSE(LoadReplay(&replay, WriteReplay(TwoPlayers(data)).c_str()));
    EXPECT_NE(replay.file, nullptr);
    EXPECT_EQ(replay.actions.count, 3);
    for (uint32_t id : {1u, 2u}) {
        SCOPED_TRACE(id);
        ASSERT_NE(FindPlayer(&replay, id), nullptr);
        EXPECT_EQ(FindPlayer(&replay, id)->actionCount, 0u);
        EXPECT_EQ(FindPlayer(&replay, id)->apm, 0u);
    }
}

TEST(LoadReplayTest, DataStartBeyondTheEndMeansNoData)
{
    // The six bytes behind the slots are missing: the data blocks would begin six
    // bytes past the end.
    ReplayPlan plan = TwoPlayers(Bytes{});
    plan.header.afterSlots = {};
    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, WriteReplay(plan).c_str()));
    EXPECT_EQ(replay.actions.count, 0);
    EXPECT_EQ(FindPlayer(&replay, 1)->actionCount, 0u);
    EXPECT_EQ(FindPlayer(&replay, 1)->apm, 0u);
}

TEST(LoadReplayTest, AFileCutInsideItsBlocksStillLoads)
{
    // The second block is cut off: its slot of the data stays zero, which reads as
    // the end marker.
    Bytes header = GameHeaderBytes(TwoPlayers(Bytes{}).header);
    Bytes first = header;
    // This slot sits whole in the first block, so its two entries survive the cut; the command in
    // second is lost.
    Bytes slot = DataWriter().TimeSlot(250, {Command(1), Command(2)}).Get();
    first.insert(first.end(), slot.begin(), slot.end());
    Bytes second = DataWriter().TimeSlot(250, {Command(1)}).End().Get();
    Block cut;
    cut.payload = Compress(second);
    // Both sizes are those of the uncut block, while three bytes of payload are kept, fewer than
    // compressedSize announces.
    cut.compressedSize = static_cast<uint16_t>(cut.payload.size());
    cut.decompressedSize = static_cast<uint16_t>(second.size());
    cut.truncated = true;
    cut.keepBytes = 3;
    ReplayFileWriter file;
    file.Version(4).DurationMs(60000).AddBlock(first).AddRawBlock(cut);

    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, WriteTempFile(file.Build()).c_str()));
    EXPECT_EQ(replay.actions.count, 2);
    EXPECT_EQ(FindPlayer(&replay, 1)->actionCount, 1u);
}

// The name tables are filled once per process, so these run in a fresh process of
// their own ("threadsafe" death tests re-run the program for the one test).
class NameTablesDeathTest : public ::testing::Test {
protected:
    // googletest puts its flags back after each test, so the style is set anew before each one.
    // With the fast style the child would be a fork of this process, where an earlier load may
    // have filled the tables already.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // Exits 0 when the first load gave `loaded` and left the tables as `filled`.
    static void FirstLoad(const std::string& path, bool loaded, bool filled)
    {
        // Code 10 keeps a child whose tables were filled from the start apart from a failed check,
        // which exits with 1.
        if (NameTablesFilled() || !Empty(ActionNames[0x10]))
            exit(10);  // not a fresh process
        bool result;
        {
            // exit does not run the destructors of locals; the inner scope destroys the replay
            // first, so the tables are looked at after it is gone.
            Replay replay;
            result = LoadReplay(&replay, path.c_str());
        }
        bool tables = !Empty(ActionNames[0x10]);
        exit(result == loaded && NameTablesFilled() == filled && tables == filled ? 0 : 1);
    }
};

TEST_F(NameTablesDeathTest, AFirstLoadFailingInTheReaderLeavesThemUnfilled)
{
    // The parentheses matter: they give ten zero bytes, where braces would give the two bytes 10
    // and 0.
    std::string path = WriteTempFile(Bytes(10, 0));
    EXPECT_EXIT(FirstLoad(path, false, false), ::testing::ExitedWithCode(0), "");
}

TEST_F(NameTablesDeathTest, AFirstLoadFailingInTheHeaderLeavesThemUnfilled)
{
    ReplayFileWriter file;
    // The name begins with 'H', 'o' and the data ends before a closing zero, so the load stops in
    // the header, before the tables are filled.
    file.AddData(Bytes{0, 0, 0, 0, 0, 1, 'H', 'o'});
    std::string path = WriteTempFile(file.Build());
    EXPECT_EXIT(FirstLoad(path, false, false), ::testing::ExitedWithCode(0), "");
}

// The load returns false and the tables are filled all the same: filling comes after the header
// and does not wait for a good scan.
TEST_F(NameTablesDeathTest, AFirstLoadFailingInTheScanFillsThem)
{
    std::string path = WriteReplay(TwoPlayers(DataWriter().Block(0x20, Bytes(4, 0)).Get()));
    EXPECT_EXIT(FirstLoad(path, false, true), ::testing::ExitedWithCode(0), "");
}

// The data holds the end marker alone, so the tables are filled even when there is no action to
// name.
TEST_F(NameTablesDeathTest, AFirstSuccessfulLoadFillsThem)
{
    std::string path = WriteReplay(TwoPlayers(DataWriter().End().Get()));
    EXPECT_EXIT(FirstLoad(path, true, true), ::testing::ExitedWithCode(0), "");
}
