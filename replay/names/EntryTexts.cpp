#include "names/EntryTexts.h"

#include "actions/ActionTable.h"
#include "base/Cursor.h"
#include "base/Text.h"
#include "blocks/ActionList.h"
#include "names/ActionNames.h"
#include "names/ParamFormatters.h"
#include "names/BlockActions.h"

namespace {

// The classic reading's own rules, on the raw bytes of its command blocks:
//   0x10  4 flags, 5 ability, 6 non-zero for a four-character order, 8 its first
//         character ('R', 'O', 'A', or a race letter)
//   0x11  5 point order, 6 non-zero for a building
//   0x12  5 target order
// Other ids are named by the action table, or by the id's fallback.
const char* AbilityName(uint8_t, const Cursor& raw, EntryText* buffer)
{
    if (!HasFourCharacterOrder(raw))
        return LookupAbilityName(raw.Byte(5), buffer);
    return FourCharacterOrderName(raw.Byte(8), buffer);
}

const char* PointOrderName(uint8_t, const Cursor& raw, EntryText* buffer)
{
    return raw.Byte(6) == 0 ? LookupPointOrderName(raw.Byte(5), buffer) : LookupActionName(0x11, buffer);
}

const char* TargetOrderName(uint8_t, const Cursor& raw, EntryText* buffer)
{
    return LookupTargetOrderName(raw.Byte(5), buffer);
}

const char* SlotName(uint8_t, const Cursor&, EntryText*)  // no action id: the name of the slot
{
    return BlockTypeNames[0x1F];
}

const char* TableName(uint8_t id, const Cursor&, EntryText* buffer)
{
    return LookupActionName(id, buffer);
}

// The meanings whose texts come from the raw bytes by the classic rules; every
// other meaning is told from its decoded parts.
struct ClassicTexts {
    Meaning meaning;
    const char* (*name)(uint8_t id, const Cursor& raw, EntryText* buffer);
    const char* (*parameters)(const unsigned char* bytes, int32_t length, EntryText* out);
};

const ClassicTexts kClassicTexts[] = {
    {Meaning::ClassicAbility, AbilityName, FormatTrain},
    {Meaning::ClassicPointOrder, PointOrderName, FormatBuild},
    {Meaning::ClassicTargetOrder, TargetOrderName, FormatHexParams},
    {Meaning::ClassicHotKeyAssign, TableName, FormatHotKeyAssign},
    {Meaning::ClassicHotKeySelect, TableName, FormatHotKeySelect},
    {Meaning::ClassicUnread, SlotName, FormatHexParams},
};
// The rest of the classic set's meanings, and a block with no action.
const ClassicTexts kClassicDefault = {Meaning::ClassicUnnamed, TableName, FormatHexParams};

// The classic rules of a command-block entry, or null when its parts tell it.
const ClassicTexts* ClassicRules(const ActionEntry* entry)
{
    Meaning meaning = ActionRowOf(entry->actionSet, static_cast<uint8_t>(entry->actionId)).meaning;
    if (!IsClassic(meaning) && entry->length > 3)
        return nullptr;
    for (const ClassicTexts& row : kClassicTexts)
        if (row.meaning == meaning)
            return &row;
    return &kClassicDefault;
}

NamingRules RulesOf(const ActionEntry* entry)
{
    NamingRules rules;
    rules.customMap = entry->owner != nullptr && entry->owner->PlaysCustomMap();
    return rules;
}

}  // namespace

const char* ActionName(const ActionEntry* entry, EntryText* out)
{
    InitNameTables();
    if (entry->blockType != 0x1F)
        return BlockTypeNames[entry->blockType];  // no fallback: an empty slot stays empty
    if (const ClassicTexts* classic = ClassicRules(entry))
        return classic->name(static_cast<uint8_t>(entry->actionId), Cursor(EntryBytes(entry, nullptr), entry->length), out);
    BlockParts parts;
    DecodeBlock(*entry, &parts);
    PartTexts texts = {out, nullptr, nullptr, nullptr};
    TellParts(parts, RulesOf(entry), &texts, nullptr, nullptr);
    return texts.name;
}

const char* FormatParameters(const ActionEntry* entry, EntryText* out)
{
    EntryText name;
    PartTexts texts = {&name, out, nullptr, nullptr};
    EntryTextsAndParts(entry, &texts, nullptr, nullptr);
    return texts.parameters;
}

void EntryTextsAndParts(const ActionEntry* entry, PartTexts* texts, PartSink sink, void* context)
{
    BlockParts parts;
    EntryTextsAndParts(entry, texts, sink, context, &parts);
}

void EntryTextsAndParts(const ActionEntry* entry, PartTexts* texts, PartSink sink, void* context, BlockParts* parts)
{
    InitNameTables();
    parts->count = 0;
    int32_t length = 0;
    const unsigned char* bytes = EntryBytes(entry, &length);
    if (entry->blockType == 0x17) {
        texts->name = ActionName(entry, texts->nameBuffer);
        texts->parameters = FormatLeaveGame(bytes, length, texts->parametersBuffer);
        return;
    }
    if (entry->blockType != 0x1F) {
        texts->name = ActionName(entry, texts->nameBuffer);
        texts->parameters = "?";
        return;
    }
    if (const ClassicTexts* classic = ClassicRules(entry)) {
        texts->name = classic->name(static_cast<uint8_t>(entry->actionId), Cursor(bytes, length), texts->nameBuffer);
        texts->parameters = classic->parameters(bytes, length, texts->parametersBuffer);
        if (sink != nullptr && DecodeBlock(*entry, parts) > 0)
            ForEachPart(*parts, RulesOf(entry), sink, context);
        return;
    }
    DecodeBlock(*entry, parts);
    TellParts(*parts, RulesOf(entry), texts, sink, context);
}
