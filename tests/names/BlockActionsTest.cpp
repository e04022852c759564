// The actions of a command block one by one: the fields each part carries, how the
// parts' texts join, and the rule that tells a custom map's game from a melee one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Replay.h"
#include "TextRules.h"
#include "VersionWriter.h"
#include "actions/ActionTable.h"
#include "base/Text.h"
#include "names/BlockActions.h"

using fixture::Bytes;
using fixture::ByteWriter;
using fixture::CommandBlock;
using fixture::VersionedDataWriter;
using fixture::VersionedReplayPlan;

namespace {

uint32_t Code(const char (&text)[5]) { return fixture::OrderCode(text); }

// A 1.26 game of two players whose first time slot holds these command blocks of
// the host.
std::string WriteGame(const std::vector<Bytes>& actions)
{
    VersionedReplayPlan plan = fixture::TwoPlayersPlan('E');
    std::vector<Bytes> blocks;
    for (const Bytes& action : actions)
        blocks.push_back(CommandBlock(1, action));
    VersionedDataWriter data;
    data.StartBlocks().TimeSlot(0x1F, 100, blocks).Raw({0x00});
    plan.data = data.Get();
    return fixture::WriteTempFile(fixture::VersionedReplayBytes(plan));
}

std::vector<std::string> Row(const Replay& replay, int row)
{
    std::vector<std::string> cells;
    for (int column = 2; column < 4; ++column) {
        char text[512];
        ActionCellText(&replay, row, column, text, sizeof text);
        cells.push_back(text);
    }
    return cells;
}

void Collect(const ActionPart& part, void* context)
{
    static_cast<std::vector<ActionPart>*>(context)->push_back(part);
}

Bytes Ability(uint8_t id, uint32_t order) { return fixture::AbilityAction('E', id, 0x40, order); }

uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

TEST(BlockActions, EachActionCarriesItsFields)
{
    // A selection, then a right click on an object, in one command block.
    Bytes block = ByteWriter().U8(0x16).U8(1).U16(1).U32(0x32FE).U32(0x32FE).Raw(Ability(0x12, 0x000D0003)).Get();
    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, WriteGame({block}).c_str()));
    ASSERT_EQ(replay.actions.count, 1);
    std::vector<ActionPart> parts;
    EXPECT_EQ(ForEachPart(&replay.actions.entries[0], NamingRules(), Collect, &parts), 2);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].meaning, Meaning::Select);
    EXPECT_FALSE(parts[0].hasOrder);
    EXPECT_EQ(parts[1].actionId, 0x12);
    EXPECT_TRUE(parts[1].hasOrder);
    EXPECT_EQ(parts[1].orderId, 0x000D0003u);
    EXPECT_STREQ(parts[1].order, "Right Click");
    EXPECT_TRUE(parts[1].hasPoint);
    EXPECT_EQ(parts[1].x, -3936);
    EXPECT_EQ(parts[1].y, 3424);
    EXPECT_TRUE(parts[1].hasTarget);
    EXPECT_EQ(parts[1].raw, nullptr);
    EXPECT_EQ(Row(replay, 0), (std::vector<std::string>{"Select", "select 1 unit; Right Click (-3936, 3424), #32FE"}));
}

TEST(BlockActions, BytesNoLayoutWalksAreShownRaw)
{
    // A hold position, then an id no layout of 1.26 has.
    Bytes block = ByteWriter().Raw(Ability(0x10, 0x000D0019)).U8(0x7B).U8(0xAB).U8(0xCD).Get();
    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, WriteGame({block}).c_str()));
    std::vector<ActionPart> parts;
    ForEachPart(&replay.actions.entries[0], NamingRules(), Collect, &parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].rawLength, 3);
    EXPECT_EQ(Row(replay, 0), (std::vector<std::string>{"Hold Position", "Unknown Action id 123, 3 bytes: AB CD"}));
}

// A game is a custom map's when a quarter of a player's object ids are the map's
// own; then no code is named by the game's data, whose ids such a map reuses.
TEST(BlockActions, ACustomMapsCodesKeepTheirIds)
{
    const struct {
        const char* name;
        std::vector<Bytes> blocks;
        bool custom;
        const char* train;  // the parameters of the first entry
    } cases[] = {
        {"melee: standard ids by name", {Ability(0x10, Code("Hpal"))}, false, "Paladin (Hpal)"},
        {"an editor id elsewhere in the game", {Ability(0x10, Code("Hpal")), Ability(0x10, Code("h005"))}, true, "Hpal"},
        {"an editor item bought", {Ability(0x10, Code("Hmkg")), Ability(0x10, Code("I00T"))}, true, "Hmkg"},
        {"an id the game's data does not have is the map's own too", {Ability(0x10, Code("Hxyz"))}, true, "Hxyz"},
        // w3gjs/sample.w3g, a melee game, orders h001 twice among some forty ids.
        {"h001 among a melee player's orders",
         {Ability(0x10, Code("Hpal")), Ability(0x10, Code("hpea")), Ability(0x10, Code("halt")),
          Ability(0x10, Code("hbar")), Ability(0x10, Code("hfoo")), Ability(0x10, Code("h001"))},
         false, "Paladin (Hpal)"},
    };
    // Told by the story's walk, or by the rule's own when no story is told.
    for (bool story : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (story ? " (story)" : " (no story)"));
            Replay replay;
            replay.tellStory = story;
            ASSERT_TRUE(LoadReplay(&replay, WriteGame(c.blocks).c_str()));
            EXPECT_EQ(replay.actions.PlaysCustomMap(), c.custom);
            EXPECT_EQ(Row(replay, 0)[1], c.train);
            EXPECT_EQ(Row(replay, 0)[0], c.custom ? "Order" : "Summon");
        }
    // A selection whose subgroup is of a World-Editor type; the same of a standard one.
    for (const auto& [type, custom] : {std::pair<uint32_t, bool>{Code("h005"), true}, {Code("hfoo"), false}}) {
        Bytes select = ByteWriter().U8(0x16).U8(1).U16(1).U32(0x32FE).U32(0x32FE).U8(0x1A).U8(0x19).U32(type).U32(0x32FE).U32(0x32FE).Get();
        Replay replay;
        ASSERT_TRUE(LoadReplay(&replay, WriteGame({select, Ability(0x10, Code("hpea"))}).c_str()));
        EXPECT_EQ(replay.actions.PlaysCustomMap(), custom);
        EXPECT_EQ(Row(replay, 1)[1], custom ? "hpea" : "Peasant (hpea)");
    }

    // Each id counts once, however often the orders repeat it and in whatever
    // order: one editor id among three standard ones is a quarter, among four a
    // fifth, with the standard ones given forty times over.
    for (const auto& [standard, custom] :
         {std::pair<std::vector<uint32_t>, bool>{{Code("hpea"), Code("hfoo"), Code("hkni")}, true},
          {{Code("hpea"), Code("hfoo"), Code("hkni"), Code("hrif")}, false}}) {
        std::vector<Bytes> blocks;
        for (int round = 0; round < 40; ++round)
            for (uint32_t code : standard)
                blocks.push_back(Ability(0x10, code));
        blocks.push_back(Ability(0x10, Code("h005")));
        for (bool story : {true, false}) {
            SCOPED_TRACE(std::to_string(standard.size()) + (story ? " standard ids (story)" : " standard ids"));
            Replay replay;
            replay.tellStory = story;
            ASSERT_TRUE(LoadReplay(&replay, WriteGame(blocks).c_str()));
            EXPECT_EQ(replay.actions.PlaysCustomMap(), custom);
        }
    }

    const struct {
        char code[5];
        bool editor;
    } codes[] = {{"h005", true}, {"I00T", true}, {"A013", true}, {"R000", true}, {"hpea", false}, {"AHbz", false}, {"ACc2", false}, {"war2", false}};
    for (const auto& c : codes)
        EXPECT_EQ(IsEditorCode(Code(c.code)), c.editor) << c.code;
}

// A new action is a row: a made-up one added to a copy of the table walks, decodes
// and is told from its row alone, beside the actions the table knew.
TEST(BlockActions, ANewActionIsARow)
{
    static const FieldRow kBeacon[] = {
        {FieldName::Slot, FieldType::Byte, 0, FieldShown::Number, "slot ", "", 0, nullptr},
        {FieldName::Point, FieldType::Pair, 0, FieldShown::Point, "", "", 0, nullptr},
        {FieldName::Count, FieldType::Word, 0, FieldShown::Count, ", ", " ping", 0, nullptr},
        {FieldName::Text, FieldType::Text, 0, FieldShown::Text, ": ", "", kWhenFilled, nullptr},
    };
    size_t count = 0;
    const ActionRow* rows = ActionRows(&count);
    std::vector<ActionRow> copy(rows, rows + count);
    copy.push_back({0x7C, 0x7C, ActionSet::Reforged, ActionSet::Renumbered, Meaning::Other, true, "Rally Beacon",
                    kBeacon, 4});
    ActionTable table;
    ASSERT_TRUE(BuildActionTable(copy.data(), copy.size(), &table));

    // The beacon, then an arrow key the table knew.
    const Bytes block = ByteWriter().U8(0x7C).U8(3).U32(Bits(100.4f)).U32(Bits(-200.0f)).U16(2).Text("here").U8(0x75).U8(2).Get();
    const int32_t length = static_cast<int32_t>(block.size());
    EXPECT_EQ(ActionLength(table, ActionSet::Reforged, block.data(), length), 1 + 1 + 8 + 2 + 5);
    EXPECT_EQ(ActionLength(ActionSet::Reforged, block.data(), length), -1) << "the table as it was";

    BlockParts parts;
    ASSERT_EQ(DecodeActions(table, ActionSet::Reforged, block.data(), length, &parts), 2);
    const DecodedAction& beacon = parts[0];
    EXPECT_TRUE(beacon.walks);
    EXPECT_EQ(beacon.meaning, Meaning::Other);
    EXPECT_EQ(beacon.Number(FieldName::Slot), 3u);
    EXPECT_EQ(beacon.Number(FieldName::Count), 2u);
    ASSERT_NE(beacon.Find(FieldName::Text), nullptr);
    EXPECT_EQ(beacon.Find(FieldName::Text)->at, 12);
    EXPECT_EQ(beacon.Find(FieldName::Text)->size, 4);
    EXPECT_EQ(parts[1].meaning, Meaning::ArrowKey);
    EXPECT_EQ(parts[1].at, 17);

    EntryText name, parameters;
    PartTexts texts = {&name, &parameters, nullptr, nullptr};
    std::vector<ActionPart> told;
    TellParts(parts, NamingRules(), &texts, Collect, &told);
    EXPECT_STREQ(texts.name, "Rally Beacon");
    EXPECT_STREQ(texts.parameters, "slot 3, (100, -200), 2 pings: here; Arrow Key key 2");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0].hasPoint);
    EXPECT_EQ(told[0].x, 100);

    // Cut inside its text: the block no longer walks, and the action keeps what it has.
    ASSERT_EQ(DecodeActions(table, ActionSet::Reforged, block.data(), 14, &parts), 1);
    EXPECT_FALSE(parts[0].walks);
    EXPECT_EQ(parts[0].meaning, Meaning::Other);
    EXPECT_EQ(parts[0].Find(FieldName::Text)->at, -1);
    texts = {&name, &parameters, nullptr, nullptr};
    TellParts(parts, NamingRules(), &texts, nullptr, nullptr);
    EXPECT_STREQ(texts.parameters, "slot 3, (100, -200), 2 pings");

    // A row of more fields than a decoded action holds is refused.
    copy.push_back({0x7D, 0x7D, ActionSet::Reforged, ActionSet::Reforged, Meaning::Other, true, "Too Wide", kBeacon,
                    kMaxFields + 1});
    EXPECT_FALSE(BuildActionTable(copy.data(), copy.size(), &table));
}
