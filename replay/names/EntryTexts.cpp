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
const char* ClassicName(Meaning meaning, uint8_t id, const Cursor& raw, EntryText* buffer)
{
    switch (meaning) {
    case Meaning::ClassicAbility:
        if (!HasFourCharacterOrder(raw))
            return LookupAbilityName(raw.Byte(5), buffer);
        return FourCharacterOrderName(raw.Byte(8), buffer);
    case Meaning::ClassicPointOrder:
        return raw.Byte(6) == 0 ? LookupPointOrderName(raw.Byte(5), buffer) : LookupActionName(0x11, buffer);
    case Meaning::ClassicTargetOrder:
        return LookupTargetOrderName(raw.Byte(5), buffer);
    case Meaning::ClassicUnread:  // no action id: the name of the slot
        return BlockTypeNames[0x1F];
    default:
        return LookupActionName(id, buffer);
    }
}

const char* ClassicParameters(Meaning meaning, const unsigned char* bytes, int32_t length, EntryText* out)
{
    switch (meaning) {
    case Meaning::ClassicAbility: return FormatTrain(bytes, length, out);
    case Meaning::ClassicPointOrder: return FormatBuild(bytes, length, out);
    case Meaning::ClassicHotKeyAssign: return FormatHotKeyAssign(bytes, length, out);
    case Meaning::ClassicHotKeySelect: return FormatHotKeySelect(bytes, length, out);
    default: return FormatHexParams(bytes, length, out);
    }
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
    uint8_t id = static_cast<uint8_t>(entry->actionId);
    Meaning meaning = ActionRowOf(entry->actionSet, id).meaning;
    if (IsClassic(meaning) || entry->length <= 3)
        return ClassicName(meaning, id, Cursor(EntryBytes(entry, nullptr), entry->length), out);
    return FirstPartName(entry, RulesOf(entry), out);
}

const char* FormatParameters(const ActionEntry* entry, EntryText* out)
{
    InitNameTables();
    int32_t length = 0;
    const unsigned char* bytes = EntryBytes(entry, &length);
    if (entry->blockType == 0x17)
        return FormatLeaveGame(bytes, length, out);
    if (entry->blockType != 0x1F)
        return "?";
    Meaning meaning = ActionRowOf(entry->actionSet, static_cast<uint8_t>(entry->actionId)).meaning;
    if (IsClassic(meaning) || length <= 3)
        return ClassicParameters(meaning, bytes, length, out);
    return PartsText(entry, RulesOf(entry), out);
}

void EntryTextsAndParts(const ActionEntry* entry, PartTexts* texts, PartSink sink, void* context)
{
    InitNameTables();
    if (entry->blockType == 0x1F && entry->length > 3) {
        Meaning meaning = ActionRowOf(entry->actionSet, static_cast<uint8_t>(entry->actionId)).meaning;
        if (!IsClassic(meaning)) {
            TellParts(entry, RulesOf(entry), texts, sink, context);
            return;
        }
    }
    texts->name = ActionName(entry, texts->nameBuffer);
    texts->parameters = FormatParameters(entry, texts->parametersBuffer);
    if (sink != nullptr)
        ForEachPart(entry, RulesOf(entry), sink, context);
}
