/*
 * Runs ParseGameHeader over headers laid out by the fixture writer and compares the player table,
 * strings, diagnostics and the offset where the replay data starts. A GameHeaderPlan describes a
 * header, LayOutGameHeader turns it into bytes and offsets, and Parse holds those bytes in a
 * buffer of exact size while it captures what the parser prints. Roster then flattens the table
 * into one line of text, so that a table row can state the whole expected result. Further tests
 * cut headers at each length, look players up by id, and release the parsed data, which keeps its
 * counts but loses its list, table and strings.
 */
#include "header/GameHeader.h"
#include "header/ClassicGameHeader.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "container/ReplayFile.h"
#include "ReplayWriter.h"
#include "Support.h"

using fixture::Bytes;
using fixture::GameHeaderLayout;
using fixture::GameHeaderPlan;
using fixture::OtherPlayer;
using fixture::Slot;

namespace {

// A parse of data held in a buffer of exactly its size.
struct Parsed {
    // Holds the input, the result and the captured output together, so the file's bytes live as
    // long as the parsed info that is checked against them.
    support::MemoryFile file;
    GameInfo info;
    bool ok = false;
    // The value -1 stays if the parser gives up before the host's record is read; the tests on cut
    // headers rely on that.
    int32_t dataStart = -1;
    support::Output output;

    // The 654321 is the duration that the first test expects to find in the parsed info.
    Parsed(const Bytes& data, uint16_t version) : file(data, version, 654321) {}
};

// Returned by pointer, so the file and the info keep their addresses after the parse.
std::unique_ptr<Parsed> Parse(const Bytes& data, uint16_t version = 4)
{
    auto parsed = std::make_unique<Parsed>(data, version);
    parsed->output = support::Capture(
        [&] { parsed->ok = ParseGameHeader(&parsed->info, parsed->file.get(), &parsed->dataStart); });
    return parsed;
}

// Starts from the fixture's default header, with a host named "Host" of id 1 and two positions, so
// each test states just what differs.
GameHeaderPlan Plan(const std::function<void(GameHeaderPlan&)>& change)
{
    GameHeaderPlan plan;
    change(plan);
    return plan;
}

// Eight zero bytes are the default because a race is read from extra bytes of exactly that length;
// with zeros it comes out as 0.
OtherPlayer Other(uint8_t id, const std::string& name, const Bytes& extra = Bytes(8, 0))
{
    OtherPlayer other;
    other.id = id;
    other.name = name;
    other.extra = extra;
    return other;
}

Slot Human(uint8_t id, uint8_t team, uint8_t colour, uint8_t race)
{
    Slot slot;
    slot.playerId = id;
    slot.team = team;
    slot.colour = colour;
    slot.race = race;
    return slot;
}

// Built as a human slot with player id 0, then marked as a computer. The default difficulty 1 is
// the one the parser names Normal.
Slot Computer(uint8_t team, uint8_t colour, uint8_t race, uint8_t difficulty = 1)
{
    Slot slot = Human(0, team, colour, race);
    slot.computer = 1;
    slot.difficulty = difficulty;
    return slot;
}

// The player table, one position after another: "-" for an empty entry, else
// "id name race/team/colour".
std::string Roster(const GameInfo& info)
{
    std::string text;
    // The test for a null table is needed because playerCount can be set without one, as after a
    // release or for a refused count.
    for (int32_t i = 0; i < info.playerCount && info.players != nullptr; ++i) {
        if (i > 0)
            text += " | ";
        const PlayerRecord* p = info.players[i];
        if (p == nullptr) {
            text += "-";
            continue;
        }
        text += std::to_string(p->id) + " " + p->name + " " + std::to_string(p->race) + "/" +
                std::to_string(p->team) + "/" + std::to_string(p->colour);
    }
    return text;
}

// The list owns exactly the records the table refers to, each at entry id - 1.
void ExpectListMatchesTable(const GameInfo& info)
{
    int32_t nodes = 0;
    for (const PlayerNode* node = info.playerList; node != nullptr; node = node->next) {
        ++nodes;
        // These are ASSERTs because the line that follows them indexes the table with id - 1: an
        // id of 0 or one above playerCount would read outside it.
        ASSERT_NE(node->record, nullptr);
        ASSERT_GE(node->record->id, 1u);
        ASSERT_LE(node->record->id, static_cast<uint32_t>(info.playerCount));
        EXPECT_EQ(info.players[node->record->id - 1], node->record);
    }
    int32_t entries = 0;
    for (int32_t i = 0; i < info.playerCount; ++i)
        entries += info.players[i] != nullptr;
    EXPECT_EQ(nodes, entries);
    EXPECT_EQ(info.playersFound, entries);
}

std::string Letters(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

// Host "Abcde" with 8 extra bytes (16 bytes from offset 5), game name of 10
// characters: the decoder starts at 48, and `consumed` follows from the length
// of the map path. The offsets are worked out by hand.
TEST(ParseGameHeader, FindsTheFieldsBehindTheSettingsString)
{
    struct Row {
        size_t mapPathLength;
        uint8_t throwaway;
        int32_t consumed;
        int32_t countOffset;
        const char* warning;
    };
    // With a path of 30 and a text of 4 characters the second NUL is character 35, so consumed is
    // 35 + 5 mask bytes = 40. Position 41 is a mask position, and one more byte is skipped there:
    // the count is at 48 + 40 + 1 + 1 + 2 = 92. With 29 the walk ends at 39 and nothing is
    // skipped: 48 + 39 + 1 + 2 = 90.
    const Row rows[] = {
        {29, 0x07, 39, 90, ""},
        {30, 0x07, 40, 92, "Warning - throwaway byte after map name is 7, not 01\n"},
        {30, 0x01, 40, 92, ""},
        {30, 0x00, 40, 92, "Warning - throwaway byte after map name is 0, not 01\n"},
        {31, 0x07, 42, 93, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mapPathLength);
        SCOPED_TRACE(row.throwaway);
        GameHeaderPlan plan = Plan([&](GameHeaderPlan& s) {
            s.hostName = "Abcde";
            s.gameName = "0123456789";
            s.mapPath = Letters(row.mapPathLength);
            s.trailingText = "Host";
            s.throwawayByte = row.throwaway;
            // The mask leaves the low byte 0x04, so the count is 4.
            s.playerCount = 0x01020304 & 0x7F;
            s.gameType = 9;
        });
        GameHeaderLayout layout = fixture::LayOutGameHeader(plan);
        // The fixture's own layout is held against the hand-made offsets first, so a failure here
        // points at the writer and not at the parser.
        ASSERT_EQ(layout.encoded, 48);
        ASSERT_EQ(fixture::EncodedConsumed(Bytes(layout.bytes.begin() + 48, layout.bytes.end())),
                  row.consumed);
        ASSERT_EQ(layout.playerCount, row.countOffset);

        auto parsed = Parse(layout.bytes);
        ASSERT_TRUE(parsed->ok) << parsed->output.err;
        EXPECT_EQ(parsed->output.err, row.warning);
        EXPECT_EQ(parsed->info.playerCount, 4);
        EXPECT_EQ(parsed->info.gameType, 9);
        EXPECT_STREQ(parsed->info.mapPath, plan.mapPath.c_str());
        EXPECT_STREQ(parsed->info.trailingText, "Host");
        // playerCount at K + 2, the slot record at K + 14, ten bytes long.
        EXPECT_EQ(parsed->dataStart, row.countOffset - 2 + 14 + 10);
        EXPECT_EQ(parsed->info.version, 4);
        EXPECT_EQ(parsed->info.durationMs, 654321u);
        EXPECT_EQ(Roster(parsed->info), "1 Abcde 0/0/0 | - | - | -");
    }
}

TEST(ParseGameHeader, ASettingsTextPastTheLimitEndsAfter228Bytes)
{
    // 199 characters without a second NUL: the walk examines 228 bytes, and the
    // header goes on one byte behind them.
    for (size_t length : {197, 198, 250}) {
        SCOPED_TRACE(length);
        GameHeaderPlan plan = Plan([&](GameHeaderPlan& s) {
            s.mapPath = Letters(length);
            s.playerCount = 3;
            s.gameType = 32;
        });
        GameHeaderLayout layout = fixture::LayOutGameHeader(plan);
        // 228 bytes are examined, the next one starts at 229, and the count is two bytes further
        // on.
        ASSERT_EQ(layout.playerCount, layout.encoded + 229 + 2);
        auto parsed = Parse(layout.bytes);
        ASSERT_TRUE(parsed->ok) << parsed->output.err;
        EXPECT_EQ(parsed->info.playerCount, 3);
        EXPECT_EQ(parsed->info.gameType, 32);
        EXPECT_EQ(parsed->dataStart, layout.dataStart);
        EXPECT_EQ(parsed->info.mapPath, Letters(length).substr(0, 199));
    }
}

using StartAt = int32_t (*)(const GameHeaderLayout&);
// These name the offset where a parse is expected to stop: behind the whole header, at the first
// record after the host, or where the slot record should be.
int32_t AtEnd(const GameHeaderLayout& layout) { return layout.dataStart; }
int32_t AtRecords(const GameHeaderLayout& layout) { return layout.records; }
int32_t AtSlotRecord(const GameHeaderLayout& layout) { return layout.slotRecord; }

// The constructor lets a row leave out start, version and after, which then mean a header read to
// its end, version 4 and no bytes behind it.
struct RosterRow {
    RosterRow(const char* name, GameHeaderPlan plan, std::string roster, std::string err,
              StartAt start = AtEnd, uint16_t version = 4, Bytes after = {})
        : name(name), plan(std::move(plan)), roster(std::move(roster)), err(std::move(err)),
          start(start), version(version), after(std::move(after))
    {
    }
    const char* name;
    GameHeaderPlan plan;
    std::string roster;
    std::string err;
    StartAt start;
    uint16_t version;
    Bytes after;  // behind the header, where the replay data would begin
};

void CheckRows(const std::vector<RosterRow>& rows)
{
    for (const RosterRow& row : rows) {
        SCOPED_TRACE(row.name);
        GameHeaderPlan plan = row.plan;
        // A width of 0 means the plan left it open, and it is filled in by the parser's rule: 7
        // bytes below version 3, otherwise 8.
        if (plan.slotWidth == 0)
            plan.slotWidth = row.version < 3 ? 7 : 8;
        GameHeaderLayout layout = fixture::LayOutGameHeader(plan);
        Bytes data = layout.bytes;
        data.insert(data.end(), row.after.begin(), row.after.end());

        auto parsed = Parse(data, row.version);
        ASSERT_TRUE(parsed->ok) << parsed->output.err;
        EXPECT_EQ(Roster(parsed->info), row.roster);
        EXPECT_EQ(parsed->output.err, row.err);
        // Diagnostics belong on the error stream, so anything on standard output is a failure.
        EXPECT_EQ(parsed->output.out, "");
        EXPECT_EQ(parsed->dataStart, row.start(layout));
        ExpectListMatchesTable(parsed->info);
    }
}

TEST(ParseGameHeader, PlacesEachRecordAtItsIdOrRefusesIt)
{
    CheckRows({
        {"one position: the slot record right behind the game type",
         Plan([](GameHeaderPlan& s) {
             // With one position the host fills the table and no further player records are looked
             // for.
             s.playerCount = 1;
             s.slots = {Human(1, 0, 3, 2)};
         }),
         "1 Host 2/0/3", ""},
        {"one position: a player record there is not read",
         Plan([](GameHeaderPlan& s) {
             // The parser expects the slot record right away, finds the player record's kind byte
             // instead, and succeeds with the data start left on that byte.
             s.playerCount = 1;
             s.others = {Other(2, "Two")};
         }),
         "1 Host 0/0/0", "", AtRecords},
        {"the slot kind after 2 of 5 records ends the run quietly",
         Plan([](GameHeaderPlan& s) {
             // Six positions leave room for five records besides the host. Meeting the slot record
             // after two of them is normal and prints nothing.
             s.playerCount = 6;
             s.others = {Other(2, "Two"), Other(3, "Three")};
             s.slots = {Human(1, 0, 1, 1), Human(2, 1, 2, 2), Human(3, 1, 3, 4)};
         }),
         "1 Host 1/0/1 | 2 Two 2/1/2 | 3 Three 4/1/3 | - | - | -", ""},
        {"the first of two records with one id keeps the entry",
         Plan([](GameHeaderPlan& s) {
             // The refused record is still read to its end, which is why Third behind it lands in
             // its place. The slot for id 2 goes to First.
             s.playerCount = 4;
             s.others = {Other(2, "First"), Other(2, "Second"), Other(3, "Third")};
             s.slots = {Human(2, 5, 6, 8)};
         }),
         "1 Host 0/0/0 | 2 First 8/5/6 | 3 Third 0/0/0 | -", "Error - player ID 2 already exists!\n"},
        {"a host with id 3 of 4 positions",
         Plan([](GameHeaderPlan& s) {
             // The table is ordered by id and not by order in the file: the host is read first and
             // yet stands third. Slots find their players by id too.
             s.hostId = 3;
             s.playerCount = 4;
             s.others = {Other(1, "One")};
             s.slots = {Human(3, 1, 2, 4), Human(1, 0, 0, 1)};
         }),
         "1 One 1/0/0 | - | 3 Host 4/1/2 | -", ""},
        {"an id above the positions",
         Plan([](GameHeaderPlan& s) { s.others = {Other(5, "Five")}; }),
         "1 Host 0/0/0 | -",
         "Error - player ID 5 is greater then the defined number of positions (2)\n"},
        {"a host id above the positions leaves the host out of the list",
         Plan([](GameHeaderPlan& s) {
             // The parse goes on without the host, and the record with id 1 still gets its entry.
             s.hostId = 3;
             s.others = {Other(1, "One")};
         }),
         "1 One 0/0/0 | -",
         "Error - player ID 3 is greater then the defined number of positions (2)\n"},
        {"id 0 has no position",
         Plan([](GameHeaderPlan& s) {
             s.playerCount = 3;
             s.others = {Other(0, "Zero"), Other(2, "Two")};
         }),
         "1 Host 0/0/0 | 2 Two 0/0/0 | -", "Error - player ID 0 has no position\n"},
        {"a host with id 0",
         Plan([](GameHeaderPlan& s) { s.hostId = 0; }),
         "- | -", "Error - player ID 0 has no position\n"},
        {"no positions: an empty table, and nobody to place or apply a slot to",
         Plan([](GameHeaderPlan& s) {
             // Each of the three lines has its own cause: the host's id 1 exceeds 0 positions, the
             // human slot finds no record with that id, and the computer slot finds no free entry.
             s.playerCount = 0;
             s.slots = {Human(1, 0, 0, 0), Computer(0, 0, 0)};
         }),
         "",
         "Error - player ID 1 is greater then the defined number of positions (0)\n"
         "Error - received record for player id 1 which doesn't exist!\n"
         "Error - found record for computer player but all slots taken!\n"},
        {"a kind byte that fits no record: the slot record is looked for there",
         Plan([](GameHeaderPlan& s) {
             // The number printed is the four bytes at that point, read low byte first: kind 33,
             // id 02, then 'A' 41 and 'B' 42 give 42410233.
             s.playerCount = 3;
             OtherPlayer odd = Other(2, "AB");
             odd.kind = 0x33;
             s.others = {odd};
         }),
         "1 Host 0/0/0 | - | -", "Expected player #2 record, got 42410233\n", AtRecords},
        {"the number in that message counts the host",
         Plan([](GameHeaderPlan& s) {
             // The bytes are kind 20, id 03, the NUL of the empty name and the extra size 08, so
             // the hexadecimal number is 8000320 without its leading zero. The expected start lies
             // one such record, 1 + 3 + 8 + 4 = 16 bytes, ahead of the slot record.
             s.playerCount = 4;
             OtherPlayer odd = Other(3, "");
             odd.kind = 0x20;
             s.others = {Other(2, "Two"), odd};
         }),
         "1 Host 0/0/0 | 2 Two 0/0/0 | - | -", "Expected player #3 record, got 8000320\n",
         [](const GameHeaderLayout& l) { return l.slotRecord - (1 + 3 + 8 + 4); }},
        {"race from exactly 8 extra bytes, else none",
         Plan([](GameHeaderPlan& s) {
             // The host has one extra byte and Nine has nine, and although both contain a 4 their
             // race stays 0. Just the record with eight yields it.
             s.hostExtra = {0x04};
             s.playerCount = 4;
             s.others = {Other(2, "Eight", fixture::ExtraWithRace(0x04)),
                         Other(3, "Nine", {0, 0, 0, 0, 0x04, 0, 0, 0, 0}),
                         Other(4, "None", {})};
         }),
         "1 Host 0/0/0 | 2 Eight 4/0/0 | 3 Nine 0/0/0 | 4 None 0/0/0", ""},
        {"no slot record: true at the byte that is not the slot kind",
         Plan([](GameHeaderPlan& s) {
             // The bytes given as after begin with 0x1F where the slot kind would be. The race 2
             // still comes from the extra bytes, since no slot replaces it.
             s.hostExtra = fixture::ExtraWithRace(0x02);
             s.playerCount = 1;
             s.withSlotRecord = false;
         }),
         "1 Host 2/0/0",
         "",
         AtSlotRecord,
         4,
         {0x1F, 0x02, 0x00}},
    });
}

TEST(ParseGameHeader, AppliesSlots)
{
    // In the last two rows T is the start of the slot record: four bytes, then twelve slots, give
    // 4 + 12 * 8 = 100, or 4 + 12 * 7 = 88. Six more bytes close the record, hence 106 and 94.
    CheckRows({
        {"a slot's race replaces the one of the extra bytes",
         Plan([](GameHeaderPlan& s) {
             // The extra bytes say 4 and the slot says 2; the slot is read later and wins.
             s.hostExtra = fixture::ExtraWithRace(0x04);
             s.playerCount = 1;
             s.slots = {Human(1, 3, 5, 0x02)};
         }),
         "1 Host 2/3/5", ""},
        {"colours above 12 become 13",
         Plan([](GameHeaderPlan& s) {
             // 12 is the highest colour that is kept; 13 stays as it is, and 200 is brought down
             // to 13.
             s.playerCount = 3;
             s.others = {Other(2, "Two"), Other(3, "Three")};
             s.slots = {Human(1, 0, 12, 1), Human(2, 0, 13, 2), Human(3, 0, 200, 4)};
         }),
         "1 Host 1/0/12 | 2 Two 2/0/13 | 3 Three 4/0/13", ""},
        {"computers in 8-byte slots are named by difficulty",
         Plan([](GameHeaderPlan& s) {
             // Difficulties 0, 1 and 2 have names, and any other value, here 5, gives Unknown. The
             // computers fill entries 2 to 5 in slot order because the host already has entry 1.
             s.playerCount = 5;
             s.slots = {Computer(1, 1, 1, 0), Computer(2, 2, 2, 1), Computer(3, 3, 4, 2),
                        Computer(4, 4, 8, 5)};
         }),
         "1 Host 0/0/0 | 2 Computer(Easy) 1/1/1 | 3 Computer(Normal) 2/2/2 | "
         "4 Computer(Insane) 4/3/3 | 5 Computer(Unknown) 8/4/4",
         "", AtEnd, 3},
        {"7-byte slots before version 3, and a plain computer name",
         Plan([](GameHeaderPlan& s) {
             // The rows for 7-byte slots expect the name without a difficulty, whatever the plan's
             // value.
             s.playerCount = 3;
             s.slots = {Human(1, 0, 1, 2), Computer(1, 2, 4, 0), Computer(1, 3, 8, 0)};
         }),
         "1 Host 2/0/1 | 2 Computer 4/1/2 | 3 Computer 8/1/3", "", AtEnd, 2},
        {"a computer takes the lowest free entry, whatever its slot's id byte",
         Plan([](GameHeaderPlan& s) {
             // Ids 2 and 4 are taken, so the computer gets entry 1, though its slot carries id 4.
             // Were that byte used, it would overwrite the player Four.
             s.hostId = 2;
             s.playerCount = 4;
             s.others = {Other(4, "Four")};
             Slot computer = Computer(1, 5, 8);
             computer.playerId = 4;
             s.slots = {Human(2, 0, 0, 1), computer, Human(4, 1, 1, 2)};
         }),
         "1 Computer(Normal) 8/1/5 | 2 Host 1/0/0 | - | 4 Four 2/1/1", ""},
        {"a computer when all entries are taken ends the slot pass",
         Plan([](GameHeaderPlan& s) {
             // The slot for id 1 comes after the computer and is never applied, so the host keeps
             // 0/0/0.
             s.others = {Other(2, "Two")};
             s.slots = {Human(2, 3, 3, 1), Computer(1, 1, 1), Human(1, 7, 7, 7)};
         }),
         "1 Host 0/0/0 | 2 Two 1/3/3", "Error - found record for computer player but all slots taken!\n"},
        {"a slot for an id without a record changes nothing",
         Plan([](GameHeaderPlan& s) {
             // Unlike a computer without a free entry, an unknown id is just reported: the slots
             // for 3 and 9 are passed over and the one for id 1 still counts.
             s.playerCount = 3;
             s.slots = {Human(3, 1, 1, 1), Human(9, 1, 1, 1), Human(1, 2, 2, 2)};
         }),
         "1 Host 2/2/2 | - | -",
         "Error - received record for player id 3 which doesn't exist!\n"
         "Error - received record for player id 9 which doesn't exist!\n"},
        {"12 slots of 8 bytes end at T + 100",
         Plan([](GameHeaderPlan& s) { s.slots.resize(12); }),
         "1 Host 0/0/0 | -", "", [](const GameHeaderLayout& l) { return l.slotRecord + 106; }, 3},
        {"12 slots of 7 bytes end at T + 88",
         Plan([](GameHeaderPlan& s) { s.slots.resize(12); }),
         "1 Host 0/0/0 | -", "", [](const GameHeaderLayout& l) { return l.slotRecord + 94; }, 2},
    });
}

TEST(ParseGameHeader, CutsTheMapNameFromThePath)
{
    struct Row {
        std::string mapPath;
        std::string cutPath;
        std::string mapName;
    };
    // The cut is made at the last dot, and just when it lies behind the last backslash: "v1.5" is
    // a folder and keeps its dot, and "a.b.w3x" loses only ".w3x". A path that ends in a backslash
    // has an empty map name.
    const Row rows[] = {
        {"Maps\\FrozenThrone\\(2)EchoIsles.w3x", "Maps\\FrozenThrone\\(2)EchoIsles", "(2)EchoIsles"},
        {"EchoIsles.w3m", "EchoIsles", "EchoIsles"},
        {"Maps\\v1.5\\Lost Temple", "Maps\\v1.5\\Lost Temple", "Lost Temple"},
        {"Maps\\Download\\", "Maps\\Download\\", ""},
        {"Maps\\a.b.w3x", "Maps\\a.b", "a.b"},
        {".w3x", "", ""},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mapPath);
        auto parsed = Parse(fixture::GameHeaderBytes(Plan([&](GameHeaderPlan& s) {
            s.mapPath = row.mapPath;
            s.trailingText = "Trailing.Text";
        })));
        ASSERT_TRUE(parsed->ok);
        EXPECT_STREQ(parsed->info.mapPath, row.cutPath.c_str());
        EXPECT_STREQ(parsed->info.mapName, row.mapName.c_str());
        // Equal end addresses show that mapName points into mapPath's own buffer, so it needs no
        // release of its own and ends with mapPath.
        EXPECT_EQ(parsed->info.mapName + strlen(parsed->info.mapName),
                  parsed->info.mapPath + strlen(parsed->info.mapPath));
        // The dot here must survive: the cut concerns the path alone.
        EXPECT_STREQ(parsed->info.trailingText, "Trailing.Text");
    }
}

TEST(ParseGameHeader, RefusesNoDataAndANegativePlayerCount)
{
    GameInfo info;
    int32_t dataStart = -1;
    support::Output output = support::Capture([&] {
        EXPECT_FALSE(ParseGameHeader(&info, nullptr, &dataStart));
        ReplayFile noData;
        noData = ReplayFile();
        // The sizes claim 100 bytes while the data pointer is null, so a check of the sizes alone
        // would not be enough.
        noData.header.dataSize = 100;
        noData.dataLength = 100;
        EXPECT_FALSE(ParseGameHeader(&info, &noData, &dataStart));
    });
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(dataStart, -1);

    // INT32_MIN is included because negating it overflows. A refused count prints nothing and
    // leaves the table unmade.
    for (int32_t count : {-1, INT32_MIN}) {
        SCOPED_TRACE(count);
        auto parsed = Parse(fixture::GameHeaderBytes(Plan([&](GameHeaderPlan& s) { s.playerCount = count; })));
        EXPECT_FALSE(parsed->ok);
        EXPECT_EQ(parsed->output.err, "");
        EXPECT_EQ(parsed->info.players, nullptr);
        EXPECT_EQ(FindPlayer(&parsed->info, 1), nullptr);
        // What was made stays for the release: the host and the strings.
        ASSERT_NE(parsed->info.playerList, nullptr);
        EXPECT_STREQ(parsed->info.playerList->record->name, "Host");
        EXPECT_NE(parsed->info.mapPath, nullptr);
        // A failed parse leaves memory behind, so a caller has to release the info after a failure
        // as well as after a success.
        ReleaseGameInfo(&parsed->info);
        EXPECT_EQ(parsed->info.playerList, nullptr);
        EXPECT_EQ(parsed->info.mapPath, nullptr);
        EXPECT_EQ(parsed->info.mapName, nullptr);  // it pointed into mapPath
        EXPECT_EQ(parsed->info.trailingText, nullptr);
    }
}

struct SweepRow {
    const char* name;
    GameHeaderPlan plan;
    uint16_t version;
    // One past the last byte that the walk reads.
    int32_t (*readEnd)(const GameHeaderLayout&);
    Bytes after;
};

// Every prefix of a header is parsed from a buffer of exactly its length: the
// parse fails until the last byte it reads is there and succeeds from then on,
// and it never reads past the buffer (the sanitizer build watches). Until the
// failure its diagnostics are those of the whole header.
TEST(ParseGameHeader, AHeaderCutAnywhereFailsWithoutReadingPastTheData)
{
    // The first two rows subtract 6 because the last six bytes of the slot record are skipped
    // unread. In the row with an empty slot the reading ends after 4 bytes of record head, one
    // whole slot of 8 and the first 4 bytes of the next.
    const SweepRow rows[] = {
        {"players, a mask byte, a computer last",
         Plan([](GameHeaderPlan& s) {
             s.hostExtra = fixture::ExtraWithRace(1);
             s.mapPath = Letters(30);  // consumed 40: a mask byte follows
             s.throwawayByte = 0x05;
             s.playerCount = 5;
             // The second record with id 3 is there for its error message, which a header cut
             // behind it must already have printed.
             s.others = {Other(2, "Second", fixture::ExtraWithRace(2)), Other(3, "Third", {1, 2, 3}),
                         Other(3, "Again")};
             s.slots = {Human(1, 0, 1, 1), Human(9, 0, 0, 0), Human(2, 1, 2, 2), Computer(1, 3, 4, 2)};
         }),
         3,
         [](const GameHeaderLayout& l) { return l.dataStart - 6; },
         {}},
        {"7-byte slots, a player's slot last",
         Plan([](GameHeaderPlan& s) {
             s.slotWidth = 7;
             s.playerCount = 3;
             s.others = {Other(2, "Two")};
             s.slots = {Computer(0, 0, 0), Human(2, 1, 14, 4)};
         }),
         2,
         [](const GameHeaderLayout& l) { return l.dataStart - 6; },
         {}},
        {"an empty slot last: its team, colour and race are not read",
         Plan([](GameHeaderPlan& s) { s.slots = {Human(1, 1, 1, 1), Slot()}; }),
         4,
         [](const GameHeaderLayout& l) { return l.slotRecord + 4 + 8 + 4; },
         {}},
        {"a kind byte that fits no record: four bytes read there",
         Plan([](GameHeaderPlan& s) {
             OtherPlayer odd = Other(2, "Odd");
             odd.kind = 0x42;
             s.others = {odd};
         }),
         4,
         [](const GameHeaderLayout& l) { return l.records + 4; },
         {}},
        {"no slot record: the byte where it would be is read",
         Plan([](GameHeaderPlan& s) {
             s.playerCount = 1;
             s.withSlotRecord = false;
         }),
         4,
         [](const GameHeaderLayout& l) { return l.slotRecord + 1; },
         {0x1F, 0x04, 0x00}},
    };
    for (const SweepRow& row : rows) {
        SCOPED_TRACE(row.name);
        GameHeaderLayout layout = fixture::LayOutGameHeader(row.plan);
        Bytes data = layout.bytes;
        data.insert(data.end(), row.after.begin(), row.after.end());
        const int32_t readEnd = row.readEnd(layout);
        // The host's extra bytes are skipped, except the race byte of eight.
        const size_t extra = row.plan.hostExtra.size();
        // The host's record ends where the game name begins. The race is the fifth of eight extra
        // bytes, so reading stops 5 bytes into them; with any other length it stops where they
        // begin.
        const size_t hostReadEnd = static_cast<size_t>(layout.gameName) - extra + (extra == 8 ? 5 : 0);
        ASSERT_LE(static_cast<size_t>(readEnd), data.size());

        // The uncut parse is the reference for the roster, the diagnostics and the data start of
        // each shorter one.
        auto whole = Parse(data, row.version);
        ASSERT_TRUE(whole->ok) << whole->output.err;
        const std::string roster = Roster(whole->info);

        // The bound is inclusive, so the last round parses the complete data, and the first one an
        // empty buffer.
        for (size_t cut = 0; cut <= data.size(); ++cut) {
            SCOPED_TRACE(cut);
            auto parsed = Parse(Bytes(data.begin(), data.begin() + static_cast<long>(cut)), row.version);
            ASSERT_EQ(parsed->ok, cut >= static_cast<size_t>(readEnd));
            // Compares just as many characters as the cut parse printed: its output has to be a
            // beginning of the full output, neither another message nor one out of order.
            EXPECT_EQ(whole->output.err.compare(0, parsed->output.err.size(), parsed->output.err), 0)
                << parsed->output.err;
            // Untouched until the host's record has been read.
            EXPECT_EQ(parsed->dataStart == -1, cut < hostReadEnd);
            if (parsed->ok) {
                EXPECT_EQ(parsed->dataStart, whole->dataStart);
                EXPECT_EQ(Roster(parsed->info), roster);
                EXPECT_EQ(parsed->output.err, whole->output.err);
            }
        }
    }
}

// Names must end inside the data; a name that runs to the end fails the parse.
TEST(ParseGameHeader, NamesMustEndInsideTheData)
{
    // Four bytes, the kind 0, the id 1 and a name without its NUL. The host is not entered in the
    // list, and dataStart keeps its -1.
    Bytes hostOnly = {0, 0, 0, 0, 0, 1, 'H', 'o', 's', 't'};
    auto parsed = Parse(hostOnly);
    EXPECT_FALSE(parsed->ok);
    EXPECT_EQ(parsed->dataStart, -1);
    EXPECT_EQ(parsed->info.playerList, nullptr);

    GameHeaderLayout layout = fixture::LayOutGameHeader(GameHeaderPlan());
    // Cuts inside the game name. The host's record is complete by then, so dataStart has moved to
    // the byte behind it although the parse fails.
    parsed = Parse(Bytes(layout.bytes.begin(), layout.bytes.begin() + layout.gameName + 4));
    EXPECT_FALSE(parsed->ok);
    EXPECT_EQ(parsed->dataStart, layout.gameName);
    ASSERT_NE(parsed->info.playerList, nullptr);  // the host stays for the release
}

TEST(FindPlayer, LooksUpTheTableEntryOfTheId)
{
    auto parsed = Parse(fixture::GameHeaderBytes(Plan([](GameHeaderPlan& s) {
        s.hostId = 3;
        s.playerCount = 4;
        s.others = {Other(1, "One")};
    })));
    ASSERT_TRUE(parsed->ok);
    GameInfo& info = parsed->info;
    ASSERT_NE(FindPlayer(&info, 1), nullptr);
    EXPECT_STREQ(FindPlayer(&info, 1)->name, "One");
    ASSERT_NE(FindPlayer(&info, 3), nullptr);
    EXPECT_STREQ(FindPlayer(&info, 3)->name, "Host");
    // Ids 2 and 4 lie within the table but their entries are empty; 0, 5, 255 and 0xFFFFFFFF lie
    // outside it. Both kinds give null.
    for (uint32_t id : {0u, 2u, 4u, 5u, 255u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(FindPlayer(&info, id), nullptr);
    }

    ReleaseGameInfo(&info);
    // The count outlives the table, so the lookup cannot go by playerCount alone: id 1 is still
    // within the count of 4 when there is nothing left to index.
    EXPECT_EQ(info.playerCount, 4);  // the counts stay
    EXPECT_EQ(FindPlayer(&info, 1), nullptr);
    EXPECT_EQ(FindPlayer(&info, 3), nullptr);
    ReleaseGameInfo(&info);  // twice is harmless

    GameInfo empty;
    EXPECT_EQ(FindPlayer(&empty, 1), nullptr);
}

TEST(GameTypeName, NamesTheKnownTypes)
{
    // The values 0, 2, 33 and 255 sit beside the known ones or at the ends of the byte's range, so
    // a comparison by range instead of by exact value would show.
    const std::pair<uint8_t, const char*> rows[] = {
        {1, "1v1 or FFA"},
        {9, "custom"},
        {13, "single-player"},
        {32, "team"},
        {0, "unknown"},
        {2, "unknown"},
        {33, "unknown"},
        {255, "unknown"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        GameInfo info;
        // The name depends on this field alone, so no header needs to be parsed.
        info.gameType = row.first;
        EXPECT_STREQ(GameTypeName(&info), row.second);
    }
}

// A list far longer than any header holds is released without recursing.
TEST(ReleaseGameInfo, ReleasesALongListIteratively)
{
    GameInfo info;
    // One call per node would need a million stack frames, enough to overflow a usual stack. Each
    // node goes in at the head, which keeps the building linear, and the release takes over both
    // the nodes and their records.
    for (int i = 0; i < 1000000; ++i) {
        PlayerNode* node = new PlayerNode();
        node->record = new PlayerRecord();
        node->next = info.playerList;
        info.playerList = node;
    }
    ReleaseGameInfo(&info);
    EXPECT_EQ(info.playerList, nullptr);
}

}  // namespace
