// The decoded actions of a command block one by one (actions/ActionTable.h), each
// told from its row: the verb that names it and what it acts on, field by field
// as each field is shown. For every set but the classic one, whose texts keep
// their own rules (names/ParamFormatters.h).
//
// Orders: an order id 0x000Dnnnn by the game's order names (names/GameNames.h),
// "order 0xD028B (852619)" when no source names it; a four-character object id in
// full and, in a melee game, by its English name with the verb of its kind (unit:
// Train, building: Build, upgrade: Research, hero ability: Learn, hero: Summon,
// item: Purchase, ability: Cast). Positions as game coordinates rounded to whole
// units, "(-1234, 5678)"; a target object by its first id, "#3F2A", or "no
// target". Bytes that no fact names are shown as their field's value; bytes past
// the last action that walks are shown raw.
#pragma once

#include <cstdint>

#include "actions/ActionTable.h"

struct ActionEntry;
struct EntryText;

// How a game's objects are named. A custom map gives its own objects World-Editor
// ids and reuses standard ids for other things, so its codes are shown without
// the game's names.
struct NamingRules {
    bool customMap = false;
};

// One action, as the naming tells it. Texts lie in the part's own buffer or in
// constant tables, valid during the call that hands the part over.
struct ActionPart {
    uint8_t actionId = 0;
    Meaning meaning = Meaning::Unnamed;
    const char* action = "";  // the verb: "Train", "Right Click", "Select"
    const char* text = "";    // what it acts on, its fields
    bool hasOrder = false;
    uint32_t orderId = 0;
    const char* order = nullptr;  // the order's name, or null when no source names it
    bool hasObject = false;
    uint32_t object = 0;               // a four-character code, big-endian
    const char* objectName = nullptr;  // its name, when it is shown
    bool hasPoint = false;
    int32_t x = 0, y = 0;
    bool hasTarget = false;
    uint32_t target = 0;                 // 0xFFFFFFFF: no target
    const unsigned char* raw = nullptr;  // bytes shown raw
    int32_t rawLength = 0;
};

// An object code's four characters as the game writes them ("hpea"), a byte that
// is no printable character as '?'.
void ObjectCodeText(uint32_t code, char text[5]);

typedef void (*PartSink)(const ActionPart& part, void* context);

// One decoded action as the naming tells it: part's fields, and its text in
// *text.
void TellAction(const DecodedAction& action, const NamingRules& rules, ActionPart* part, EntryText* text);

// Hands each decoded action of a block to sink in order. Returns the number of
// parts.
int ForEachPart(const BlockParts& parts, const NamingRules& rules, PartSink sink, void* context);
// The same for a command-block entry, decoded here.
int ForEachPart(const ActionEntry* entry, const NamingRules& rules, PartSink sink, void* context);

// An entry's two texts, each in its buffer or a constant table.
struct PartTexts {
    EntryText* nameBuffer;
    EntryText* parametersBuffer;
    const char* name;
    const char* parameters;
};
// The verb of the action that names the block (name: the first the player issued,
// ahead of the game's bookkeeping, FirstIssued) and every action's text joined
// with "; " (that one first and without its verb; the others in their order
// behind theirs, the bookkeeping as words) from
// a block's parts, each part handed to sink (when it is not null) as ForEachPart
// hands it. Without parametersBuffer only the name is told.
void TellParts(const BlockParts& parts, const NamingRules& rules, PartTexts* texts, PartSink sink, void* context);
