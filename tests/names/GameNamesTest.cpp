// The generated order and object tables: lookups of known rows, codes and ids
// that must not be found (a byte-swapped code among them), the order names that
// the classic tables show, and the tables' order, which the binary search needs.
#include <gtest/gtest.h>

#include <string>

#include "names/ActionNames.h"
#include "names/GameNames.h"

namespace {

struct ObjectCase {
    char code[5];
    ObjectKind kind;
    ObjectRace race;
    ObjectScope scope;
    const char* name;
};

const ObjectCase kObjects[] = {
    {"hpea", ObjectKind::Unit, ObjectRace::Human, ObjectScope::Melee, "Peasant"},
    {"hbar", ObjectKind::Building, ObjectRace::Human, ObjectScope::Melee, "Barracks"},
    {"Hpal", ObjectKind::Hero, ObjectRace::Human, ObjectScope::Melee, "Paladin"},
    {"Rhme", ObjectKind::Upgrade, ObjectRace::Human, ObjectScope::Melee, "Iron Forged Swords"},
    {"AHhb", ObjectKind::HeroAbility, ObjectRace::Human, ObjectScope::Editor, "Holy Light"},
    {"ratc", ObjectKind::Item, ObjectRace::Neutral, ObjectScope::Melee, "Claws of Attack +12"},
    {"AIad", ObjectKind::ItemAbility, ObjectRace::Neutral, ObjectScope::Editor, ""},  // unnamed in the data
    {"Ucrl", ObjectKind::Hero, ObjectRace::Undead, ObjectScope::Melee, "Crypt Lord"},
    {"ogru", ObjectKind::Unit, ObjectRace::Orc, ObjectScope::Melee, "Grunt"},
    {"earc", ObjectKind::Unit, ObjectRace::NightElf, ObjectScope::Melee, "Archer"},
    {"nmyr", ObjectKind::Unit, ObjectRace::Naga, ObjectScope::Campaign, "Naga Myrmidon"},
    {"AAns", ObjectKind::Ability, ObjectRace::Neutral, ObjectScope::Editor, "Charge Gold and Lumber"},  // first row
};

struct OrderCase {
    uint32_t id;
    const char* name;
    const char* orderString;
};

const OrderCase kOrders[] = {
    {0x0D0003, "Right Click", "smart"},
    {0x0D0012, "Move", "move"},
    {0x0D0019, "Hold Position", "holdposition"},
    {0x0D0022, "Move Item (slot 1)", ""},
    {0x0D0028, "Use Item (slot 1)", ""},
    {0x0D002D, "Use Item (slot 6)", ""},
    {0x0D003B, "Revive Hero (slot 1)", ""},
    {0x0D0060, "Heal (autocast on)", "healon"},
    {0x0D0079, "Blizzard", "blizzard"},
    {0x0D007C, "Holy Light", "holybolt"},
    {0x0D00D2, "Immolation (off)", "unimmolation"},
    {0x0D0119, "Heal (creep, autocast on)", "creephealon"},
    // Seen in replays, named by no source: in the table, shown by number.
    {0x0D028B, "", ""},
    {0x0D02C0, "Incinerate (autocast off)", "incineratearrowoff"},  // the last row
};

}  // namespace

TEST(GameNamesTest, FindsObjectsByTheirBigEndianCode)
{
    EXPECT_EQ(ObjectCode("hpea"), 0x68706561u);
    for (const ObjectCase& c : kObjects) {
        SCOPED_TRACE(c.code);
        const GameObject* object = FindGameObject(ObjectCode(c.code));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->code, ObjectCode(c.code));
        EXPECT_EQ(object->kind, c.kind);
        EXPECT_EQ(object->race, c.race);
        EXPECT_EQ(object->scope, c.scope);
        EXPECT_STREQ(object->name, c.name);
    }
}

TEST(GameNamesTest, UnknownObjectCodesAreNotFound)
{
    // A custom map's own id, the little-endian reading of "hpea", and the ends.
    for (uint32_t code : {ObjectCode("h005"), ObjectCode("aeph"), 0u, 0xFFFFFFFFu, ObjectCode("AAns") - 1}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FindGameObject(code), nullptr);
    }
}

TEST(GameNamesTest, FindsOrdersWithTheirNamesAndOrderStrings)
{
    for (const OrderCase& c : kOrders) {
        SCOPED_TRACE(c.id);
        const GameOrder* order = FindGameOrder(c.id);
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->id, c.id);
        EXPECT_STREQ(order->name, c.name);
        EXPECT_STREQ(order->orderString, c.orderString);
    }
    // Gaps, the classic tables' bare number, and past either end.
    for (uint32_t id : {0x0D0006u, 0x0D0030u, 0x03u, 0x0D0000u, 0x0D02C1u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(FindGameOrder(id), nullptr);
    }
}

// What the classic tables call an order by its low byte, the order table calls
// the order 0x0D00nn (0xFC-0xFF name four-character orders, not order ids).
TEST(GameNamesTest, AgreesWithTheClassicOrderTables)
{
    InitNameTables();
    int compared = 0;
    for (const char* const* table : {AbilityNames, PointOrderNames, TargetOrderNames}) {
        for (unsigned i = 0; i < 0xFC; ++i) {
            if (table[i][0] == '\0')
                continue;
            SCOPED_TRACE(std::string(table[i]) + " at " + std::to_string(i));
            const GameOrder* order = FindGameOrder(0x0D0000 | i);
            ASSERT_NE(order, nullptr);
            EXPECT_STREQ(order->name, table[i]);
            ++compared;
        }
    }
    EXPECT_EQ(compared, 13);
}

TEST(GameNamesTest, TablesAreSortedWithoutDuplicates)
{
    size_t orderCount = 0;
    const GameOrder* orders = GameOrders(&orderCount);
    ASSERT_GT(orderCount, 0u);
    for (size_t i = 0; i < orderCount; ++i) {
        SCOPED_TRACE(orders[i].id);
        ASSERT_NE(orders[i].name, nullptr);
        ASSERT_NE(orders[i].orderString, nullptr);
        EXPECT_EQ(orders[i].id >> 16, 0x0Du);
        if (i > 0) {
            EXPECT_LT(orders[i - 1].id, orders[i].id);
        }
        // An order with a string is named; only the ones no source knows are not.
        if (orders[i].orderString[0] != '\0') {
            EXPECT_NE(orders[i].name[0], '\0');
        }
        EXPECT_EQ(FindGameOrder(orders[i].id), &orders[i]);
    }

    size_t objectCount = 0;
    const GameObject* objects = GameObjects(&objectCount);
    ASSERT_GT(objectCount, 0u);
    for (size_t i = 0; i < objectCount; ++i) {
        SCOPED_TRACE(objects[i].code);
        ASSERT_NE(objects[i].name, nullptr);
        for (int shift = 0; shift < 32; shift += 8) {
            unsigned byte = objects[i].code >> shift & 0xFF;
            EXPECT_TRUE(byte > 0x20 && byte < 0x7F);
        }
        if (i > 0) {
            EXPECT_LT(objects[i - 1].code, objects[i].code);
        }
        EXPECT_EQ(FindGameObject(objects[i].code), &objects[i]);
    }
}
