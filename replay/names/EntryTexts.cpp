#include "names/EntryTexts.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "actions/ActionTable.h"
#include "base/Cursor.h"
#include "base/Text.h"
#include "blocks/ActionList.h"
#include "names/ActionNames.h"
#include "names/ParamFormatters.h"

namespace {

// Names of a fixed text; null where the name comes from the order or the classic
// action table (the classic id in `classic`).
struct NameOfMeaning {
    Meaning meaning;
    const char* text;
    uint8_t classic;
};

const NameOfMeaning kNames[] = {
    {Meaning::Pause, "Pause Game", 0},
    {Meaning::Resume, "Resume Game", 0},
    {Meaning::SetSpeed, "Set Game Speed", 0},
    {Meaning::SpeedUp, "Increase Game Speed", 0},
    {Meaning::SpeedDown, "Decrease Game Speed", 0},
    {Meaning::SaveGame, "Save Game", 0},
    {Meaning::SaveFinished, "Save Finished", 0},
    {Meaning::Select, nullptr, 0x16},
    {Meaning::HotKeyAssign, nullptr, 0x17},
    {Meaning::HotKeySelect, nullptr, 0x18},
    {Meaning::SubgroupNumber, "Select Subgroup", 0},
    {Meaning::Subgroup, "Select Subgroup", 0},
    {Meaning::PreSubselection, "Pre-Subselection", 0},
    {Meaning::SelectUnit, "Select Unit", 0},
    {Meaning::SelectGroundItem, "Select Ground Item", 0},
    {Meaning::CancelHeroRevival, "Cancel Hero Revival", 0},
    {Meaning::RemoveFromQueue, "Remove From Queue", 0},
    {Meaning::Cheat, "Cheat", 0},
    {Meaning::AllyOptions, "Ally Options", 0},
    {Meaning::Transfer, "Transfer Resources", 0},
    {Meaning::TriggerChat, "Trigger Chat", 0},
    {Meaning::CancelMenu, nullptr, 0x61},
    {Meaning::ScenarioTrigger, "Scenario Trigger", 0},
    {Meaning::TriggerSyncReady, "Trigger Sync Ready", 0},
    {Meaning::TrackableHit, "Trackable Hit", 0},
    {Meaning::TrackableTrack, "Trackable Track", 0},
    {Meaning::HeroMenu, nullptr, 0x65},
    {Meaning::BuildMenu, nullptr, 0x66},
    {Meaning::MinimapSignal, nullptr, 0x67},
    {Meaning::ContinueGameB, "Continue Game B", 0},
    {Meaning::ContinueGameA, "Continue Game A", 0},
    {Meaning::SyncInteger, "Sync Integer", 0},
    {Meaning::SyncReal, "Sync Real", 0},
    {Meaning::SyncBoolean, "Sync Boolean", 0},
    {Meaning::SyncUnit, "Sync Unit", 0},
    {Meaning::ClearInteger, "Clear Integer", 0},
    {Meaning::ClearReal, "Clear Real", 0},
    {Meaning::ClearBoolean, "Clear Boolean", 0},
    {Meaning::ClearUnit, "Clear Unit", 0},
    {Meaning::ArrowKey, "Arrow Key", 0},
    {Meaning::MouseEvent, "Mouse Event", 0},
    {Meaning::W3Api, "W3API", 0},
    {Meaning::SyncData, "Sync Data", 0},
    {Meaning::FrameEvent, "Frame Event", 0},
};

// Where the fields of an ability action (0x10-0x15) begin.
struct AbilityFields {
    int32_t flagBytes;
    int32_t order;
    int32_t point;  // target x, y
};

AbilityFields AbilityFieldsOf(ActionSet set)
{
    const ActionFields& facts = ActionFieldsOf(set);
    AbilityFields fields;
    fields.flagBytes = facts.abilityFlagBytes;
    fields.order = 4 + fields.flagBytes;
    fields.point = fields.order + 4 + facts.abilityPointGap;
    return fields;
}

const int32_t kCardAbility = 12;  // command-card source: object, ability, order
const int32_t kCardOrder = 16;

// Order ids: 0x000Dnnnn are built-in orders; four non-zero bytes are a
// four-character code (a unit, upgrade or ability id, first character in the high
// byte); anything else is taken as a number like a built-in order.
bool IsCode(uint32_t order)
{
    if (order >> 16 == 0x000D)
        return false;
    for (int shift = 0; shift < 32; shift += 8)
        if ((order >> shift & 0xFF) == 0)
            return false;
    return true;
}

enum class OrderTable { Ability,
                        Point,
                        Target,
                        Any };

const char* NumberedOrderName(uint32_t order, OrderTable table, EntryText* buffer)
{
    uint32_t number = order & 0xFFFF;
    if (number >= 0x100) {
        // The tables hold only the first 256 orders; the low byte alone would
        // name another one.
        snprintf(buffer->buffer, sizeof buffer->buffer, "%04X", static_cast<unsigned>(number));
        return buffer->buffer;
    }
    if (number >= 0xFC)  // those slots name the four-character orders
        return NameOrHex("", number, buffer);
    switch (table) {
    case OrderTable::Ability: return LookupAbilityName(number, buffer);
    case OrderTable::Point: return LookupPointOrderName(number, buffer);
    case OrderTable::Target: return LookupTargetOrderName(number, buffer);
    case OrderTable::Any: break;
    }
    // No two tables name the same order.
    for (const char* const* names : {AbilityNames, PointOrderNames, TargetOrderNames})
        if (names[number][0] != '\0')
            return names[number];
    return NameOrHex("", number, buffer);
}

const char* OrderName(uint32_t order, OrderTable table, EntryText* buffer)
{
    if (!IsCode(order))
        return NumberedOrderName(order, table, buffer);
    // A code at a point is a building, as the classic rule of 0x11 has it.
    return table == OrderTable::Point ? LookupActionName(0x11, buffer) : FourCharacterOrderName(order >> 24, buffer);
}

// The classic reading's own rules, on the raw bytes of its command blocks:
//   0x10  4 flags, 5 ability, 6 non-zero for a four-character order, 8 its first
//         character ('R', 'O', 'A', or a race letter)
//   0x11  5 point order, 6 non-zero for a building
//   0x12  5 target order
const char* ClassicName(Meaning meaning, const Cursor& raw, EntryText* buffer)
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
    default:  // no action id: the name of the slot
        return BlockTypeNames[0x1F];
    }
}

const char* NameOf(ActionSet set, uint8_t id, const Cursor& raw, EntryText* buffer)
{
    Meaning meaning = ActionRowOf(set, id).meaning;
    int32_t order = AbilityFieldsOf(set).order;
    switch (meaning) {
    case Meaning::Unnamed:
    case Meaning::ClassicSubgroup: return NameOrHex("", id, buffer);
    case Meaning::ClassicUnread:
    case Meaning::ClassicAbility:
    case Meaning::ClassicPointOrder:
    case Meaning::ClassicTargetOrder: return ClassicName(meaning, raw, buffer);
    case Meaning::Ability: return OrderName(raw.U32(order), OrderTable::Ability, buffer);
    case Meaning::PointOrder: return OrderName(raw.U32(order), OrderTable::Point, buffer);
    case Meaning::TargetOrder: return OrderName(raw.U32(order), OrderTable::Target, buffer);
    case Meaning::ItemOrder:
    case Meaning::TwoTargets: return OrderName(raw.U32(order), OrderTable::Any, buffer);
    case Meaning::CommandCard: {
        uint32_t cardOrder = raw.U32(kCardOrder);
        // The race build abilities (AHbu, AObu, AEbu, AUbu) place the building
        // that their code names, as the 0x11 behind them shows.
        uint32_t ability = raw.U32(kCardAbility);
        uint8_t race = static_cast<uint8_t>(ability >> 16);
        bool build = (ability & 0xFF00FFFF) == 0x41006275 && race != 0 && strchr("HOEU", race) != nullptr;
        if (build && IsCode(cardOrder))
            return LookupActionName(0x11, buffer);
        return OrderName(cardOrder, OrderTable::Any, buffer);
    }
    default: break;
    }
    for (const NameOfMeaning& name : kNames)
        if (name.meaning == meaning)
            return name.text != nullptr ? name.text : LookupActionName(name.classic, buffer);
    return NameOrHex("", id, buffer);
}

// The longest part of a text field that is shown, in bytes.
const size_t kTextFieldShown = 200;

// The text field at `at`, up to its NUL, written behind `before` as one piece (its
// first kTextFieldShown bytes, never ending inside a UTF-8 sequence). *next
// receives the offset behind the NUL. False, with nothing written, when the NUL
// is not inside the entry.
bool AppendTextField(TextBuilder& text, const Cursor& raw, int32_t at, const char* before = "",
                     int32_t* next = nullptr)
{
    if (!raw.Has(at, 1))
        return text.Stop();
    const void* nul = memchr(raw.data + at, 0, static_cast<size_t>(raw.size - at));
    if (nul == nullptr)
        return text.Stop();
    size_t count = static_cast<size_t>(static_cast<const unsigned char*>(nul) - (raw.data + at));
    if (next != nullptr)
        *next = at + static_cast<int32_t>(count) + 1;
    if (count > kTextFieldShown) {
        count = kTextFieldShown;
        while (count > 0 && (raw.data[at + count] & 0xC0) == 0x80)
            --count;
    }
    if (!text.Fits(strlen(before) + count))
        return text.Stop();
    return text.AppendBytes(before, strlen(before)) &&
           text.AppendBytes(reinterpret_cast<const char*>(raw.data + at), count);
}

// An order as FormatTrain shows one: a four-character code by the race word of
// its first character and its other three, another order as its four bytes.
bool AppendOrder(TextBuilder& text, const Cursor& raw, int32_t at)
{
    if (!raw.Has(at, 4))
        return text.Stop();
    const unsigned char* b = raw.data + at;
    if (IsCode(raw.U32(at))) {
        const unsigned char classic[9] = {0, 5, 0, 0x10, 0x40, b[0], b[1], b[2], b[3]};
        EntryText order;
        return text.Append("%s", FormatTrain(classic, sizeof classic, &order));
    }
    return text.Append("%02X %02X %02X %02X", b[0], b[1], b[2], b[3]);
}

// 0x10: the code of a four-character order, else the flags and order bytes.
bool AppendAbility(TextBuilder& text, const Cursor& raw, ActionSet set)
{
    AbilityFields fields = AbilityFieldsOf(set);
    if (raw.Has(fields.order, 4) && IsCode(raw.U32(fields.order)))
        return AppendOrder(text, raw, fields.order);
    for (int32_t i = 4; i < fields.order + 4; ++i) {
        if (!raw.Has(i, 1))
            return text.Stop();
        if (!text.Append(i == 4 ? "%02X" : " %02X", raw.Byte(i)))
            return false;
    }
    return true;
}

// 0x11: FormatBuild on the classic arrangement of the same fields (the flags'
// low byte, the order, the target x and y).
const char* BuildText(const Cursor& raw, ActionSet set, EntryText* out)
{
    AbilityFields fields = AbilityFieldsOf(set);
    unsigned char classic[17] = {0, 0, 0, 0x11};
    int32_t from[17] = {};
    from[4] = 4;
    for (int32_t i = 0; i < 4; ++i)
        from[5 + i] = fields.order + i;
    for (int32_t i = 0; i < 8; ++i)
        from[9 + i] = fields.point + i;
    int32_t length = 4;
    while (length < 17 && raw.Has(from[length], 1)) {
        classic[length] = raw.Byte(from[length]);
        ++length;
    }
    return FormatBuild(classic, length, out);
}

void AppendCommandCard(TextBuilder& text, const Cursor& raw)
{
    if (!AppendOrder(text, raw, kCardOrder))
        return;
    // The ability, when its id reads as four characters.
    char ability[4];
    for (int i = 0; i < 4; ++i) {
        uint8_t c = raw.Byte(kCardAbility + 3 - i);
        if (c < 0x21 || c > 0x7E)
            return;
        ability[i] = static_cast<char>(c);
    }
    text.Append(" (%.4s)", ability);
}

void AppendAllyOptions(TextBuilder& text, const Cursor& raw, ActionSet set)
{
    if (!raw.Has(4, 5))
        return;
    uint32_t flags = raw.U32(5);
    text.Append("slot %u: flags %08X", raw.Byte(4), static_cast<unsigned>(flags));
    uint32_t alliedVictory = ActionFieldsOf(set).alliedVictory;
    if (flags & alliedVictory)
        text.Append(", allied victory");
}

void AppendGameCache(TextBuilder& text, const Cursor& raw, bool withValue)
{
    int32_t at = 4;
    for (int i = 0; i < 3; ++i)
        if (!AppendTextField(text, raw, at, i == 0 ? "" : ", ", &at))
            return;
    if (withValue && raw.Has(at, 4))
        text.Append(" = %u", static_cast<unsigned>(raw.U32(at)));
}

}  // namespace

const char* ActionName(const ActionEntry* entry, EntryText* out)
{
    InitNameTables();
    if (entry->blockType != 0x1F)
        return BlockTypeNames[entry->blockType];  // no fallback: an empty slot stays empty
    Cursor raw(EntryBytes(entry, nullptr), entry->length);
    return NameOf(entry->actionSet, static_cast<uint8_t>(entry->actionId), raw, out);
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
    Cursor raw(bytes, length);
    ActionSet set = entry->actionSet;
    TextBuilder text(out);
    switch (ActionRowOf(set, static_cast<uint8_t>(entry->actionId)).meaning) {
    case Meaning::ClassicAbility:
        return FormatTrain(bytes, length, out);
    case Meaning::ClassicPointOrder:
        return FormatBuild(bytes, length, out);
    case Meaning::Ability:
        AppendAbility(text, raw, set);
        break;
    case Meaning::PointOrder:
        return BuildText(raw, set, out);
    case Meaning::HotKeyAssign:
        return FormatHotKeyAssign(bytes, length, out);  // the same layout in every version
    case Meaning::HotKeySelect:
        return FormatHotKeySelect(bytes, length, out);
    case Meaning::Subgroup:  // the unit type of the subgroup
        AppendOrder(text, raw, 4);
        break;
    case Meaning::RemoveFromQueue:
        if (raw.Has(4, 1) && text.Append("slot %u: ", raw.Byte(4)))
            AppendOrder(text, raw, 5);
        break;
    case Meaning::CommandCard:
        AppendCommandCard(text, raw);
        break;
    case Meaning::AllyOptions:
        AppendAllyOptions(text, raw, set);
        break;
    case Meaning::Transfer:
        if (raw.Has(4, 9))
            text.Append("slot %u: %u gold, %u lumber", raw.Byte(4), static_cast<unsigned>(raw.U32(5)),
                        static_cast<unsigned>(raw.U32(9)));
        break;
    case Meaning::SaveGame:
        AppendTextField(text, raw, 4);
        break;
    case Meaning::TriggerChat:
        AppendTextField(text, raw, 12);
        break;
    case Meaning::SyncInteger:
        AppendGameCache(text, raw, true);
        break;
    case Meaning::SyncReal:
    case Meaning::SyncBoolean:
    case Meaning::SyncUnit:
    case Meaning::ClearInteger:
    case Meaning::ClearReal:
    case Meaning::ClearBoolean:
    case Meaning::ClearUnit:
        AppendGameCache(text, raw, false);
        break;
    case Meaning::SyncData: {  // an empty value is not shown
        int32_t value = 4;
        if (AppendTextField(text, raw, 4, "", &value) && raw.Byte(value) != 0)
            AppendTextField(text, raw, value, ": ");
        break;
    }
    case Meaning::FrameEvent:  // an empty text is not shown
        if (raw.Has(12, 4) && text.Append("event %u", static_cast<unsigned>(raw.U32(12))) && raw.Byte(20) != 0)
            AppendTextField(text, raw, 20, ": ");
        break;
    default:
        return FormatHexParams(bytes, length, out);
    }
    return text.Get();
}
