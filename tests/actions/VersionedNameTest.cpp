// The Action and Parameters texts of entries read in another version's layout:
// the fields of the changed layouts at their offsets in each version, names by
// meaning under each numbering, the texts of the newly named actions, and records
// cut short (the sanitizer build sees any read past them).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "actions/ActionTable.h"
#include "blocks/ActionList.h"
#include "names/ActionNames.h"
#include "Readings.h"
#include "base/Text.h"
#include "blocks/BlockTables.h"
#include "names/EntryTexts.h"
#include "names/ParamFormatters.h"
#include "HeapBytes.h"
#include "ReplayWriter.h"
#include "VersionWriter.h"

using fixture::Bytes;
using fixture::ByteWriter;
using fixture::CommandBlock;
using fixture::VersionedDataWriter;
using S = ActionSet;

namespace {

const S kAllSets[] = {S::Early, S::Patch107, S::Patch113, S::Patch114b, S::Reforged, S::Renumbered};

const char* SetName(S set)
{
    switch (set) {
    case S::Classic: return "classic";
    case S::Early: return "1.00-1.02";
    case S::Patch107: return "1.07-1.12";
    case S::Patch113: return "1.13-1.14";
    case S::Patch114b: return "1.14b-1.31";
    case S::Reforged: return "Reforged";
    case S::Renumbered: return "2.0.2";
    }
    return "?";
}

// Short names for the fixture writer's actions of every range.
uint32_t Code(const char (&text)[5]) { return fixture::OrderCode(text); }

uint32_t BuiltIn(uint16_t number) { return fixture::BuiltInOrder(number); }

// The fixture writer's range letter of an action set.
char Letter(S set)
{
    return "?ACDEFG"[static_cast<int>(set)];
}

Bytes Ability(S set, uint8_t id, uint16_t flags, uint32_t order)
{
    return fixture::AbilityAction(Letter(set), id, flags, order);
}

Bytes CommandCard(uint8_t id, uint32_t ability, uint32_t order)
{
    return fixture::CommandCardSource(id, ability, order);
}

Bytes Select() { return ByteWriter().U8(0x16).U8(1).U16(1).U32(0x32FE).U32(0x32FE).Get(); }

// An action of this id with these bytes behind it.
Bytes With(uint8_t id, const Bytes& tail) { return ByteWriter().U8(id).Raw(tail).Get(); }

FormatRange RangeOf(S set)
{
    switch (set) {
    case S::Early: return FormatRange::Early;
    case S::Patch107: return FormatRange::Patch107;
    case S::Patch113: return FormatRange::Patch113;
    case S::Patch114b: return FormatRange::Patch114b;
    default: return FormatRange::Reforged;
    }
}

struct Shown {
    std::string name;
    std::string parameters;
};

// The texts of the first entry of a time slot holding a command block with this
// action and a selection behind it, scanned as the version's data.
Shown ShownFor(S set, const Bytes& action)
{
    uint8_t slot = set == S::Early ? 0x1E : 0x1F;
    HeapBytes heap(VersionedDataWriter().TimeSlot(slot, 100, {CommandBlock(1, action), CommandBlock(1, Select())}).Get());
    ActionList list;
    EXPECT_TRUE(list.Scan(heap.data.get(), heap.length, *ReadingOf(RangeOf(set)).blocks, set, nullptr));
    if (list.count != 2) {
        ADD_FAILURE() << "listed " << list.count;
        return {};
    }
    EntryText name, parameters;
    return {ActionName(&list.entries[0], &name), FormatParameters(&list.entries[0], &parameters)};
}

class VersionedNameTest : public ::testing::Test {
protected:
    void SetUp() override { InitNameTables(); }

    EntryText text;
};

struct Case {
    const char* name;
    S set;
    Bytes action;
    const char* shownName;
    const char* parameters;
};

void Check(const Case& c)
{
    SCOPED_TRACE(std::string(c.name) + " (" + SetName(c.set) + ")");
    // The fixture's own layout: the action is exactly one action of its version.
    EXPECT_EQ(ActionLength(c.set, c.action.data(), static_cast<int32_t>(c.action.size())),
              static_cast<int32_t>(c.action.size()));
    Shown shown = ShownFor(c.set, c.action);
    if (getenv("VESMARK_DUMP_CASES") != nullptr)
        printf("CASE\t%s\t%s\t%s\t%s\n", c.name, SetName(c.set), shown.name.c_str(), shown.parameters.c_str());
    EXPECT_EQ(shown.name, c.shownName);
    EXPECT_EQ(shown.parameters, c.parameters);
}

}  // namespace

// The ability actions move their fields: a flag word from 1.13, two more dwords
// from 1.07. Each version's bytes give the classic names and texts of the order.
TEST_F(VersionedNameTest, AbilityActionsAtEachVersionsOffsets)
{
    const std::string xy = "(-3936, 3424)";  // the target's floats, rounded
    const std::string halt = "Altar of Kings (halt) at " + xy;
    std::vector<Case> cases;
    for (S set : kAllSets) {
        cases.push_back({"hold position", set, Ability(set, 0x10, 0x40, BuiltIn(0x19)), "Hold Position", ""});
        cases.push_back({"train by a code", set, Ability(set, 0x10, 0x42, Code("hpea")), "Train", "Peasant (hpea)"});
        cases.push_back({"build", set, Ability(set, 0x11, 0x04, Code("halt")), "Build", halt.c_str()});
        cases.push_back({"patrol", set, Ability(set, 0x11, 0x44, BuiltIn(0x16)), "Patrol", xy.c_str()});
    }
    for (const Case& c : cases)
        Check(c);

    const Case more[] = {
        // Flags that the classic rule does not take for a code: the order id tells.
        {"research with flags 0x46", S::Patch114b, Ability(S::Patch114b, 0x10, 0x46, Code("Rhme")), "Research", "Iron Forged Swords (Rhme)"},
        {"learn", S::Reforged, Ability(S::Reforged, 0x10, 0x42, Code("AHbz")), "Learn", "Blizzard (AHbz)"},
        {"summon", S::Patch107, Ability(S::Patch107, 0x10, 0x40, Code("Obla")), "Summon", "Blademaster (Obla)"},
        {"another first character", S::Patch114b, Ability(S::Patch114b, 0x10, 0x42, Code("Ekee")), "Summon", "Keeper of the Grove (Ekee)"},
        // Orders from 0x100 on are not named by their low byte; nor are built-in
        // orders by the slots of the four-character names.
        {"order 0x131", S::Patch114b, Ability(S::Patch114b, 0x10, 0x60, BuiltIn(0x131)), "Order", "order 0xD0131 (852273)"},
        {"order 0xFE", S::Reforged, Ability(S::Reforged, 0x10, 0x00, BuiltIn(0xFE)), "Death Coil", ""},
        {"order without a name", S::Patch114b, Ability(S::Patch114b, 0x10, 0x02, BuiltIn(0xD1)), "Immolation", ""},
        {"attack", S::Reforged, Ability(S::Reforged, 0x12, 0x00, BuiltIn(0x0F)), "Attack", "(-3936, 3424), #32FE"},
        {"right click, early", S::Early, Ability(S::Early, 0x12, 0x00, BuiltIn(0x03)), "Right Click", "(-3936, 3424), #32FE"},
        // 0x13 and 0x14 by their (first) order in any of the tables. These and the
        // target orders keep the hexadecimal text (nullptr below).
        {"item on a target", S::Patch114b, Ability(S::Patch114b, 0x13, 0x44, BuiltIn(0x21)), "Drop or Give Item", "(-3936, 3424), #32FE, item #3D6E"},
        {"two targets", S::Reforged, Ability(S::Reforged, 0x14, 0x00, BuiltIn(0x03)), "Right Click", "(-3936, 3424), with LTlt at (-3936, 3424)"},
    };
    for (Case c : more) {
        std::string hex;
        if (c.parameters == nullptr) {
            Bytes block = CommandBlock(1, c.action);
            hex = FormatHexParams(block.data(), static_cast<int32_t>(block.size()), &text);
            c.parameters = hex.c_str();
        }
        Check(c);
    }
}

// The same bytes in a classic list keep the classic reading.
TEST_F(VersionedNameTest, AClassicListKeepsItsReading)
{
    HeapBytes heap(fixture::DataWriter().TimeSlot(1, {CommandBlock(1, {0x10, 0x46, 'e', 'm', 'h', 'R'})}).Get());
    ActionList list;
    ASSERT_TRUE(list.ScanReplayData(heap.data.get(), heap.length));
    ASSERT_EQ(list.count, 1);
    EXPECT_STREQ(ActionName(&list.entries[0], &text), "65");
    EXPECT_STREQ(FormatParameters(&list.entries[0], &text), "46 65 6D 68 52");
    list.SettleActionSet(S::Early);
    EXPECT_STREQ(ActionName(&list.entries[0], &text), "Research");
    EXPECT_STREQ(FormatParameters(&list.entries[0], &text), "Iron Forged Swords (Rhme)");
}

// Selection and group actions: 0x19 and 0x1A take new meanings in 1.14b and the
// next three move up by one.
TEST_F(VersionedNameTest, SubgroupActionsBeforeAndFrom114b)
{
    Bytes subgroup = ByteWriter().U8(0x19).U32(Code("ewsp")).U32(0x5841).U32(0x5841).Get();
    Bytes ground = ByteWriter().U8(0x04).U32(0x3975).U32(0x3975).Get();  // u8 4 and an object
    Bytes object = ByteWriter().U32(0x59D0).U32(0x9A59).Get();
    Bytes queue = ByteWriter().U8(2).U32(Code("ewsp")).Get();
    const Case cases[] = {
        {"old subgroup", S::Patch113, {0x19, 0x01}, "Select Subgroup", "subgroup 1"},
        {"new subgroup", S::Patch114b, subgroup, "Select Subgroup", "Wisp (ewsp)"},
        {"unknown before 1.14b", S::Patch107, With(0x1A, ByteWriter().U8(1).U32(7).U32(7).Get()), "Unknown Action", "id 26, 10 bytes: 01 07 00 00 00 07 00 00 00"},
        {"pre-subselection", S::Reforged, {0x1A}, "Pre-Subselection", ""},
        {"ground item", S::Early, With(0x1B, ground), "Select Ground Item", "#3975"},
        {"select unit", S::Patch114b, With(0x1B, ByteWriter().U8(1).U32(0x68F7).U32(0x68F7).Get()), "Select Unit", "#68F7"},
        {"hero revival", S::Patch113, With(0x1C, object), "Cancel Hero Revival", "#59D0"},
        {"ground item from 1.14b", S::Renumbered, With(0x1C, ground), "Select Ground Item", "#3975"},
        {"queue", S::Early, With(0x1D, queue), "Remove From Queue", "slot 2: Wisp (ewsp)"},
        {"hero revival from 1.14b", S::Reforged, With(0x1D, object), "Cancel Hero Revival", "#59D0"},
        {"queue from 1.14b", S::Patch114b, With(0x1E, queue), "Remove From Queue", "slot 2: Wisp (ewsp)"},
        {"queue of a built-in order", S::Reforged, With(0x1E, ByteWriter().U8(0).U32(BuiltIn(0x1E)).Get()),
         "Remove From Queue", "slot 0: Build (Undead)"},
        {"select", S::Patch107, Select(), "Select", "select 1 unit"},
        {"hotkey assign", S::Reforged, ByteWriter().U8(0x17).U8(3).U16(1).U32(13054).U32(13054).Get(), "HotKey Assign", "group 4: 1 unit"},
        {"hotkey select", S::Early, {0x18, 0x04, 0x03}, "HotKey Select", "group 5"},
    };
    for (const Case& c : cases)
        Check(c);
}

// From 1.07 an id was added below 0x64, so the menus, the minimap signal and the
// continue actions sit one higher; 2.0.2 numbered the actions above 0x77 one lower.
TEST_F(VersionedNameTest, NamesUnderEachNumbering)
{
    Bytes ping = ByteWriter().U32(0x45821961).U32(0x457A4D70).U32(0x40A00000).Get();
    Bytes click = ByteWriter().U32(0x3B1F).U32(0x1C1B9).U32(0x3B82).U32(0x1C1BA).Get();
    Bytes ab = ByteWriter().U32(0x32FE).U32(0x32FE).Get();
    Bytes w3api = ByteWriter().U8(0x77).U32(0x27).U32(0x40).U32(2).U8(9).U8(9).Get();
    Bytes sync = ByteWriter().Text("LoadData").Text("Aerial Shackles").U32(0).Get();
    Bytes frame = ByteWriter().U32(0x35CD).U32(0x3E2C).U32(9).U32(0).Text("gem").Get();
    Bytes unknown20 = ByteWriter().U32(0x4B6B).U32(0x4B74).U32(0x00080338).U32(0x74).U32(0).Get();
    const Case cases[] = {
        {"minimap signal", S::Early, With(0x67, ping), "Minimap Signal", "(4163, 4005)"},
        {"minimap signal from 1.07", S::Patch114b, With(0x68, ping), "Minimap Signal", "(4163, 4005)"},
        {"continue game B", S::Early, With(0x68, Bytes(16, 0)), "Continue Game B", "0, 0, 0, 0"},
        {"continue game A", S::Early, With(0x69, Bytes(16, 0)), "Continue Game A", "0, 0, 0, 0"},
        {"continue game B from 1.07", S::Reforged, With(0x69, click), "Continue Game B", "15135, 115129, 15234, 115130"},
        {"continue game A from 1.07", S::Renumbered, With(0x6A, click), "Continue Game A", "15135, 115129, 15234, 115130"},
        {"trackable hit", S::Patch107, With(0x64, ab), "Trackable Hit", "#32FE"},
        {"trackable track", S::Patch114b, With(0x65, ab), "Trackable Track", "#32FE"},
        {"W3API", S::Patch114b, w3api, "W3API", "command 39, data 64, 2 bytes"},
        {"sync data, 2.0.2", S::Renumbered, With(0x77, sync), "Sync", "LoadData: Aerial Shackles"},
        {"sync data", S::Reforged, With(0x78, sync), "Sync", "LoadData: Aerial Shackles"},
        {"sync data without a value", S::Renumbered, With(0x77, ByteWriter().Text("LoadDataHeader").Text("").U32(0).Get()),
         "Sync", "LoadDataHeader"},
        {"frame event, 2.0.2", S::Renumbered, With(0x78, frame), "Frame Event", "event 9: gem"},
        {"frame event", S::Reforged, With(0x79, frame), "Frame Event", "event 9: gem"},
        {"frame event without text", S::Reforged, With(0x79, ByteWriter().U32(1).U32(2).U32(3).U32(0).U8(0).Get()),
         "Frame Event", "event 3"},
        {"0x7A of unknown meaning", S::Reforged, With(0x7A, unknown20), "Unknown Action",
         "id 122, 21 bytes: 6B 4B 00 00 74 4B 00 00 38 03 08 00 74 00 00 00 00 00 00 00"},
        {"0x79 of unknown meaning, 2.0.2", S::Renumbered, With(0x79, unknown20), "Unknown Action",
         "id 121, 21 bytes: 6B 4B 00 00 74 4B 00 00 38 03 08 00 74 00 00 00 00 00 00 00"},
        {"command card: train", S::Reforged, CommandCard(0x7B, Code("Aque"), Code("hpea")), "Train", "Peasant (hpea)"},
        {"command card, 2.0.2: research", S::Renumbered, CommandCard(0x7A, Code("Aque"), Code("Rhme")), "Research", "Iron Forged Swords (Rhme)"},
        {"command card: build", S::Reforged, CommandCard(0x7B, Code("AUbu"), Code("uzig")), "Build", "Ziggurat (uzig)"},
        {"command card, 2.0.2: build", S::Renumbered, CommandCard(0x7A, Code("AObu"), Code("otrb")), "Build", "Orc Burrow (otrb)"},
        {"command card: an order of the target table", S::Reforged, CommandCard(0x7B, Code("ARal"), BuiltIn(0x0C)),
         "Set Rally Point", "Rally (ARal)"},
        {"command card without an ability", S::Renumbered, CommandCard(0x7A, 0, BuiltIn(0x0F)), "Attack", ""},
        {"command card: an order of no table", S::Renumbered, CommandCard(0x7A, Code("AHds"), BuiltIn(0x7A)), "Divine Shield", "Divine Shield (AHds)"},
    };
    for (const Case& c : cases)
        Check(c);

    // Ids without a layout in the set are named neutrally, by their id and size,
    // with their bytes.
    const struct {
        S set;
        uint8_t id;
    } unnamed[] = {{S::Patch114b, 0x76}, {S::Patch114b, 0x78}, {S::Renumbered, 0x7B}, {S::Early, 0x6B}, {S::Patch113, 0x1E}, {S::Reforged, 0x21}, {S::Patch114b, 0x92}};
    for (const auto& u : unnamed) {
        SCOPED_TRACE(std::string(SetName(u.set)) + " " + std::to_string(u.id));
        Shown shown = ShownFor(u.set, {u.id, 1, 0, 0, 0});
        EXPECT_EQ(shown.name, "Unknown Action");
        EXPECT_EQ(shown.parameters, "id " + std::to_string(u.id) + ", 5 bytes: 01 00 00 00");
    }
}

// Actions that the classic tables do not name, with the texts of their fields.
TEST_F(VersionedNameTest, NewlyNamedActionsAndTheirTexts)
{
    Bytes chat = ByteWriter().U32(0x75F0).U32(0x75F0).Text("-cam 2").Get();
    Bytes trigger = ByteWriter().U32(0x7669).U32(0x35AD0).U32(1).Get();
    Bytes stored = ByteWriter().Text("MMD.Dat").Text("val:1").Text("init version 2").U32(16).Get();
    Bytes cleared = ByteWriter().Text("dr.x").Text("Data").Text("Modesdm5").Get();
    Bytes mouse = ByteWriter().U8(0x2D).U32(0x442E3114).U32(0x4515B596).U8(1).Get();
    const Case cases[] = {
        {"pause", S::Patch114b, {0x01}, "Pause Game", ""},
        {"resume", S::Reforged, {0x02}, "Resume Game", ""},
        {"speed", S::Early, {0x03, 0x02}, "Set Game Speed", "speed 2"},
        {"faster", S::Patch107, {0x04}, "Increase Game Speed", ""},
        {"slower", S::Patch107, {0x05}, "Decrease Game Speed", ""},
        {"save game", S::Patch114b, With(0x06, ByteWriter().Text("112.w3z").Get()), "Save Game", "112.w3z"},
        {"save finished", S::Patch114b, {0x07, 1, 0, 0, 0}, "Save Finished", ""},
        {"cheat", S::Patch114b, {0x2A}, "Cheat", ""},
        {"cheat with an amount", S::Early, {0x27, 0xFF, 0x10, 0x27, 0, 0}, "Cheat", "amount 10000"},
        // The allied-victory bit moved from 0x200 to 0x400 in 1.07.
        {"ally options, early", S::Early, With(0x50, ByteWriter().U8(3).U32(0x21F).Get()), "Ally Options", "slot 3: flags 543, allied victory"},
        {"ally options", S::Reforged, With(0x50, ByteWriter().U8(4).U32(0x47F).Get()), "Ally Options", "slot 4: flags 1151, allied victory"},
        {"ally options without allied victory", S::Patch114b, With(0x50, ByteWriter().U8(1).U32(0x27F).Get()),
         "Ally Options", "slot 1: flags 639"},
        {"transfer", S::Renumbered, With(0x51, ByteWriter().U8(5).U32(100).U32(50).Get()), "Transfer Resources", "to slot 5: 100 gold, 50 lumber"},
        {"trigger chat", S::Patch114b, With(0x60, chat), "Trigger Chat", "-cam 2"},
        {"scenario trigger", S::Reforged, With(0x62, trigger), "Scenario Trigger", "30313, 219856, 1"},
        {"scenario trigger, early", S::Early, With(0x62, Bytes(trigger.begin(), trigger.begin() + 8)), "Scenario Trigger", "30313, 219856"},
        {"stored integer", S::Reforged, With(0x6B, stored), "Sync Integer", "MMD.Dat, val:1, init version 2 = 16"},
        {"stored real", S::Patch107, With(0x6C, stored), "Sync Real", "MMD.Dat, val:1, init version 2"},
        {"stored boolean", S::Patch113, With(0x6D, stored), "Sync Boolean", "MMD.Dat, val:1, init version 2"},
        {"clear integer", S::Patch114b, With(0x70, cleared), "Clear Integer", "dr.x, Data, Modesdm5"},
        {"clear real", S::Reforged, With(0x71, cleared), "Clear Real", "dr.x, Data, Modesdm5"},
        {"clear boolean", S::Renumbered, With(0x72, cleared), "Clear Boolean", "dr.x, Data, Modesdm5"},
        {"clear unit", S::Patch107, With(0x73, cleared), "Clear Unit", "dr.x, Data, Modesdm5"},
        {"arrow key", S::Patch114b, {0x75, 0x06}, "Arrow Key", "key 6"},
        {"mouse event", S::Reforged, With(0x76, mouse), "Mouse Event", "event 45, (697, 2395), button 1"},
    };
    for (const Case& c : cases)
        Check(c);
}

// Leave-game entries of every version keep the classic name and text.
TEST_F(VersionedNameTest, LeaveGameInEveryVersion)
{
    HeapBytes heap(VersionedDataWriter().LeaveGame(3, 0x0C, 0x09, 7).Get());
    for (S set : kAllSets) {
        SCOPED_TRACE(SetName(set));
        ActionList list;
        ASSERT_TRUE(list.Scan(heap.data.get(), heap.length, *ReadingOf(RangeOf(set)).blocks, set, nullptr));
        ASSERT_EQ(list.count, 1);
        EXPECT_STREQ(ActionName(&list.entries[0], &text), "Leave Game");
        EXPECT_STREQ(FormatParameters(&list.entries[0], &text), "000C 03 09 00 00 00 07 00 00 00 ");
    }
}

// Text fields: only what lies inside the entry, a long one cut before a UTF-8
// sequence that does not fit, and a field whose NUL is missing not shown.
TEST_F(VersionedNameTest, TextFieldsStayInsideTheEntry)
{
    std::string longText(198, 'a');
    longText += "\xE2\x82\xAC\xE2\x82\xAC";  // two euro signs across the 200-byte cut
    Bytes longChat = ByteWriter().U8(0x60).U32(1).U32(2).Text(longText).Get();
    Bytes open = ByteWriter().U8(0x60).U32(1).U32(2).Raw({'a', 'b'}).Get();  // no NUL: the walk fails too
    Bytes openValue = ByteWriter().U8(0x78).Text("T").Raw({'v'}).Get();
    EXPECT_EQ(ShownFor(S::Patch114b, longChat).parameters, std::string(198, 'a'))
        << "cut behind the last whole character";

    // A field whose NUL lies past the entry is not shown, nor anything behind it.
    const struct {
        S set;
        Bytes bytes;
        const char* expected;
    } cut[] = {{S::Patch114b, open, ""}, {S::Reforged, openValue, "T"}};
    for (const auto& [set, bytes, expected] : cut) {
        HeapBytes heap(CommandBlock(1, bytes));
        ActionList list;
        list.stream = heap.data.get();
        ActionEntry entry = {};
        entry.actionSet = set;
        entry.owner = &list;
        entry.blockType = 0x1F;
        entry.actionId = bytes[0];
        entry.length = heap.length;
        EXPECT_STREQ(FormatParameters(&entry, &text), expected);
    }
}

// Every changed layout cut at every byte: missing bytes read as 0 for the name,
// the text ends at the first piece that needs one, and nothing past the cut is
// read (the sanitizer build checks).
TEST_F(VersionedNameTest, RecordsCutAtEveryByte)
{
    const struct {
        S set;
        Bytes action;
    } records[] = {
        {S::Early, Ability(S::Early, 0x10, 0x40, BuiltIn(0x19))},
        {S::Patch107, Ability(S::Patch107, 0x11, 0x04, Code("halt"))},
        {S::Patch113, Ability(S::Patch113, 0x10, 0x46, Code("Rhme"))},
        {S::Patch114b, Ability(S::Patch114b, 0x11, 0x44, BuiltIn(0x16))},
        {S::Reforged, Ability(S::Reforged, 0x14, 0x00, BuiltIn(0x03))},
        {S::Reforged, CommandCard(0x7B, Code("AHbu"), Code("halt"))},
        {S::Renumbered, CommandCard(0x7A, Code("ARal"), BuiltIn(0x0C))},
        {S::Patch114b, ByteWriter().U8(0x19).U32(Code("ewsp")).U32(1).U32(1).Get()},
        {S::Patch114b, With(0x1E, ByteWriter().U8(2).U32(Code("ewsp")).Get())},
        {S::Early, With(0x50, ByteWriter().U8(3).U32(0x21F).Get())},
        {S::Reforged, With(0x51, ByteWriter().U8(5).U32(100).U32(50).Get())},
        {S::Patch114b, With(0x06, ByteWriter().Text("save").Get())},
        {S::Patch114b, With(0x60, ByteWriter().U32(1).U32(2).Text("-cam").Get())},
        {S::Reforged, With(0x6B, ByteWriter().Text("f").Text("m").Text("k").U32(7).Get())},
        {S::Renumbered, With(0x70, ByteWriter().Text("f").Text("m").Text("k").Get())},
        {S::Reforged, With(0x78, ByteWriter().Text("T").Text("v").U32(0).Get())},
        {S::Renumbered, With(0x78, ByteWriter().U32(1).U32(2).U32(9).U32(0).Text("gem").Get())},
        {S::Reforged, ByteWriter().U8(0x17).U8(3).U16(2).U32(1).U32(2).U32(3).U32(4).Get()},
    };
    for (const auto& r : records) {
        Bytes whole = CommandBlock(1, r.action);
        SCOPED_TRACE(std::string(SetName(r.set)) + " action " + std::to_string(r.action[0]));
        for (size_t keep = 0; keep <= whole.size(); ++keep) {
            SCOPED_TRACE("cut at " + std::to_string(keep));
            HeapBytes heap(whole, keep);
            ActionList list;
            list.stream = heap.data.get();
            ActionEntry entry = {};
            entry.actionSet = r.set;
            entry.owner = &list;
            entry.blockType = 0x1F;
            entry.actionId = r.action[0];
            entry.length = heap.length;
            EXPECT_GT(strlen(ActionName(&entry, &text)), 0u);
            EXPECT_LT(strlen(FormatParameters(&entry, &text)), 512u);
        }
    }
}
