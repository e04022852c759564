// The display texts shared by the dialog and the command line: race, game time,
// title, and the cells of the actions list with their copy rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "header/GameHeader.h"
#include "Replay.h"
#include "ReplayWriter.h"
#include "TextRules.h"
#include "base/Text.h"

using namespace fixture;

// The time is cut to whole seconds first and then split: 3723999 ms is 3723 s, which is 1 h, 2 min
// and 3 s. The hours have at least two digits and no upper limit, so they do not roll over into
// days: 4294967295 ms is 4294967 s, that is 1193 h with 167 s left, or 02:47.
TEST(TextRulesTest, FormatGameTime)
{
    struct Row {
        uint32_t ms;
        const char* text;
    } rows[] = {
        {0, "00:00:00"},
        {999, "00:00:00"},
        {3723999, "01:02:03"},  // the milliseconds are dropped
        {359999999, "99:59:59"},
        {360000000, "100:00:00"},
        {4294967295u, "1193:02:47"},  // the largest time: four digits of hours
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ms);
        // The buffer has just the size the header offers to callers, so the ten characters of the
        // largest time and their terminator must fit in it.
        char text[kGameTimeTextSize];
        FormatGameTime(row.ms, text);
        EXPECT_STREQ(text, row.text);
    }
}

TEST(TextRulesTest, RaceText)
{
    // The team decides first: 12 gives Observer whatever the race. After that the race must equal
    // 1, 2, 4 or 8 exactly. 0x41 has the bit of Human set and still reads Random, and so does 0.
    // Team 13 is an ordinary team here.
    struct Row {
        uint32_t team;
        uint32_t race;
        const char* text;
    } rows[] = {
        {12, 1, "Observer"},  // the race is not looked at
        {12, 0x20, "Observer"},
        {0, 1, "Human"},
        {0, 2, "Orc"},
        {0, 4, "Night Elf"},
        {11, 8, "Undead"},
        {0, 0x20, "Random"},
        {0, 0x41, "Random"},  // several flags: no bit tests
        {0, 0, "Random"},
        {13, 2, "Orc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.team) + "/" + std::to_string(row.race));
        // Fields not set below keep their initial values. The rows with 0x20 expect a bare
        // "Random", so a fresh record must stand for a player without a played race.
        PlayerRecord player = {};
        player.team = row.team;
        player.race = row.race;
        EXPECT_STREQ(RaceText(&player), row.text);
    }
}

// The played race that the load told stands beside a Random pick only.
TEST(TextRulesTest, RaceTextWithThePlayedRace)
{
    // The two functions look at different fields. RaceText starts from the team and the pick and
    // adds the played race in brackets only to Random; PlayedRaceText goes by the played race
    // alone. So pick 1 with played 2 gives "Human" from one and "Orc" from the other. A played
    // value of 3 is no single race and counts as none.
    struct Row {
        uint32_t team;
        uint32_t race;
        uint32_t played;
        const char* text;
        const char* playedText;  // PlayedRaceText; null: none
    } rows[] = {
        {0, 0x20, 1, "Random (Human)", "Human"},
        {0, 0x20, 2, "Random (Orc)", "Orc"},
        {0, 0x20, 4, "Random (Night Elf)", "Night Elf"},
        {0, 0x20, 8, "Random (Undead)", "Undead"},
        {0, 0x20, 0, "Random", nullptr},
        {0, 0x20, 3, "Random", nullptr},  // no one race
        {0, 1, 2, "Human", "Orc"},        // a pick stays
        {12, 0x20, 2, "Observer", "Orc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.race) + "/" + std::to_string(row.played));
        PlayerRecord player = {};
        player.team = row.team;
        player.race = row.race;
        player.playedRace = row.played;
        EXPECT_STREQ(RaceText(&player), row.text);
        const char* played = PlayedRaceText(&player);
        // A null pointer is turned into "(none)" before a std::string is made, because a
        // std::string cannot be built from null. A mismatch then prints both sides as text.
        EXPECT_EQ(played != nullptr ? std::string(played) : "(none)",
                  row.playedText != nullptr ? std::string(row.playedText) : "(none)");
    }
}

TEST(TextRulesTest, TitleOfFileNameAndGameType)
{
    char title[64];
    snprintf(title, sizeof title, kTitleFormat, FileNamePart("D:\\Replays\\Last.w3g", "\\"), "custom");
    EXPECT_STREQ(title, "Last.w3g (custom)");

    // The name begins after the last character that is in the separator set. In "a\b/c.w3g" with
    // both separators, that is the slash. Without a separator the whole path is the name, and a
    // path that ends in one has an empty name.
    struct Row {
        const char* path;
        const char* separators;
        const char* name;
    } rows[] = {
        {"Last.w3g", "\\", "Last.w3g"},
        {"D:\\Replays\\", "\\", ""},
        {"/home/me/Replays\\Last.w3g", "\\", "Last.w3g"},
        {"C:/Replays/Last.w3g", "\\", "C:/Replays/Last.w3g"},  // the dialog knows only '\'
        {"/home/me/Last.w3g", "/\\", "Last.w3g"},
        {"a\\b/c.w3g", "/\\", "c.w3g"},
        {"", "/\\", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_STREQ(FileNamePart(row.path, row.separators), row.name);
    }
}

namespace {

// Longer than the 260-character cells read below, so the cut is seen in the player column too.
const std::string kLongName(300, 'N');

// Row 0: Host attacks at 250 ms; row 1: an id without a player; row 2: the long-named
// player assigns 13 large objects to a group at 01:02:03.
std::string CellsReplay()
{
    ReplayPlan plan;
    plan.header.playerCount = 2;
    OtherPlayer second;
    second.id = 2;
    second.name = kLongName;
    plan.header.others = {second};
    plan.header.slots = {{1, 0, 0, 0, 1, 0}, {2, 0, 1, 1, 2, 0}};

    DataWriter data;
    // Both blocks lie in one time slot and so share the time 250 ms, which the time column shows
    // as 00:00:00. The first byte of a block is the action's id; the bytes after it are what the
    // parameter column prints in hex. Player 9 is in no slot.
    data.TimeSlot(250, {CommandBlock(1, {0x12, 0x40, 0x0F, 0x00, 0x00, 0x00}),
                        CommandBlock(9, {0x67, 0x01})});
    for (int i = 0; i < 56; ++i)
        data.TimeSlot(65535, {});
    ByteWriter assign;
    // The group is stored from 0 and shown from 1, so this one reads "1 " in the parameter column.
    // The count of objects follows in 16 bits.
    assign.U8(0x17).U8(0).U16(13);
    for (int i = 0; i < 13; ++i)
        assign.U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    // Time advances only by the slots' increments, and 65535 is the largest used. 250 + 56 * 65535
    // = 3670210, so this last slot adds 53789 ms to arrive at 3723999, or 01:02:03.
    data.TimeSlot(3723999 - 250 - 56 * 65535, {CommandBlock(2, assign.Get())});
    data.End();
    plan.data = data.Get();
    return WriteTempFile(ReplayBytes(plan));
}

std::string Cell(const Replay& replay, int row, int column, int capacity = 1024)
{
    // The filler makes a missing terminator visible: when no NUL is found, substr returns the
    // whole buffer, and the 0x7F characters fail the comparison. At least one character is kept so
    // that &buffer[0] can be formed for a capacity of 0 or less.
    std::string buffer(static_cast<size_t>(capacity > 0 ? capacity : 1), '\x7F');
    ActionCellText(&replay, row, column, &buffer[0], capacity);
    return buffer.substr(0, buffer.find('\0'));
}

}  // namespace

TEST(TextRulesTest, ActionCellTextColumns)
{
    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, CellsReplay().c_str()));
    ASSERT_EQ(replay.actions.count, 3);

    std::string objects;
    for (int i = 0; i < 13; ++i)
        objects += "(4294967295,4294967295) ";
    struct Row {
        int row;
        const char* time;
        std::string player;
        const char* action;
        std::string parameters;
    } rows[] = {
        {0, "00:00:00", "Host", "Attack", "40 0F 00 00 00 "},
        {1, "00:00:00", "", "Minimap Signal", "01 "},  // no such player
        {2, "01:02:03", kLongName, "HotKey Assign", "1 " + objects},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(Cell(replay, row.row, 0), row.time);
        EXPECT_EQ(Cell(replay, row.row, 1), row.player);
        EXPECT_EQ(Cell(replay, row.row, 2), row.action);
        EXPECT_EQ(Cell(replay, row.row, 3), row.parameters);
    }
}

TEST(TextRulesTest, ActionCellTextCopyRule)
{
    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, CellsReplay().c_str()));
    EntryText text;
    std::string parameters = ActionCellFullText(&replay, 2, 3, &text);
    // "1 " takes 2 characters and each of the 13 objects takes 24 with its trailing space: 2 + 13
    // * 24 = 314.
    ASSERT_EQ(parameters.size(), 314u);

    // Cut to capacity - 1 characters.
    EXPECT_EQ(Cell(replay, 2, 3, 260), parameters.substr(0, 259));
    EXPECT_EQ(Cell(replay, 2, 1, 260), kLongName.substr(0, 259));
    // 315 is the exact fit, 314 characters and the terminator. With one less, the last character,
    // a space, is lost.
    EXPECT_EQ(Cell(replay, 2, 3, 315), parameters);
    EXPECT_EQ(Cell(replay, 2, 3, 314), parameters.substr(0, 313));
    // Capacity 1 has room for the terminator alone, so the cell is written but empty.
    EXPECT_EQ(Cell(replay, 0, 2, 1), "");
    EXPECT_EQ(Cell(replay, 0, 0, 3), "00");

    // Nothing written: no room, or no such column.
    struct Untouched {
        const char* name;
        int row;
        int column;
        int capacity;
    } untouched[] = {
        {"capacity 0", 0, 0, 0},
        {"negative capacity", 0, 3, -5},
        {"column 4", 0, 4, 16},
        {"column -1", 0, -1, 16},
    };
    for (const Untouched& c : untouched) {
        SCOPED_TRACE(c.name);
        char buffer[16];
        memset(buffer, 'x', sizeof buffer);
        ActionCellText(&replay, c.row, c.column, buffer, c.capacity);
        // The full 16 bytes are compared, so even a lone terminator at the front would be noticed.
        EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(16, 'x'));
    }

    // Rows without an entry are blank in every column.
    for (int row : {3, 1000, -1}) {
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(std::to_string(row) + "/" + std::to_string(column));
            // Blank differs from untouched: a terminator must have been written, or Cell would
            // return its filler. Row 3 is the first one past the end.
            EXPECT_EQ(Cell(replay, row, column), "");
        }
    }
}

TEST(TextRulesTest, ActionCellTextOfAnEmptyReplay)
{
    Replay replay;
    // A Replay that was never loaded has no entries, so row 0 is already past the end and gives a
    // terminated empty text.
    EXPECT_EQ(Cell(replay, 0, 0), "");
    EXPECT_EQ(Cell(replay, 0, 3), "");
}

namespace {

// One entry of a player whose name is `name` (its bytes as stored).
std::string OneNameReplay(const std::string& name)
{
    ReplayPlan plan;
    plan.header.hostName = name;
    plan.header.playerCount = 1;
    plan.header.slots = {{1, 0, 0, 0, 1, 0}};
    DataWriter data;
    // One action is needed so that there is a row 0, whose column 1 shows the name.
    data.TimeSlot(250, {CommandBlock(1, {0x01})});
    data.End();
    plan.data = data.Get();
    return WriteTempFile(ReplayBytes(plan));
}

std::u16string WideCell(const Replay& replay, int row, int column, int capacity, int* written = nullptr)
{
    // Filled like the buffer in Cell, so a missing terminator shows up in the result.
    std::u16string buffer(static_cast<size_t>(capacity > 0 ? capacity : 1), u'\x7F');
    int n = ActionCellTextUtf16(&replay, row, column, &buffer[0], capacity);
    if (written != nullptr)
        *written = n;
    return buffer.substr(0, buffer.find(u'\0'));
}

}  // namespace

// The dialog's wide cells: the game's bytes by the one text rule, cut by UTF-16
// units but never inside a character.
TEST(TextRulesTest, ActionCellTextUtf16ReadsTheRuleAndCutsWholeCharacters)
{
    // The capacity counts UTF-16 units with the terminator. U+1F600 takes two, so "a" with it
    // needs 4; at 3 there would be room for half the pair only, and it is left out whole. Bytes
    // that are not valid UTF-8 as a whole are read as Windows-1252: the unfinished E5 B0 becomes
    // two characters, and 0x81 becomes U+0081.
    struct Row {
        const char* name;
        std::string bytes;
        int capacity;
        std::u16string text;
    } rows[] = {
        {"Cyrillic", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", 260, u"\u0418\u0432\u0430\u043D"},
        {"Chinese", "\xE5\xB0\x8F\xE7\x8C\xAB#3102", 260, u"\u5C0F\u732B#3102"},
        {"Windows-1252 bytes", "M\xFCller\x80\x81", 260, u"M\u00FCller\u20AC\u0081"},
        {"a character cut by the game", "ab\xE5\xB0", 260, u"ab\u00E5\u00B0"},
        {"cut to capacity - 1 units", "\xD0\x98\xD0\xB2\xD0\xB0", 3, u"\u0418\u0432"},
        {"a pair fits whole", "a\xF0\x9F\x98\x80", 4, u"a\U0001F600"},
        {"no half of a pair", "a\xF0\x9F\x98\x80", 3, u"a"},
        {"capacity 1: the terminator", "abc", 1, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Replay replay;
        ASSERT_TRUE(LoadReplay(&replay, OneNameReplay(row.bytes).c_str()));
        int written = 0;
        EXPECT_EQ(WideCell(replay, 0, 1, row.capacity, &written), row.text);
        // The return value counts units without the terminator: 3 for "a" and a pair, 0 for an
        // empty cell.
        EXPECT_EQ(written, static_cast<int>(row.text.size()));
    }

    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, OneNameReplay("Host").c_str()));
    EXPECT_EQ(WideCell(replay, 0, 0, 16), u"00:00:00");
    EXPECT_EQ(WideCell(replay, 5, 1, 16), u"") << "a row without an entry is blank";
    std::u16string untouched = u"xxxx";
    // Here -1 tells "nothing written" apart from 0, an empty cell.
    EXPECT_EQ(ActionCellTextUtf16(&replay, 0, 4, &untouched[0], 4), -1) << "no such column";
    EXPECT_EQ(ActionCellTextUtf16(&replay, 0, 1, &untouched[0], 0), -1) << "no room";
    EXPECT_EQ(untouched, u"xxxx");
}
