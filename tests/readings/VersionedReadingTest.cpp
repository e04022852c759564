// The readings of the other format versions: which one a file gets, and what each
// version's container, game header and data blocks change. Every fixture is laid
// out by the versioned fixture writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "actions/ActionTable.h"
#include "blocks/ActionList.h"
#include "base/Diagnostics.h"
#include "header/GameHeader.h"
#include "header/ClassicGameHeader.h"
#include "Replay.h"
#include "container/ReplayFile.h"
#include "ReplayWriter.h"
#include "TextRules.h"
#include "VersionWriter.h"

using namespace fixture;

namespace {

// Builds replay files byte by byte, loads them through LoadReplay and compares the chosen reading,
// the players and the listed actions with what the fixture put in. A test usually starts from
// TwoPlayers, whose letter picks the version's layout ('A' earliest, 'G' for 2.0), changes a field
// of the plan, turns it into bytes and hands them to Load. The loaded replay then answers through
// range, Players and ActionIds, where a load that left no file behind counts as Classic. The
// layout tests skip files and give bare action bytes to WalkActions.
struct Loaded {
    std::unique_ptr<Replay> replay = std::make_unique<Replay>();
    bool ok = false;
    FormatRange range() const { return replay->file != nullptr ? replay->file->format.range : FormatRange::Classic; }
    std::vector<std::string> Players() const
    {
        // Empty places in the player table are passed over, so the list can be shorter than
        // playerCount. An entry is the name, a blank and the race text, as in "Grubby Orc"; an
        // observer has "Observer" in the place of the race.
        std::vector<std::string> shown;
        for (int32_t i = 0; i < replay->playerCount; ++i)
            if (const PlayerRecord* player = replay->players[i])
                shown.push_back(std::string(player->name) + " " + RaceText(player));
        return shown;
    }
    std::vector<int> ActionIds() const
    {
        // One id per listed entry, in list order. TwoPlayers gives {0x12, 0x16, 0}: its move, its
        // selection, and a 0 that plans with nothing but a time slot do not have, since it comes
        // from what they write behind the slot.
        std::vector<int> ids;
        for (int32_t i = 0; i < replay->actions.count; ++i)
            ids.push_back(replay->actions.entries[i].actionId);
        return ids;
    }
};

Loaded Load(const Bytes& bytes, const ReadRules& rules = ReadRules())
{
    Loaded loaded;
    // This and the rules have to be set before LoadReplay, which works with them. The tests look
    // at walk.blocks and walk.failures afterwards.
    loaded.replay->walkEveryCommandBlock = true;
    loaded.replay->rules = rules;
    // Messages about refused files are expected here, so they are captured and dropped. GoogleTest
    // allows one stderr capture at a time: Load must not be called while a test holds its own, and
    // the capture has to be ended on the way out or the next Load would abort.
    testing::internal::CaptureStderr();
    // The temporary that holds the path lives until the end of this whole statement, so the
    // pointer from c_str() stays valid during the load. Splitting the line and keeping just the
    // pointer would leave it dangling.
    loaded.ok = LoadReplay(loaded.replay.get(), WriteTempFile(bytes).c_str());
    testing::internal::GetCapturedStderr();
    return loaded;
}

// A move, and a selection that does not end its slot.
Bytes MoveAction(char range)
{
    Bytes action = {0x12};
    // Bytes behind the action id. The steps are those of action 0x10 in
    // ChangedLayoutsWalkOnlyInTheirVersions: 5, 13 and 14 there, 21, 29 and 30 here, so two more
    // dwords from 'C' on and one more flag byte from 'D' on.
    size_t payload = range == 'A' || range == 'B' ? 21 : range == 'C' ? 29
                                                                      : 30;
    action.resize(1 + payload, 0x00);
    return action;
}

Bytes Select(uint16_t objects)
{
    ByteWriter w;
    // The count must agree with the pairs written below it, because the walk finds the action's
    // end by it. An action takes 4 + 8 * objects bytes: Select(2) is 20 bytes long, with the pairs
    // 0x1000, 0x1000 and 0x1001, 0x1001.
    w.U8(0x16).U8(1).U16(objects);
    for (uint16_t i = 0; i < objects; ++i)
        w.U32(0x1000 + i).U32(0x1000 + i);
    return w.Get();
}

// Host and one guest in slots 1 and 2, with races, of the range's layout.
VersionedReplayPlan TwoPlayers(char range)
{
    VersionedReplayPlan plan = TwoPlayersPlan(range);
    // Has to be a slot type of the range's own block table: 'A' files use 0x1E for their time
    // slots.
    uint8_t slot = range == 'A' ? 0x1E : 0x1F;
    VersionedDataWriter data;
    // Player 1 moves and player 2 selects within one slot of 100 ms. Many tests below expect
    // exactly these two command blocks and their order, so a change here has to be carried into
    // their id lists.
    data.StartBlocks().TimeSlot(slot, 100, {CommandBlock(1, MoveAction(range)), CommandBlock(2, Select(2))});
    data.LeaveGame(2).Raw({0x00});
    plan.data = data.Get();
    return plan;
}

}  // namespace

TEST(ChoosingTheReading, TheFilesOwnHeaderChoosesIt)
{
    // The letter decides how the bytes are laid out; patch and build only decide what the header
    // claims. The cases that should load pair the two so that they fit: patch 14 goes with an 'E'
    // layout at build 6040 and with a 'D' layout at build 6039.
    auto withPatch = [](char range, uint32_t patch, uint16_t build) {
        VersionedReplayPlan plan = TwoPlayers(range);
        plan.patch = patch;
        plan.build = build;
        return plan;
    };
    Bytes plain = VersionedReplayBytes(TwoPlayers('E'));
    // The prefix pushes the whole replay back, so this case loads only if positions are counted
    // from where the replay's own header starts and not from the start of the file.
    Bytes prefixed = GrbnPrefix(512, 60000);
    prefixed.insert(prefixed.end(), plain.begin(), plain.end());
    // One byte of the signature differs; the rest is still the valid 1.26 file. The Classic result
    // of this case therefore comes from the signature alone.
    Bytes unsigned_ = plain;
    unsigned_[0] = 'w';
    // Stored low byte first, the number is the bytes 20 74 6F 20. It is far above any real patch
    // number, so the build has to place the file: 6059 gives Patch114b, while the same text with
    // build 0 in the last case gives Classic. The block header size is set outright so that the
    // layout does not hang on this number.
    VersionedReplayPlan textPatch = withPatch('E', 0x206F7420, 6059);  // " to "
    textPatch.blockHeaderSize = 8;

    struct Case {
        const char* name;
        Bytes bytes;
        FormatRange range;
    } cases[] = {
        {"1.07", VersionedReplayBytes(TwoPlayers('C')), FormatRange::Patch107},
        {"1.13", VersionedReplayBytes(TwoPlayers('D')), FormatRange::Patch113},
        {"1.14 of build 6040 is 1.14b", VersionedReplayBytes(withPatch('E', 14, 6040)), FormatRange::Patch114b},
        {"1.14 of build 6039", VersionedReplayBytes(withPatch('D', 14, 6039)), FormatRange::Patch113},
        {"1.26", plain, FormatRange::Patch114b},
        {"behind a GRBN prefix", prefixed, FormatRange::Patch114b},
        {"text in the patch field: by the build", VersionedReplayBytes(textPatch), FormatRange::Patch114b},
        {"1.36", VersionedReplayBytes(TwoPlayers('F')), FormatRange::Reforged},
        {"2.0", VersionedReplayBytes(TwoPlayers('G')), FormatRange::Reforged},
        {"no signature", unsigned_, FormatRange::Classic},
        {"version 1 of a patch no rule places", VersionedReplayBytes(withPatch('E', 5, 6059)), FormatRange::Classic},
        {"1.14 of build 0 (an official replay)", VersionedReplayBytes(withPatch('E', 14, 0)), FormatRange::Classic},
        {"build 0 and no patch number", VersionedReplayBytes(withPatch('E', 0x206F7420, 0)), FormatRange::Classic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = Load(c.bytes);
        EXPECT_EQ(loaded.range(), c.range);
        if (c.range == FormatRange::Classic)
            continue;  // what the classic reading makes of such bytes is its own affair
        EXPECT_TRUE(loaded.ok);
        EXPECT_STREQ(loaded.replay->mapName, "(2)EchoIsles");
        EXPECT_EQ(loaded.Players(), (std::vector<std::string>{"Grubby Orc", "Moon Night Elf"}));
        EXPECT_EQ(loaded.ActionIds(), (std::vector<int>{0x12, 0x16, 0}));
        // Counts command blocks, not listed entries: two here, though the list above has three.
        EXPECT_EQ(loaded.replay->walk.blocks, 2);
        EXPECT_EQ(loaded.replay->walk.failures[0], 0);
    }
}

// 1.00-1.02 files are read in their own layout only when the classic reading
// refuses them; whatever it loads stays its own, and so does what it refuses.
TEST(ChoosingTheReading, EarlyFilesAreReadAgainOnlyWhenTheClassicReadingRefusesThem)
{
    ReplayPlan classic;  // the classic layout, 0x1F time slots
    classic.version = 2;
    classic.header.others = {OtherPlayer{0x16, 2, "Moon", Bytes(8, 0), Bytes(4, 0)}};
    classic.header.slots = {Slot{1, 0, 0, 0, 2, 0}, Slot{2, 0, 1, 1, 4, 0}};
    DataWriter slots;
    slots.TimeSlot(100, {CommandBlock(1, {0x18, 0x01, 0x03})}).End();
    classic.data = slots.Get();
    // Version 2 alone does not bring in the early reading. This file claims 1.02 but has the
    // classic layout, so the classic reading loads it and it stays Classic; the 'A' file below is
    // refused there and comes out as Early.
    Loaded kept = Load(ReplayBytes(classic));
    EXPECT_TRUE(kept.ok);
    EXPECT_EQ(kept.range(), FormatRange::Classic);

    Loaded early = Load(VersionedReplayBytes(TwoPlayers('A')));
    EXPECT_TRUE(early.ok);
    EXPECT_EQ(early.range(), FormatRange::Early);
    EXPECT_EQ(early.Players(), (std::vector<std::string>{"Grubby Orc", "Moon Night Elf"}));
    EXPECT_EQ(early.ActionIds(), (std::vector<int>{0x12, 0x16, 0}));

    // Refused both ways (a block type neither table has): the classic outcome.
    VersionedReplayPlan broken = TwoPlayers('A');
    // The byte is inserted, not written over another, so all data behind it moves back by one. The
    // game header is kept apart from plan.data and is not touched.
    broken.data.insert(broken.data.begin() + 15, 0x30);
    Bytes bytes = VersionedReplayBytes(broken);
    Loaded refused = Load(bytes);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.range(), FormatRange::Classic);
    // Repeats the classic reading by hand, from the file to the game header to the scan, to learn
    // what it makes of these bytes. The loaded replay must show the same counts, which proves that
    // the failed early attempt left nothing of its own behind.
    std::string path = WriteTempFile(bytes);
    ReplayFile* file = ReadReplayFile(path.c_str());
    ASSERT_NE(file, nullptr);
    GameInfo info;
    int32_t dataStart = 0;
    testing::internal::CaptureStderr();
    bool parsed = ParseGameHeader(&info, file, &dataStart);
    testing::internal::GetCapturedStderr();
    ActionList list;
    // Scans only when the header was parsed and data is left behind it, so the length passed is
    // above zero. Otherwise the list stays empty and its count is what the loaded replay is held
    // against.
    if (parsed && dataStart < static_cast<int32_t>(file->header.dataSize))
        list.ScanReplayData(file->data + dataStart, static_cast<int32_t>(file->header.dataSize) - dataStart);
    EXPECT_EQ(refused.replay->actions.count, list.count);
    EXPECT_EQ(refused.replay->playerCount, info.playerCount);
    // Both releases are done by hand, which is why the checks above them are EXPECT and not
    // ASSERT: an ASSERT that failed would return before them. The file goes last, after the last
    // use of its data.
    ReleaseGameInfo(&info);
    ReleaseReplayFile(file);
}

// The container's variations read to the same game.
TEST(VersionedContainer, BlockHeadersStreamsAndTrailingBytes)
{
    // Does by hand what VersionedReplayBytes does in one call, because the change has to reach the
    // file writer after the stream is set and before Build. The parameter is auto so that each
    // case can pass its own lambda.
    auto bytesOf = [](char range, auto change) {
        VersionedReplayPlan plan = TwoPlayers(range);
        Bytes stream = VersionedHeaderBytes(plan.header);
        stream.insert(stream.end(), plan.data.begin(), plan.data.end());
        VersionedFileWriter file(1);
        file.Patch(plan.patch).BuildNumber(plan.build).Stream(stream);
        change(file);
        return file.Build();
    };
    // The first two cases give the block headers the size that the patch number speaks against.
    // They load only if the reader finds the size from the bytes themselves and not from the
    // version.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"12-byte block headers with a 1.26 patch", bytesOf('E', [](VersionedFileWriter& f) { f.BlockHeaderSize(12); })},
        {"8-byte block headers with a 1.36 patch", bytesOf('F', [](VersionedFileWriter& f) { f.BlockHeaderSize(8); })},
        {"streams ended by a sync flush", bytesOf('F', [](VersionedFileWriter& f) { f.SyncFlush(); })},
        {"bytes behind the last block", bytesOf('E', [](VersionedFileWriter& f) { f.Trailing(Bytes(132, 0x4E)); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = Load(c.bytes);
        EXPECT_TRUE(loaded.ok);
        EXPECT_EQ(loaded.Players(), (std::vector<std::string>{"Grubby Orc", "Moon Night Elf"}));
        EXPECT_EQ(loaded.ActionIds(), (std::vector<int>{0x12, 0x16, 0}));
    }

    // No checksum of the first block header matches: that is damage; read
    // leniently, the version decides the header's size.
    Bytes spoiled = bytesOf('F', [](VersionedFileWriter& f) { f.SpoilHeaderChecksum(0); });
    // The writer counts blocks from 0 and the report from 1: spoiling block 0 is reported as
    // damage in block 1.
    Loaded refused = Load(spoiled);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.replay->fileOutcome.problem, FileProblem::Damaged);
    EXPECT_EQ(refused.replay->fileOutcome.damage.kind, DamageKind::BlockChecksum);
    EXPECT_EQ(refused.replay->fileOutcome.damage.block, 1u);
    ReadRules lenient;
    lenient.lenient = true;
    // The same bytes load once the rules are lenient. That works because this 'F' file has the
    // header size its version implies, so falling back on the version picks the right one.
    Loaded read = Load(spoiled, lenient);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.Players(), (std::vector<std::string>{"Grubby Orc", "Moon Night Elf"}));
    EXPECT_EQ(read.ActionIds(), (std::vector<int>{0x12, 0x16, 0}));
}

TEST(VersionedContainer, AFileCutAnywhereIsRefusedOrShownAndNeverReadPastItsEnd)
{
    Bytes whole = VersionedReplayBytes(TwoPlayers('F'));
    // Tries at most 37 cuts spread over the file, beginning with an empty one. A file of 370 bytes
    // gives a step of 11 and the cuts 0, 11, up to 363. The + 1 keeps the step above zero for
    // files shorter than 37 bytes, and the uncut file is not among the cases.
    for (size_t keep = 0; keep < whole.size(); keep += whole.size() / 37 + 1) {
        SCOPED_TRACE(keep);
        Loaded loaded = Load(Bytes(whole.begin(), whole.begin() + static_cast<long>(keep)));
        // Three is what the whole file lists, so a cut file may show fewer entries but none that
        // were not written.
        EXPECT_LE(loaded.replay->actions.count, 3);
    }
}

TEST(VersionedGameHeader, FullNamesFromProfilesReplaceOnlyShortenedOnes)
{
    VersionedReplayPlan plan = TwoPlayers('F');
    // Player 2's listed name stops at a lone 0xD0, the first half of a two-byte UTF-8 character.
    // The profile with id 2 begins with the same bytes and goes on, so it replaces the name.
    // Player 3's profile does not begin with "Other", so that name stays although the ids match.
    // Profile 9 belongs to nobody in the list and adds no player.
    plan.header.hostName = "WaN#1734";
    plan.header.players = {ListedPlayer{2, "\xD0\xA0\xD0\xBE\xD0", Bytes(1, 0), {}},
                           ListedPlayer{3, "Other", Bytes(1, 0), {}}};
    plan.header.playerCount = 3;
    plan.header.metadata = {
        MetadataRecord{0x39, 4, Bytes{}, {}},
        MetadataRecord{0x39, 3, ProfileListPayload({PlayerProfile{1, "WaN#1734", "clan", {}}, PlayerProfile{2, "\xD0\xA0\xD0\xBE\xD0\xB7#228941", "", {}}, PlayerProfile{9, "Ghost#1", "", {}}}), {}},
        MetadataRecord{0x39, 3, ServerProfilePayload(3, "Someone#99"), {}},
    };
    Loaded loaded = Load(VersionedReplayBytes(plan));
    ASSERT_TRUE(loaded.ok);
    // Player 3 is in the player list but was given no slot, so no race is known and the text says
    // Random.
    EXPECT_EQ(loaded.Players(), (std::vector<std::string>{"WaN#1734 Orc", "\xD0\xA0\xD0\xBE\xD0\xB7#228941 Night Elf",
                                                          "Other Random"}));
    EXPECT_EQ(loaded.replay->metadataId, 0x39);
}

TEST(VersionedGameHeader, SlotsByTheirRecordLengthAndObserversByVersion)
{
    // Team 12 marks an observer up to patch 28. From patch 29 on it is an ordinary team, so the
    // guest keeps his race, and 24 is the observers' team. The computer's strength shows with slot
    // records of 9 bytes but not with those of 7.
    struct Case {
        char range;
        uint32_t patch;
        int width;
        uint8_t guestTeam;
        std::vector<std::string> players;
    } cases[] = {
        {'A', 2, 7, 12, {"Grubby Orc", "Moon Observer", "Computer Undead"}},
        {'E', 28, 9, 12, {"Grubby Orc", "Moon Observer", "Computer(Insane) Undead"}},
        {'E', 29, 9, 12, {"Grubby Orc", "Moon Night Elf", "Computer(Insane) Undead"}},
        {'E', 29, 9, 24, {"Grubby Orc", "Moon Observer", "Computer(Insane) Undead"}},
        {'F', 10036, 9, 24, {"Grubby Orc", "Moon Observer", "Computer(Insane) Undead"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.range) + " patch " + std::to_string(c.patch));
        VersionedReplayPlan plan = TwoPlayers(c.range);
        plan.patch = c.patch;
        plan.header.slotWidth = c.width;
        plan.header.playerCount = 3;
        plan.header.slots[1].team = c.guestTeam;
        SlotRecord computer;
        computer.computer = 1;
        computer.race = 0x48;
        computer.aiStrength = 2;
        // The closed slot must add nobody: the expected lists end with the computer.
        SlotRecord closed;
        closed.status = 1;
        plan.header.slots.push_back(computer);
        plan.header.slots.push_back(closed);
        Loaded loaded = Load(VersionedReplayBytes(plan));
        ASSERT_TRUE(loaded.ok);
        EXPECT_EQ(loaded.Players(), c.players);
    }
}

TEST(VersionedGameHeader, SecondTextIsSkippedAndAMissingStartRecordRefusesTheFile)
{
    // The map name is the probe: if the second text were not stepped over, what follows it would
    // be read from the wrong place.
    VersionedReplayPlan password = TwoPlayers('F');
    password.header.secondString = "hunter2";
    Loaded loaded = Load(VersionedReplayBytes(password));
    EXPECT_TRUE(loaded.ok);
    EXPECT_STREQ(loaded.replay->mapName, "(2)EchoIsles");

    VersionedReplayPlan noStart = TwoPlayers('F');
    // Count and length agree with each other, 7 fixed bytes and two records of 6 making 19, so the
    // refusal has to come from the record width. The narrowest records that load in the test above
    // have 7 bytes.
    noStart.header.slotCountOverride = 2;
    noStart.header.startLengthOverride = 7 + 2 * 6;  // slots too short for their fields
    EXPECT_FALSE(Load(VersionedReplayBytes(noStart)).ok);
}

TEST(VersionedData, EachVersionHasItsBlockTable)
{
    // Only the data is exchanged; the header stays that of a loadable two-player file, so whether
    // a case loads depends on its blocks.
    auto withData = [](char range, const Bytes& data) {
        VersionedReplayPlan plan = TwoPlayers(range);
        plan.data = data;
        return VersionedReplayBytes(plan);
    };
    Bytes command = CommandBlock(1, Select(1));
    struct Case {
        const char* name;
        char range;
        Bytes data;
        bool loads;
        uint32_t gameTimeMs;
    } cases[] = {
        {"1.02: 0x1E slots, 0x20 checksums", 'A',
         VersionedDataWriter().TimeSlot(0x1E, 250, {command}).Checksum(0x20).TimeSlot(0x1E, 250, {}).Get(), true, 500},
        // Refused by both readings: the classic outcome, whose scan stops at once.
        {"1.02: no 0x22", 'A', VersionedDataWriter().TimeSlot(0x1E, 250, {command}).Checksum(0x22).Get(), false, 0},
        {"1.26: chat, checksums of any length, 0x23, countdown, split slots", 'E',
         VersionedDataWriter()
             .Chat(1, 0x20, 0, "gl hf")
             .Checksum(0x22, Bytes(24, 7))
             .Unknown23()
             .Countdown(1, 10)
             .TimeSlot(0x1E, 0, {command})
             .TimeSlot(0x1F, 100, {command})
             .Get(),
         true, 100},
        {"1.26: unknown type 0x30", 'E', VersionedDataWriter().TimeSlot(0x1F, 100, {command}).Block(0x30, {0}).Get(),
         false, 100},
        {"1.26: a command block past its slot", 'E',
         VersionedDataWriter().TimeSlot(0x1F, 100, {command}, static_cast<uint16_t>(command.size())).Get(), false, 100},
    };
    // The game time shows how far the reading came. Two slots of 250 ms make 500, and a slot of 0
    // ms adds nothing to the 100 ms after it. The refused 1.26 cases still show 100, because the
    // slot's time is counted before the unknown block or the overlong command block stops the
    // reading.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = Load(withData(c.range, c.data));
        EXPECT_EQ(loaded.ok, c.loads);
        EXPECT_EQ(loaded.replay->actions.gameTimeMs, c.gameTimeMs);
    }
}

TEST(VersionedData, EveryCommandBlockIsListedMenusAndSubgroupsThatEndTheirSlotToo)
{
    // One time slot and nothing behind it, so the ids returned belong to command blocks alone and
    // the trailing 0 of TwoPlayers is absent.
    auto idsOf = [](char range, const std::vector<Bytes>& commands) {
        VersionedReplayPlan plan = TwoPlayers(range);
        plan.data = VersionedDataWriter().TimeSlot(range == 'A' ? 0x1E : 0x1F, 100, commands).Get();
        return Load(VersionedReplayBytes(plan)).ActionIds();
    };
    auto block = [](Bytes action) { return CommandBlock(1, action); };
    Bytes menuA = {0x67, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // 1.02: a minimap signal
    Bytes trackable = {0x65, 1, 2, 3, 4, 5, 6, 7, 8};          // 1.07 on: a trackable
    Bytes subgroupA = {0x19, 0xFF};
    Bytes subgroupE = {0x19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Two actions in one command block. The list has one entry per block, named by its first
    // action, so such a block is expected as 0x1A and its 0x19 does not appear.
    Bytes preSubgroup = {0x1A};  // from 1.14b the game puts it before each subgroup
    preSubgroup.insert(preSubgroup.end(), subgroupE.begin(), subgroupE.end());
    // The subgroup stands last on purpose, since a block that ends its slot must be listed like
    // the others. 0x67 has a payload in 'A' and none in 'E', so each list uses its own version's
    // form.
    EXPECT_EQ(idsOf('A', {block({0x61}), block({0x65}), block({0x66}), block(menuA), block(subgroupA)}),
              (std::vector<int>{0x61, 0x65, 0x66, 0x67, 0x19}));
    EXPECT_EQ(idsOf('E', {block({0x61}), block({0x66}), block({0x67}), block(trackable), block(subgroupE),
                          block(Select(1))}),
              (std::vector<int>{0x61, 0x66, 0x67, 0x65, 0x19, 0x16}));
    EXPECT_EQ(idsOf('E', {block(preSubgroup), block(Select(1)), block(preSubgroup)}), (std::vector<int>{0x1A, 0x16, 0x1A}));
    EXPECT_EQ(idsOf('E', {block(Select(1)), block({0x1A})}), (std::vector<int>{0x16, 0x1A}))
        << "a pre-subselection alone";
}

TEST(ActionNumbering, TheMetadataRecordOrTheWalkTellsThe202Numbering)
{
    Bytes cardSource = {0x7B, 1, 0, 0, 0, 2, 0, 0, 0, 0x03, 0, 0x0D, 0, 0x03, 0, 0x0D, 0};  // 16 bytes: F only
    Bytes g79 = {0x79};
    g79.resize(21, 0x01);  // G 0x79: 20 bytes
    // Select walks in both numberings, so in the first case only the 0x38 record can decide. With
    // a 0x39 record the action itself has to: cardSource fits the Reforged layouts, and the
    // 20-byte 0x79 the renumbered ones. The last case shows that the record counts for 'G' and not
    // for 'F'.
    struct Case {
        const char* name;
        char range;
        uint8_t metadata;  // 0: none
        Bytes action;
        ActionSet set;
    } cases[] = {
        {"0x38 record", 'G', 0x38, Select(1), ActionSet::Renumbered},
        {"0x39 record, a command-card source", 'G', 0x39, cardSource, ActionSet::Reforged},
        {"0x39 record, an action of the new numbering", 'G', 0x39, g79, ActionSet::Renumbered},
        {"before 2.0 a 0x38 record tells nothing", 'F', 0x38, cardSource, ActionSet::Reforged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VersionedReplayPlan plan = TwoPlayers(c.range);
        if (c.metadata != 0)
            plan.header.metadata = {MetadataRecord{c.metadata, 4, Bytes{}, {}}};
        plan.data = VersionedDataWriter().TimeSlot(0x1F, 100, {CommandBlock(1, c.action)}).Get();
        Loaded loaded = Load(VersionedReplayBytes(plan));
        ASSERT_TRUE(loaded.ok);
        EXPECT_EQ(loaded.replay->file->format.actions, c.set);
        // Checks the choice against the data: with the wrong numbering the slot's one action would
        // not walk.
        EXPECT_EQ(loaded.replay->walk.failures[0], 0);
    }
}

// The same bytes walk in the version they belong to and not in its neighbours.
TEST(ActionLayouts, ChangedLayoutsWalkOnlyInTheirVersions)
{
    // The payload is the number of bytes behind the id. A layout that takes fewer meets 0xFF where
    // the next id should be, and one that takes more runs out of bytes, so only the exact length
    // walks. With 0x10 and 13 bytes, the early layout stops after 5 and finds 0xFF, while the 1.13
    // layout lacks one byte.
    auto action = [](std::initializer_list<uint8_t> head, size_t payload) {
        Bytes bytes(head);
        bytes.resize(1 + payload, 0xFF);  // 0xFF is no action in any version
        return bytes;
    };
    using S = ActionSet;
    struct Case {
        const char* name;
        Bytes bytes;
        // The sets that must accept the bytes. Every set of the array below that is not named here
        // must refuse them.
        std::vector<S> walks;
    } cases[] = {
        {"0x10 with a flag byte", action({0x10}, 5), {S::Early}},
        {"0x10 with two more dwords", action({0x10}, 13), {S::Patch107}},
        {"0x10 with a flag word", action({0x10}, 14), {S::Patch113, S::Patch114b, S::Reforged, S::Renumbered}},
        {"old subgroup", action({0x19}, 1), {S::Early, S::Patch107, S::Patch113}},
        {"new subgroup", action({0x19}, 12), {S::Patch114b, S::Reforged, S::Renumbered}},
        {"0x1E remove from queue", action({0x1E}, 5), {S::Patch114b, S::Reforged, S::Renumbered}},
        {"0x67 build menu", action({0x67}, 0), {S::Patch107, S::Patch113, S::Patch114b, S::Reforged, S::Renumbered}},
        {"0x76 mouse", action({0x76}, 10), {S::Reforged, S::Renumbered}},
        {"0x7A of 20 bytes", action({0x7A}, 20), {S::Patch107, S::Patch113, S::Patch114b, S::Reforged}},
        {"0x7A of 16 bytes", action({0x7A}, 16), {S::Renumbered}},
        {"0x77 with its data length", Bytes{0x77, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 9, 9}, {S::Patch107, S::Patch113, S::Patch114b, S::Reforged}},
        {"0x77 sync", Bytes{0x77, 'a', 0, 'b', 0, 1, 2, 3, 4}, {S::Renumbered}},
        {"0x6B stored integer", Bytes{0x6B, 'f', 0, 'm', 0, 'k', 0, 1, 0, 0, 0}, {S::Patch107, S::Patch113, S::Patch114b, S::Reforged, S::Renumbered}},
        {"0x16 of two objects", Select(2), {S::Early, S::Patch107, S::Patch113, S::Patch114b, S::Reforged, S::Renumbered}},
    };
    // The refusals are checked only for the sets listed here, so a new ActionSet has to be added
    // to this array as well as to the cases it walks in.
    const S all[] = {S::Early, S::Patch107, S::Patch113, S::Patch114b, S::Reforged, S::Renumbered};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (S set : all) {
            bool expected = std::find(c.walks.begin(), c.walks.end(), set) != c.walks.end();
            EXPECT_EQ(WalkActions(set, c.bytes.data(), static_cast<int32_t>(c.bytes.size())), expected)
                << "set " << static_cast<int>(set);
        }
        // Cut by one byte it no longer walks in its own versions.
        if (c.bytes.size() > 1) {
            // One-byte actions such as the bare 0x67 are left out, since cutting them would leave
            // no bytes at all.
            for (S set : c.walks)
                EXPECT_FALSE(WalkActions(set, c.bytes.data(), static_cast<int32_t>(c.bytes.size()) - 1));
        }
    }
}

namespace {

// TwoPlayers of the range with the guest's pick and command blocks in its slot,
// behind the host's move (which no classic reading takes for its own).
Loaded WithGuestActions(char range, bool renumbered, uint8_t pick, const std::vector<Bytes>& actions)
{
    VersionedReplayPlan plan = TwoPlayers(range);
    if (renumbered)
        plan.header.metadata = {MetadataRecord{0x38, 4, Bytes{}, {}}};
    // The pick has to be in the plan before it is turned into bytes. Slot 1 is the guest's, and
    // his command blocks below carry player number 2, which ties the made objects to this pick.
    plan.header.slots[1].race = pick;
    std::vector<Bytes> commands = {CommandBlock(1, MoveAction(range))};
    for (const Bytes& action : actions)
        commands.push_back(CommandBlock(2, action));
    plan.data = VersionedDataWriter().TimeSlot(range == 'A' ? 0x1E : 0x1F, 100, commands).LeaveGame(2).Raw({0x00}).Get();
    return Load(VersionedReplayBytes(plan));
}

}  // namespace

// A Random pick shows the race of most of what the player makes: units, buildings
// and heroes by their object codes, in the orders of each version's layout.
TEST(PlayedRace, TheRaceOfMostOfWhatHeMakes)
{
    // The array reference takes only literals of exactly four letters and their closing zero, so a
    // code of the wrong length does not compile.
    auto train = [](char range, const char(&code)[5]) { return AbilityAction(range, 0x10, 0x40, OrderCode(code)); };
    auto build = [](char range, const char(&code)[5]) { return AbilityAction(range, 0x11, 0x40, OrderCode(code)); };
    const uint8_t random = 0x60;  // selectable, random
    // The mixed case makes two Human objects (hpea twice) and three Undead ones (uaco twice,
    // unpl), so Undead wins. One Human against one Orc decides nothing, and neither does one Orc
    // unit against the custom h000, so foreign objects do weigh against a race even though they
    // name none.
    struct Case {
        const char* name;
        char range;
        uint8_t pick;
        std::vector<Bytes> actions;
        const char* race;
        bool renumbered = false;  // a 0x38 record: 2.0.2's numbering
    } cases[] = {
        {"trains Orc units", 'E', random, {train('E', "opeo"), train('E', "ogru")}, "Random (Orc)"},
        {"builds, 1.07's one flag byte", 'C', random, {build('C', "hbar")}, "Random (Human)"},
        {"1.02", 'A', random, {train('A', "ewsp")}, "Random (Night Elf)"},
        {"summons a hero, 1.13", 'D', random, {train('D', "Udea")}, "Random (Undead)"},
        {"mixed counts: the most", 'E', random, {train('E', "hpea"), train('E', "uaco"), build('E', "unpl"), train('E', "hpea"), train('E', "uaco")}, "Random (Undead)"},
        {"a tie tells nothing", 'E', random, {train('E', "hpea"), train('E', "opeo")}, "Random"},
        {"no objects", 'E', random, {MoveAction('E'), Select(2)}, "Random"},
        {"built-in orders, items, upgrades, abilities and neutral heroes", 'E', random, {AbilityAction('E', 0x10, 0x40, BuiltInOrder(0x03)), train('E', "stwp"), train('E', "Rhme"), train('E', "AHbz"), train('E', "Nbrn")}, "Random"},
        {"a custom map's own objects as many as a race's", 'E', random, {train('E', "opeo"), train('E', "h000")}, "Random"},
        {"Reforged's command-card source", 'F', random, {CommandCardSource(0x7B, OrderCode("AEbu"), OrderCode("etol"))}, "Random (Night Elf)"},
        {"2.0.2's command-card source", 'G', random, {CommandCardSource(0x7A, OrderCode("AUbu"), OrderCode("uaod"))}, "Random (Undead)", true},
        {"an ability cut before its order", 'E', random, {Bytes{0x10, 0x40, 0x00, 'o', 'e'}}, "Random"},
        {"a race that was picked stays", 'E', 0x41, {train('E', "opeo")}, "Human"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = WithGuestActions(c.range, c.renumbered, c.pick, c.actions);
        ASSERT_TRUE(loaded.ok);
        // The classic reading keeps the pick, so a file that fell back to it would pass the cases
        // that expect a plain "Random" without testing anything.
        EXPECT_NE(loaded.range(), FormatRange::Classic);
        // An ASSERT because the next line indexes the second player.
        ASSERT_EQ(loaded.Players().size(), 2u);
        EXPECT_EQ(loaded.Players()[1], std::string("Moon ") + c.race);
    }

    // The classic reading keeps the pick.
    ReplayPlan classic;
    classic.version = 4;
    classic.header.others = {OtherPlayer{0x16, 2, "Moon", Bytes(8, 0), Bytes(4, 0)}};
    classic.header.slots = {Slot{1, 0, 0, 0, 2, 0}, Slot{2, 0, 1, 1, 0x20, 0}};
    // The code stands in the file from its last letter to its first, so these bytes are "opeo",
    // the Orc unit that turned Random into "Random (Orc)" above. Here the text must stay "Random".
    classic.data = DataWriter()
                       .TimeSlot(100, {CommandBlock(2, {0x10, 0x40, 'o', 'e', 'p', 'o', 0xFF, 0xFF})})
                       .End()
                       .Get();
    Loaded kept = Load(ReplayBytes(classic));
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(kept.range(), FormatRange::Classic);
    EXPECT_EQ(kept.Players(), (std::vector<std::string>{"Host Orc", "Moon Random"}));
}

// The versioned header's game type flags by their meaning, with the facts beside
// them that the text needs: the game name, the container's multiplayer flag and
// the number of players.
TEST(VersionedGameType, TheFlagsByTheirMeaning)
{
    // From 'F' on the flag itself tells the team size, 0x10 for 1v1 up to 0x80 for 4v4, and 0x30
    // sets two sizes at once and tells none. In 'E' the size comes from the number of players: 6
    // make 3v3, 5 fit no even split and give "team ladder". The private games are those with 0x800
    // set, and 0x0042C009 is single-player or custom depending on the facts beside it.
    struct Case {
        char range;
        uint32_t flags;
        const char* gameName;
        uint16_t container;  // 0x8000 multiplayer, 0 single player
        int players;
        const char* text;
    } cases[] = {
        {'F', 0x00104010, "BNet", 0x8000, 2, "1v1 ladder"},
        {'F', 0x00104020, "BNet", 0x8000, 4, "2v2 ladder"},
        {'G', 0x00104040, "BNet", 0x8000, 6, "3v3 ladder"},
        {'F', 0x00104080, "BNet", 0x8000, 8, "4v4 ladder"},
        {'F', 0x00104030, "BNet", 0x8000, 4, "unknown"},  // two team sizes
        // Before 1.32, 0x20 is the one team ladder, and 0x40 no ladder at all.
        {'E', 0x00000020, "BNet", 0x8000, 6, "3v3 ladder"},
        {'E', 0x00000020, "BNet", 0x8000, 4, "2v2 ladder"},
        {'E', 0x00000020, "BNet", 0x8000, 5, "team ladder"},
        {'E', 0x00010440, "NGTV", 0x8000, 2, "unknown"},
        // The bare custom bit: Battle.net's ladder by its game name, else custom.
        {'E', 0x00000001, "BNet", 0x8000, 2, "1v1 ladder"},
        {'E', 0x00000001, "BNet", 0x8000, 4, "FFA ladder"},
        {'E', 0x00000001, "BNet", 0, 2, "1v1 ladder"},  // an official replay's container
        {'E', 0x00000001, "BNet2", 0x8000, 2, "custom"},
        {'E', 0x00000001, "506", 0x8000, 10, "custom"},
        {'E', 0x00000009, "Local Game", 0, 2, "single-player"},
        {'F', 0x0042C009, "Single Player", 0, 2, "single-player"},
        {'F', 0x00000005, "Game", 0x8000, 2, "single-player"},
        {'F', 0x0042C009, "TestLanGame2p", 0x8000, 2, "custom"},
        {'F', 0x00492001, "LOTR", 0x8000, 10, "custom"},
        {'F', 0x0042C809, "asdfasdf", 0x8000, 2, "private custom"},
        {'A', 0x00000809, "final", 0x8000, 2, "private custom"},
        // No type told.
        {'F', 0x00100000, "w3c-20-ozzpEY2ts-957", 0x8000, 2, "unknown"},
        {'E', 0x00000000, "Laddergame", 0x8000, 2, "unknown"},
        {'E', 0x00000008, "Game", 0x8000, 2, "unknown"},
        {'E', 0x732C0006, "Game", 0x8000, 2, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.range) + " " + std::to_string(c.flags) + " " + c.gameName);
        VersionedReplayPlan plan = TwoPlayers(c.range);
        plan.header.gameType = c.flags;
        plan.header.gameName = c.gameName;
        plan.flags = c.container;
        // One more than the players of the case, for the observer added at the end.
        plan.header.playerCount = static_cast<uint32_t>(c.players + 1);
        // Ids 1 and 2 are in the plan already, so a case of two players adds nobody here. Odd ids
        // go to team 1 and even ones to team 0.
        for (int id = 3; id <= c.players; ++id) {
            plan.header.players.push_back(ListedPlayer{static_cast<uint8_t>(id), "P" + std::to_string(id), Bytes(1, 0), {}});
            SlotRecord slot;
            slot.playerId = static_cast<uint8_t>(id);
            slot.team = static_cast<uint8_t>(id % 2);
            plan.header.slots.push_back(slot);
        }
        // An observer is no player.
        plan.header.players.push_back(ListedPlayer{static_cast<uint8_t>(c.players + 1), "Watcher", Bytes(1, 0), {}});
        SlotRecord observer;
        observer.playerId = static_cast<uint8_t>(c.players + 1);
        // The letters rise with the versions, so the comparison picks the observers' team: 24 from
        // 'F' on, 12 before. With the wrong number the watcher would count as a player and change
        // the ladder texts that depend on the count.
        observer.team = c.range >= 'F' ? 24 : 12;
        plan.header.slots.push_back(observer);
        Loaded loaded = Load(VersionedReplayBytes(plan));
        ASSERT_TRUE(loaded.ok);
        // The observer is in the player table, so a 1v1 case shows three entries here while its
        // text still has to speak of two players.
        ASSERT_EQ(loaded.Players().size(), static_cast<size_t>(c.players + 1));
        EXPECT_STREQ(GameTypeName(loaded.replay.get()), c.text);
    }

    // The classic header's byte keeps its table.
    ReplayPlan classic;
    // In the versioned header the same value 1 with the name "BNet" and two players gives "1v1
    // ladder". The classic table does not look at the number of players and leaves both
    // possibilities open.
    classic.header.gameType = 1;
    classic.header.gameName = "BNet";
    Loaded kept = Load(ReplayBytes(classic));
    ASSERT_TRUE(kept.ok);
    EXPECT_STREQ(GameTypeName(kept.replay.get()), "1v1 or FFA");
}
