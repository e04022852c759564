#include "VersionedNames.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ActionList.h"
#include "ActionNames.h"
#include "ParamFormatters.h"
#include "RawBytes.h"

namespace {

// What the first action of an entry means; the same meaning has the same text in
// every set, whatever its id there.
enum class Meaning : uint8_t {
    Unnamed,  // no layout in the set, or one of unknown meaning: the id's fallback
    Pause,
    Resume,
    SetSpeed,
    SpeedUp,
    SpeedDown,
    SaveGame,
    SaveFinished,
    Ability,      // 0x10
    PointOrder,   // 0x11
    TargetOrder,  // 0x12
    ItemOrder,    // 0x13
    TwoTargets,   // 0x14, 0x15
    Select,
    HotKeyAssign,
    HotKeySelect,
    SubgroupNumber,  // before 1.14b
    Subgroup,        // 1.14b on
    PreSubselection,
    SelectUnit,
    SelectGroundItem,
    CancelHeroRevival,
    RemoveFromQueue,
    Cheat,
    AllyOptions,
    Transfer,
    TriggerChat,
    CancelMenu,
    ScenarioTrigger,
    TriggerSyncReady,
    TrackableHit,
    TrackableTrack,
    HeroMenu,
    BuildMenu,
    MinimapSignal,
    ContinueGameB,
    ContinueGameA,
    SyncInteger,
    SyncReal,
    SyncBoolean,
    SyncUnit,
    ClearInteger,
    ClearReal,
    ClearBoolean,
    ClearUnit,
    ArrowKey,
    MouseEvent,
    W3Api,
    SyncData,
    FrameEvent,
    CommandCard,
};

Meaning MeaningOf(ActionSet set, uint8_t id)
{
    const bool early = set == ActionSet::Early;
    const bool reworked = set >= ActionSet::Patch114b;  // subgroups; 0x1B-0x1D moved up by one
    const bool reforged = set >= ActionSet::Reforged;
    const bool renumbered = set == ActionSet::Renumbered;
    switch (id) {
    case 0x01: return Meaning::Pause;
    case 0x02: return Meaning::Resume;
    case 0x03: return Meaning::SetSpeed;
    case 0x04: return Meaning::SpeedUp;
    case 0x05: return Meaning::SpeedDown;
    case 0x06: return Meaning::SaveGame;
    case 0x07: return Meaning::SaveFinished;
    case 0x10: return Meaning::Ability;
    case 0x11: return Meaning::PointOrder;
    case 0x12: return Meaning::TargetOrder;
    case 0x13: return Meaning::ItemOrder;
    case 0x14:
    case 0x15: return Meaning::TwoTargets;
    case 0x16: return Meaning::Select;
    case 0x17: return Meaning::HotKeyAssign;
    case 0x18: return Meaning::HotKeySelect;
    case 0x19: return reworked ? Meaning::Subgroup : Meaning::SubgroupNumber;
    case 0x1A: return reworked ? Meaning::PreSubselection : Meaning::Unnamed;
    case 0x1B: return reworked ? Meaning::SelectUnit : Meaning::SelectGroundItem;
    case 0x1C: return reworked ? Meaning::SelectGroundItem : Meaning::CancelHeroRevival;
    case 0x1D: return reworked ? Meaning::CancelHeroRevival : Meaning::RemoveFromQueue;
    case 0x1E: return reworked ? Meaning::RemoveFromQueue : Meaning::Unnamed;
    case 0x20: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x28:
    case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x2F: case 0x30:
    case 0x31: case 0x32: return Meaning::Cheat;
    case 0x50: return Meaning::AllyOptions;
    case 0x51: return Meaning::Transfer;
    case 0x60: return Meaning::TriggerChat;
    case 0x61: return Meaning::CancelMenu;
    case 0x62: return Meaning::ScenarioTrigger;
    // From 1.07 on an id was added below 0x64: the menus and what follows them
    // moved up by one.
    case 0x63: return early ? Meaning::Unnamed : Meaning::TriggerSyncReady;
    case 0x64: return early ? Meaning::Unnamed : Meaning::TrackableHit;
    case 0x65: return early ? Meaning::HeroMenu : Meaning::TrackableTrack;
    case 0x66: return early ? Meaning::BuildMenu : Meaning::HeroMenu;
    case 0x67: return early ? Meaning::MinimapSignal : Meaning::BuildMenu;
    case 0x68: return early ? Meaning::ContinueGameB : Meaning::MinimapSignal;
    case 0x69: return early ? Meaning::ContinueGameA : Meaning::ContinueGameB;
    case 0x6A: return early ? Meaning::Unnamed : Meaning::ContinueGameA;
    default: break;
    }
    if (early)
        return Meaning::Unnamed;
    switch (id) {
    case 0x6B: return Meaning::SyncInteger;
    case 0x6C: return Meaning::SyncReal;
    case 0x6D: return Meaning::SyncBoolean;
    case 0x6E: return Meaning::SyncUnit;
    case 0x70: return Meaning::ClearInteger;
    case 0x71: return Meaning::ClearReal;
    case 0x72: return Meaning::ClearBoolean;
    case 0x73: return Meaning::ClearUnit;
    case 0x75: return Meaning::ArrowKey;
    case 0x76: return reforged ? Meaning::MouseEvent : Meaning::Unnamed;
    // 2.0.2 dropped the W3API action and numbered the ones above it one lower.
    case 0x77: return renumbered ? Meaning::SyncData : Meaning::W3Api;
    case 0x78: return renumbered ? Meaning::FrameEvent : reforged ? Meaning::SyncData : Meaning::Unnamed;
    case 0x79: return renumbered || !reforged ? Meaning::Unnamed : Meaning::FrameEvent;
    case 0x7A: return renumbered ? Meaning::CommandCard : Meaning::Unnamed;
    case 0x7B: return set == ActionSet::Reforged ? Meaning::CommandCard : Meaning::Unnamed;
    default: return Meaning::Unnamed;
    }
}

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
    AbilityFields fields;
    fields.flagBytes = set >= ActionSet::Patch113 ? 2 : 1;
    fields.order = 4 + fields.flagBytes;
    fields.point = fields.order + 4 + (set >= ActionSet::Patch107 ? 8 : 0);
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

enum class OrderTable { Ability, Point, Target, Any };

const char* NumberedOrderName(uint32_t order, OrderTable table)
{
    uint32_t number = order & 0xFFFF;
    if (number >= 0x100) {
        // The tables hold only the first 256 orders; the low byte alone would
        // name another one.
        static char wide[8];
        snprintf(wide, sizeof wide, "%04X", static_cast<unsigned>(number));
        return wide;
    }
    if (number >= 0xFC)  // those slots name the four-character orders
        return NameOrHex("", number);
    switch (table) {
    case OrderTable::Ability: return LookupAbilityName(number);
    case OrderTable::Point: return LookupPointOrderName(number);
    case OrderTable::Target: return LookupTargetOrderName(number);
    case OrderTable::Any: break;
    }
    // No two tables name the same order.
    for (const char* const* names : {AbilityNames, PointOrderNames, TargetOrderNames})
        if (names[number][0] != '\0')
            return names[number];
    return NameOrHex("", number);
}

const char* OrderName(uint32_t order, OrderTable table)
{
    if (!IsCode(order))
        return NumberedOrderName(order, table);
    // A code at a point is a building, as the classic rule of 0x11 has it.
    return table == OrderTable::Point ? LookupActionName(0x11) : FourCharacterOrderName(order >> 24);
}

const char* NameOf(ActionSet set, uint8_t id, const RawBytes& raw)
{
    Meaning meaning = MeaningOf(set, id);
    int32_t order = AbilityFieldsOf(set).order;
    switch (meaning) {
    case Meaning::Unnamed: return NameOrHex("", id);
    case Meaning::Ability: return OrderName(raw.U32(order), OrderTable::Ability);
    case Meaning::PointOrder: return OrderName(raw.U32(order), OrderTable::Point);
    case Meaning::TargetOrder: return OrderName(raw.U32(order), OrderTable::Target);
    case Meaning::ItemOrder:
    case Meaning::TwoTargets: return OrderName(raw.U32(order), OrderTable::Any);
    case Meaning::CommandCard: {
        uint32_t cardOrder = raw.U32(kCardOrder);
        // The race build abilities (AHbu, AObu, AEbu, AUbu) place the building
        // that their code names, as the 0x11 behind them shows.
        uint32_t ability = raw.U32(kCardAbility);
        uint8_t race = static_cast<uint8_t>(ability >> 16);
        bool build = (ability & 0xFF00FFFF) == 0x41006275 && race != 0 && strchr("HOEU", race) != nullptr;
        if (build && IsCode(cardOrder))
            return LookupActionName(0x11);
        return OrderName(cardOrder, OrderTable::Any);
    }
    default: break;
    }
    for (const NameOfMeaning& name : kNames)
        if (name.meaning == meaning)
            return name.text != nullptr ? name.text : LookupActionName(name.classic);
    return NameOrHex("", id);
}

// A text in a fixed buffer, appended to one piece at a time: a piece is written
// whole or not at all, and once one is not written the text ends there.
class Text {
public:
    Text(char* buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }

#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    bool Append(const char* format, ...)
    {
        char piece[96];
        va_list args;
        va_start(args, format);
        int written = vsnprintf(piece, sizeof piece, format, args);
        va_end(args);
        if (written < 0 || static_cast<size_t>(written) >= sizeof piece)
            return Stop();
        return AppendBytes(piece, static_cast<size_t>(written));
    }
    bool AppendBytes(const char* bytes, size_t count)
    {
        if (ended_ || length_ + count >= size_)
            return Stop();
        memcpy(buffer_ + length_, bytes, count);
        length_ += count;
        buffer_[length_] = '\0';
        return true;
    }
    bool Fits(size_t count) const { return !ended_ && length_ + count < size_; }
    bool Stop()
    {
        ended_ = true;
        return false;
    }
    const char* Get() const { return buffer_; }

private:
    char* buffer_;
    size_t size_;
    size_t length_ = 0;
    bool ended_ = false;
};

// The longest part of a text field that is shown, in bytes.
const size_t kTextFieldShown = 200;

// The text field at `at`, up to its NUL, written behind `before` as one piece (its
// first kTextFieldShown bytes, never ending inside a UTF-8 sequence). *next
// receives the offset behind the NUL. False, with nothing written, when the NUL
// is not inside the entry.
bool AppendTextField(Text& text, const RawBytes& raw, int32_t at, const char* before = "",
                     int32_t* next = nullptr)
{
    if (!raw.Has(at, 1))
        return text.Stop();
    const void* nul = memchr(raw.data + at, 0, static_cast<size_t>(raw.length - at));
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
bool AppendOrder(Text& text, const RawBytes& raw, int32_t at)
{
    if (!raw.Has(at, 4))
        return text.Stop();
    const unsigned char* b = raw.data + at;
    if (IsCode(raw.U32(at))) {
        const unsigned char classic[9] = {0, 5, 0, 0x10, 0x40, b[0], b[1], b[2], b[3]};
        return text.Append("%s", FormatTrain(classic, sizeof classic));
    }
    return text.Append("%02X %02X %02X %02X", b[0], b[1], b[2], b[3]);
}

// 0x10: the code of a four-character order, else the flags and order bytes.
bool AppendAbility(Text& text, const RawBytes& raw, ActionSet set)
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
const char* BuildText(const RawBytes& raw, ActionSet set)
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
    return FormatBuild(classic, length);
}

void AppendCommandCard(Text& text, const RawBytes& raw)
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

void AppendAllyOptions(Text& text, const RawBytes& raw, ActionSet set)
{
    if (!raw.Has(4, 5))
        return;
    uint32_t flags = raw.U32(5);
    text.Append("slot %u: flags %08X", raw.Byte(4), static_cast<unsigned>(flags));
    uint32_t alliedVictory = set == ActionSet::Early ? 0x200 : 0x400;  // moved in 1.07
    if (flags & alliedVictory)
        text.Append(", allied victory");
}

void AppendGameCache(Text& text, const RawBytes& raw, bool withValue)
{
    int32_t at = 4;
    for (int i = 0; i < 3; ++i)
        if (!AppendTextField(text, raw, at, i == 0 ? "" : ", ", &at))
            return;
    if (withValue && raw.Has(at, 4))
        text.Append(" = %u", static_cast<unsigned>(raw.U32(at)));
}

}  // namespace

const char* VersionedActionName(const ActionEntry* entry)
{
    RawBytes raw{EntryBytes(entry, nullptr), entry->length};
    return NameOf(entry->owner->actionSet, static_cast<uint8_t>(entry->actionId), raw);
}

const char* VersionedParameters(const ActionEntry* entry)
{
    int32_t length = 0;
    const unsigned char* bytes = EntryBytes(entry, &length);
    RawBytes raw{bytes, length};
    ActionSet set = entry->owner->actionSet;
    static char buffer[512];
    Text text(buffer, sizeof buffer);
    switch (MeaningOf(set, static_cast<uint8_t>(entry->actionId))) {
    case Meaning::Ability:
        AppendAbility(text, raw, set);
        break;
    case Meaning::PointOrder:
        return BuildText(raw, set);
    case Meaning::HotKeyAssign:
        return FormatHotKeyAssign(bytes, length);  // the same layout in every version
    case Meaning::HotKeySelect:
        return FormatHotKeySelect(bytes, length);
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
        return FormatHexParams(bytes, length);
    }
    return text.Get();
}
