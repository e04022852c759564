/*
 * Splits a command block into its actions and reads their fields, using rows that say, for each
 * format set, what an id means and how its fields lie. The rows are expanded at compile time into
 * a row pointer and a fixed size per set and id, so an action of fixed size is stepped over by
 * lookup and only the others go through WalkFields. DecodeActions finds the sizes and leaves the
 * fields of an action that walks unread until DecodedAction::Read asks for them; a first action
 * cut short is decoded at once, with checks. WalkActions uses the same sizes but stores nothing,
 * which tells whether a block fits a set. WalkFields, WholeFields and DecodeFields must agree on
 * the bytes each field type takes.
 */
#include "actions/ActionTable.h"

#include <cstdlib>
#include <cstring>

#include "base/Cursor.h"

namespace {

using S = ActionSet;
using M = Meaning;
using N = FieldName;
using T = FieldType;
using W = FieldShown;

const S kFirst = S::Early;  // the first set that has fields
const S kLast = S::Renumbered;

// ---- the fields of each meaning, in the order they lie ----
//
//   name, type, size, shown, lead, tail, options, words

constexpr FieldWord kSelectModes[] = {{1, "select"}, {2, "deselect"}, {0, nullptr}};
// A field row keeps only the pointer to such a list, no count, so the entry with a null word has
// to stay last.
constexpr FieldWord kSubgroupUpdate[] = {{0xFF, "update"}, {0, nullptr}};

// C++ has no arrays of length zero, so one blank row stands here and a field count of 0 keeps it
// from being read.
constexpr FieldRow kNone[] = {{}};  // no fields (the count says so)

constexpr FieldRow kSpeed[] = {{N::Value, T::Byte, 0, W::Number, "speed ", "", 0, nullptr}};
constexpr FieldRow kSaveGame[] = {{N::Text, T::Text, 0, W::Text, "", "", 0, nullptr}};
constexpr FieldRow kSaveFinished[] = {{N::Bytes, T::Skip, 4, W::Hidden, "", "", 0, nullptr}};

constexpr FieldRow kPoint = {N::Point, T::Pair, 0, W::Point, "", "", 0, nullptr};
constexpr FieldRow kTargetField = {N::Target, T::Pair, 0, W::Target, "", "", 0, nullptr};

// The ability actions: flags, the order, from 1.07 two dwords, then what it acts
// on; a code no name tells is ordered by the neutral verb.
constexpr FieldRow kFlags = {N::Flags, T::Flags, 0, W::Hidden, "", "", 0, nullptr};
constexpr FieldRow kGap = {N::Bytes, T::Gap, 0, W::Hidden, "", "", 0, nullptr};
constexpr FieldRow kOrder = {N::Order, T::Dword, 0, W::Order, "", "Order", 0, nullptr};
// Differs from kOrder only in the verb for a code without a name.
constexpr FieldRow kBuildOrder = {N::Order, T::Dword, 0, W::Order, "", "Build", 0, nullptr};
constexpr FieldRow kItem = {N::Item, T::Pair, 0, W::Item, "", "", 0, nullptr};
// Then a second order at a second point (0x15: on an object).
constexpr FieldRow kSecondOrder = {N::SecondOrder, T::Dword, 0, W::SecondOrder, "", "", 0, nullptr};
constexpr FieldRow kNineBytes = {N::Bytes, T::Skip, 9, W::Hidden, "", "", 0, nullptr};
constexpr FieldRow kSecondPoint = {N::SecondPoint, T::Pair, 0, W::SecondPoint, "", "", 0, nullptr};

// The same rows serve the sets from Early on because the flags and the gap take their width from
// kFacts. Action 0x10 is 1 + 1 + 4 + 0 = 6 bytes in Early, 1 + 1 + 4 + 8 = 14 in 1.07 and 15 from
// 1.13 on, where the flags are two bytes wide.
constexpr FieldRow kAbility[] = {kFlags, kOrder, kGap};
constexpr FieldRow kPointOrder[] = {kFlags, kBuildOrder, kGap, kPoint};
constexpr FieldRow kTargetOrder[] = {kFlags, kOrder, kGap, kPoint, kTargetField};
constexpr FieldRow kItemOrder[] = {kFlags, kOrder, kGap, kPoint, kTargetField, kItem};
constexpr FieldRow kTwoTargets[] = {kFlags, kOrder, kGap, kPoint, kSecondOrder, kNineBytes, kSecondPoint};
constexpr FieldRow kTwoTargetsOnObject[] = {kFlags, kOrder, kGap, kPoint, kSecondOrder, kNineBytes, kSecondPoint,
                                            kTargetField};

// The array takes its length from the field right before it, so nothing may come between the count
// and the units. With a count of 3 the action is 1 + 1 + 2 + 3 * 8 = 28 bytes.
constexpr FieldRow kSelect[] = {
    {N::Mode, T::Byte, 0, W::Word, "mode ", ",", 0, kSelectModes},
    {N::Count, T::Word, 0, W::Count, " ", " unit", 0, nullptr},
    {N::Units, T::Array, 8, W::Hidden, "", "", 0, nullptr},
};
constexpr FieldRow kHotKeyAssign[] = {
    {N::Group, T::Byte, 0, W::Number, "group ", "", kOneBased, nullptr},
    {N::Count, T::Word, 0, W::Count, ": ", " unit", 0, nullptr},
    {N::Units, T::Array, 8, W::Hidden, "", "", 0, nullptr},
};
constexpr FieldRow kHotKeySelect[] = {
    {N::Group, T::Byte, 0, W::Number, "group ", "", kOneBased, nullptr},
    {N::Bytes, T::Skip, 1, W::Hidden, "", "", 0, nullptr},
};
constexpr FieldRow kSubgroupNumber[] = {{N::Value, T::Byte, 0, W::Word, "subgroup ", "", 0, kSubgroupUpdate}};
constexpr FieldRow kSubgroup[] = {
    {N::Object, T::Dword, 0, W::Object, "", "", 0, nullptr},
    {N::Target, T::Pair, 0, W::Hidden, "", "", 0, nullptr},
};
constexpr FieldRow kSelectTarget[] = {{N::Bytes, T::Skip, 1, W::Hidden, "", "", 0, nullptr}, kTargetField};
constexpr FieldRow kTarget[] = {kTargetField};
constexpr FieldRow kRemoveFromQueue[] = {
    {N::Slot, T::Byte, 0, W::Number, "slot ", ": ", 0, nullptr},
    {N::Object, T::Dword, 0, W::Object, "", "", 0, nullptr},
};
constexpr FieldRow kCheatAmount[] = {
    {N::Bytes, T::Skip, 1, W::Hidden, "", "", 0, nullptr},
    {N::Amount, T::Dword, 0, W::Signed, "amount ", "", 0, nullptr},
};
constexpr FieldRow kCheatValue[] = {{N::Value, T::Real, 0, W::Real, "value ", "", 0, nullptr}};
// The third row takes no bytes: it masks the dword before it with the set's allied victory bit, so
// it must stay directly behind the flags. Flags of 0x400 give a set bit from 1.07 on, but 0 in
// Early, whose bit is 0x200.
constexpr FieldRow kAllyOptions[] = {
    {N::Slot, T::Byte, 0, W::Number, "slot ", "", 0, nullptr},
    {N::Flags, T::Dword, 0, W::Number, ": flags ", "", 0, nullptr},
    {N::Flags, T::AlliedVictory, 0, W::Flag, ", allied victory", "", 0, nullptr},
};
constexpr FieldRow kTransfer[] = {
    {N::Slot, T::Byte, 0, W::Number, "to slot ", "", 0, nullptr},
    {N::Amount, T::Dword, 0, W::Number, ": ", " gold", 0, nullptr},
    {N::Amount, T::Dword, 0, W::Number, ", ", " lumber", 0, nullptr},
};
constexpr FieldRow kTriggerChat[] = {
    {N::Bytes, T::Skip, 8, W::Hidden, "", "", 0, nullptr},
    {N::Text, T::Text, 0, W::Text, "", "", 0, nullptr},
};
// Dwords that no fact names, as their values.
constexpr FieldRow kValue = {N::Value, T::Dword, 0, W::Listed, "", "", 0, nullptr};
constexpr FieldRow kTwoValues[] = {kValue, kValue};
constexpr FieldRow kThreeValues[] = {kValue, kValue, kValue};
constexpr FieldRow kFourValues[] = {kValue, kValue, kValue, kValue};
constexpr FieldRow kMinimapSignal[] = {kPoint, {N::Bytes, T::Skip, 4, W::Hidden, "", "", 0, nullptr}};
// The game cache: file, mission and key, then what the action stores.
constexpr FieldRow kCacheFile = {N::Text, T::Text, 0, W::Text, "", "", 0, nullptr};
constexpr FieldRow kCacheText = {N::Text, T::Text, 0, W::Text, ", ", "", 0, nullptr};
constexpr FieldRow kCacheKey[] = {kCacheFile, kCacheText, kCacheText};
constexpr FieldRow kCacheInteger[] = {kCacheFile, kCacheText, kCacheText, {N::Value, T::Dword, 0, W::Number, " = ", "", kWhenWhole, nullptr}};
// The same length as kCacheInteger, but the last four bytes are stepped over unread and hidden.
// With one-letter file, mission and key the action is 1 + 2 + 2 + 2 + 4 = 11 bytes, each text
// counting its closing zero.
constexpr FieldRow kCacheValue[] = {kCacheFile, kCacheText, kCacheText, {N::Value, T::Skip, 4, W::Hidden, "", "", 0, nullptr}};
// A unit's state: the unit, its items, hero data, abilities and the rest.
constexpr FieldRow kCacheUnit[] = {
    kCacheFile,
    kCacheText,
    kCacheText,
    {N::Bytes, T::Skip, 4, W::Hidden, "", "", 0, nullptr},
    {N::Count, T::Dword, 0, W::Hidden, "", "", 0, nullptr},
    {N::Bytes, T::Array, 12, W::Hidden, "", "", 0, nullptr},
    {N::Bytes, T::Skip, 12 * 4, W::Hidden, "", "", 0, nullptr},
    {N::Count, T::Dword, 0, W::Hidden, "", "", 0, nullptr},
    {N::Bytes, T::Array, 8, W::Hidden, "", "", 0, nullptr},
    {N::Bytes, T::Skip, 12, W::Hidden, "", "", 0, nullptr},
    {N::Count, T::Dword, 0, W::Hidden, "", "", 0, nullptr},
    {N::Bytes, T::Array, 4, W::Hidden, "", "", 0, nullptr},
    {N::Bytes, T::Skip, 4 + 2, W::Hidden, "", "", 0, nullptr},
};
constexpr FieldRow kArrowKey[] = {{N::Value, T::Byte, 0, W::Number, "key ", "", 0, nullptr}};
constexpr FieldRow kMouseEvent[] = {
    {N::Value, T::Byte, 0, W::Number, "event ", "", 0, nullptr},
    kPoint,
    {N::Value, T::Byte, 0, W::Number, ", button ", "", 0, nullptr},
};
// Three dwords, the last the length of what follows.
constexpr FieldRow kW3Api[] = {
    {N::Value, T::Dword, 0, W::Number, "command ", "", 0, nullptr},
    {N::Value, T::Dword, 0, W::Number, ", data ", "", 0, nullptr},
    {N::Length, T::Dword, 0, W::Number, ", ", " bytes", 0, nullptr},
    {N::Bytes, T::Blob, 0, W::Hidden, "", "", 0, nullptr},
};
// An empty value is not shown.
constexpr FieldRow kSyncData[] = {
    {N::Text, T::Text, 0, W::Text, "", "", 0, nullptr},
    {N::Text, T::Text, 0, W::Text, ": ", "", kWhenFilled, nullptr},
    {N::Bytes, T::Skip, 4, W::Hidden, "", "", 0, nullptr},
};
constexpr FieldRow kFrameEvent[] = {
    {N::Bytes, T::Skip, 8, W::Hidden, "", "", 0, nullptr},
    {N::Value, T::Dword, 0, W::Number, "event ", "", 0, nullptr},
    {N::Bytes, T::Skip, 4, W::Hidden, "", "", 0, nullptr},
    {N::Text, T::Text, 0, W::Text, ": ", "", kWhenFilled, nullptr},
};
// The command card's source: the object, the ability and the order it gives.
constexpr FieldRow kCommandCard[] = {
    {N::Target, T::Pair, 0, W::Hidden, "", "", 0, nullptr},
    {N::Ability, T::Dword, 0, W::Hidden, "", "", 0, nullptr},
    {N::Order, T::Dword, 0, W::CardOrder, "", "Order", 0, nullptr},
};
// Bytes that no fact names.
constexpr FieldRow kSkip4[] = {{N::Bytes, T::Skip, 4, W::Hidden, "", "", 0, nullptr}};
constexpr FieldRow kSkip8[] = {{N::Bytes, T::Skip, 8, W::Hidden, "", "", 0, nullptr}};
constexpr FieldRow kSkip9[] = {{N::Bytes, T::Skip, 9, W::Hidden, "", "", 0, nullptr}};
constexpr FieldRow kSkip20[] = {{N::Bytes, T::Skip, 20, W::Hidden, "", "", 0, nullptr}};

// The field count is deduced from the array, so it cannot get out of step with the list. These
// rows are marked as laid out, which lets the walk size them.
template <size_t Count>
constexpr ActionRow Row(uint8_t first, uint8_t last, S from, S to, M meaning, const char* verb,
                        const FieldRow (&fields)[Count])
{
    // The decoded values of an action lie in an array of fixed room. The longest list here is
    // kCacheUnit with 13 fields, so kMaxFields cannot go below that; a longer list stops the build
    // instead of overrunning the array.
    static_assert(Count <= kMaxFields, "room for the fields of a decoded action");
    return {first, last, from, to, meaning, true, verb, fields, static_cast<uint8_t>(Count)};
}

// A row of no fields: the id alone.
constexpr ActionRow Row(uint8_t first, uint8_t last, S from, S to, M meaning, const char* verb)
{
    // Laid out with no fields gives a size of 1, so the walk steps over the id and goes on. That
    // differs from a row that is not laid out, where the walk stops.
    return {first, last, from, to, meaning, true, verb, kNone, 0};
}

// The classic set's rows: never walked.
constexpr ActionRow Classic(uint8_t id, M meaning)
{
    // Not being laid out gives a fixed size of -1, so ActionLength fails on every classic id. The
    // row serves to give the id its meaning.
    return {id, id, S::Classic, S::Classic, meaning, false, nullptr, kNone, 0};
}

// What the ids mean and how their fields lie, by set. From 1.07 an id was added
// below 0x64, so the menus and what follows them moved up by one; 1.14b reworked
// the subgroups and moved 0x1B-0x1D up by one; 2.0.2 dropped the W3API action and
// numbered the ones above it one lower. Unnamed rows are actions of known size
// that no fact names.
constexpr ActionRow kRows[] = {
    Classic(0x00, M::ClassicUnread),
    Classic(0x10, M::ClassicAbility),
    Classic(0x11, M::ClassicPointOrder),
    Classic(0x12, M::ClassicTargetOrder),
    Classic(0x16, M::ClassicSelect),
    Classic(0x17, M::ClassicHotKeyAssign),
    Classic(0x18, M::ClassicHotKeySelect),
    Classic(0x19, M::ClassicSubgroup),
    Classic(0x61, M::CancelMenu),
    Classic(0x65, M::HeroMenu),
    Classic(0x66, M::BuildMenu),
    Classic(0x67, M::ClassicMinimapSignal),

    Row(0x01, 0x01, kFirst, kLast, M::Pause, "Pause Game"),
    Row(0x02, 0x02, kFirst, kLast, M::Resume, "Resume Game"),
    Row(0x03, 0x03, kFirst, kLast, M::SetSpeed, "Set Game Speed", kSpeed),
    Row(0x04, 0x04, kFirst, kLast, M::SpeedUp, "Increase Game Speed"),
    Row(0x05, 0x05, kFirst, kLast, M::SpeedDown, "Decrease Game Speed"),
    Row(0x06, 0x06, kFirst, kLast, M::SaveGame, "Save Game", kSaveGame),
    Row(0x07, 0x07, kFirst, kLast, M::SaveFinished, "Save Finished", kSaveFinished),
    Row(0x10, 0x10, kFirst, kLast, M::Ability, nullptr, kAbility),
    Row(0x11, 0x11, kFirst, kLast, M::PointOrder, nullptr, kPointOrder),
    Row(0x12, 0x12, kFirst, kLast, M::TargetOrder, nullptr, kTargetOrder),
    Row(0x13, 0x13, kFirst, kLast, M::ItemOrder, nullptr, kItemOrder),
    Row(0x14, 0x14, kFirst, kLast, M::TwoTargets, nullptr, kTwoTargets),
    Row(0x15, 0x15, kFirst, kLast, M::TwoTargets, nullptr, kTwoTargetsOnObject),
    Row(0x16, 0x16, kFirst, kLast, M::Select, "Select", kSelect),
    Row(0x17, 0x17, kFirst, kLast, M::HotKeyAssign, "HotKey Assign", kHotKeyAssign),
    Row(0x18, 0x18, kFirst, kLast, M::HotKeySelect, "HotKey Select", kHotKeySelect),
    Row(0x19, 0x19, kFirst, S::Patch113, M::SubgroupNumber, "Select Subgroup", kSubgroupNumber),
    Row(0x1A, 0x1A, kFirst, S::Patch113, M::Unnamed, nullptr, kSkip9),
    Row(0x1B, 0x1B, kFirst, S::Patch113, M::SelectGroundItem, "Select Ground Item", kSelectTarget),
    Row(0x1C, 0x1C, kFirst, S::Patch113, M::CancelHeroRevival, "Cancel Hero Revival", kTarget),
    Row(0x1D, 0x1D, kFirst, S::Patch113, M::RemoveFromQueue, "Remove From Queue", kRemoveFromQueue),
    Row(0x19, 0x19, S::Patch114b, kLast, M::Subgroup, "Select Subgroup", kSubgroup),
    Row(0x1A, 0x1A, S::Patch114b, kLast, M::PreSubselection, "Pre-Subselection"),
    Row(0x1B, 0x1B, S::Patch114b, kLast, M::SelectUnit, "Select Unit", kSelectTarget),
    Row(0x1C, 0x1C, S::Patch114b, kLast, M::SelectGroundItem, "Select Ground Item", kSelectTarget),
    Row(0x1D, 0x1D, S::Patch114b, kLast, M::CancelHeroRevival, "Cancel Hero Revival", kTarget),
    Row(0x1E, 0x1E, S::Patch114b, kLast, M::RemoveFromQueue, "Remove From Queue", kRemoveFromQueue),
    // The cheats; those that carry a value: an amount or a number.
    Row(0x20, 0x20, kFirst, kLast, M::Cheat, "Cheat"),
    Row(0x21, 0x21, kFirst, kLast, M::Unnamed, nullptr, kSkip8),  // no cheat we know
    Row(0x22, 0x26, kFirst, kLast, M::Cheat, "Cheat"),
    Row(0x27, 0x28, kFirst, kLast, M::Cheat, "Cheat", kCheatAmount),
    Row(0x29, 0x2C, kFirst, kLast, M::Cheat, "Cheat"),
    Row(0x2D, 0x2D, kFirst, kLast, M::Cheat, "Cheat", kCheatAmount),
    Row(0x2E, 0x2E, kFirst, kLast, M::Cheat, "Cheat", kCheatValue),
    Row(0x2F, 0x32, kFirst, kLast, M::Cheat, "Cheat"),
    Row(0x50, 0x50, kFirst, kLast, M::AllyOptions, "Ally Options", kAllyOptions),
    Row(0x51, 0x51, kFirst, kLast, M::Transfer, "Transfer Resources", kTransfer),
    Row(0x60, 0x60, kFirst, kLast, M::TriggerChat, "Trigger Chat", kTriggerChat),
    Row(0x61, 0x61, kFirst, kLast, M::CancelMenu, "Cancel Menu"),
    Row(0x62, 0x62, S::Early, S::Early, M::ScenarioTrigger, "Scenario Trigger", kTwoValues),
    Row(0x63, 0x64, S::Early, S::Early, M::Unnamed, nullptr, kSkip8),
    Row(0x65, 0x65, S::Early, S::Early, M::HeroMenu, "Open Hero Menu"),
    Row(0x66, 0x66, S::Early, S::Early, M::BuildMenu, "Open Build Menu"),
    Row(0x67, 0x67, S::Early, S::Early, M::MinimapSignal, "Minimap Signal", kMinimapSignal),
    Row(0x68, 0x68, S::Early, S::Early, M::ContinueGameB, "Continue Game B", kFourValues),
    Row(0x69, 0x69, S::Early, S::Early, M::ContinueGameA, "Continue Game A", kFourValues),
    Row(0x62, 0x62, S::Patch107, kLast, M::ScenarioTrigger, "Scenario Trigger", kThreeValues),
    Row(0x63, 0x63, S::Patch107, kLast, M::TriggerSyncReady, "Trigger Sync Ready", kTwoValues),
    Row(0x64, 0x64, S::Patch107, kLast, M::TrackableHit, "Trackable Hit", kTarget),
    Row(0x65, 0x65, S::Patch107, kLast, M::TrackableTrack, "Trackable Track", kTarget),
    Row(0x66, 0x66, S::Patch107, kLast, M::HeroMenu, "Open Hero Menu"),
    Row(0x67, 0x67, S::Patch107, kLast, M::BuildMenu, "Open Build Menu"),
    Row(0x68, 0x68, S::Patch107, kLast, M::MinimapSignal, "Minimap Signal", kMinimapSignal),
    Row(0x69, 0x69, S::Patch107, kLast, M::ContinueGameB, "Continue Game B", kFourValues),
    Row(0x6A, 0x6A, S::Patch107, kLast, M::ContinueGameA, "Continue Game A", kFourValues),
    Row(0x6B, 0x6B, S::Patch107, kLast, M::SyncInteger, "Sync Integer", kCacheInteger),
    Row(0x6C, 0x6C, S::Patch107, kLast, M::SyncReal, "Sync Real", kCacheValue),
    Row(0x6D, 0x6D, S::Patch107, kLast, M::SyncBoolean, "Sync Boolean", kCacheValue),
    Row(0x6E, 0x6E, S::Patch107, kLast, M::SyncUnit, "Sync Unit", kCacheUnit),
    Row(0x70, 0x70, S::Patch107, kLast, M::ClearInteger, "Clear Integer", kCacheKey),
    Row(0x71, 0x71, S::Patch107, kLast, M::ClearReal, "Clear Real", kCacheKey),
    Row(0x72, 0x72, S::Patch107, kLast, M::ClearBoolean, "Clear Boolean", kCacheKey),
    Row(0x73, 0x73, S::Patch107, kLast, M::ClearUnit, "Clear Unit", kCacheKey),
    Row(0x75, 0x75, S::Patch107, kLast, M::ArrowKey, "Arrow Key", kArrowKey),
    Row(0x76, 0x76, S::Reforged, kLast, M::MouseEvent, "Mouse Event", kMouseEvent),
    Row(0x77, 0x77, S::Patch107, S::Reforged, M::W3Api, "W3API", kW3Api),
    Row(0x78, 0x78, S::Reforged, S::Reforged, M::SyncData, "Sync", kSyncData),
    Row(0x79, 0x79, S::Reforged, S::Reforged, M::FrameEvent, "Frame Event", kFrameEvent),
    Row(0x7A, 0x7A, S::Patch107, S::Reforged, M::Unnamed, nullptr, kSkip20),
    Row(0x7B, 0x7B, S::Reforged, S::Reforged, M::CommandCard, "Command Card", kCommandCard),
    Row(0x77, 0x77, S::Renumbered, S::Renumbered, M::SyncData, "Sync", kSyncData),
    Row(0x78, 0x78, S::Renumbered, S::Renumbered, M::FrameEvent, "Frame Event", kFrameEvent),
    Row(0x79, 0x79, S::Renumbered, S::Renumbered, M::Unnamed, nullptr, kSkip20),
    Row(0x7A, 0x7A, S::Renumbered, S::Renumbered, M::CommandCard, "Command Card", kCommandCard),
    Row(0x92, 0x92, S::Patch107, kLast, M::Unnamed, nullptr, kSkip4),
    Row(0x94, 0x94, S::Patch107, kLast, M::Unnamed, nullptr, kSkip4),
};

// The rows of ids that no row gives.
constexpr ActionRow kClassicUnnamed = {0, 0xFF, S::Classic, S::Classic, M::ClassicUnnamed, false, nullptr, kNone, 0};
// An id without a row has no known size, so nothing behind it in the block can be placed. Not
// being laid out makes the walk stop there instead of guessing.
constexpr ActionRow kUnnamed = {0, 0xFF, kFirst, kLast, M::Unnamed, false, nullptr, kNone, 0};

//                                   flag bytes  point gap  allied victory
constexpr ActionFields kFacts[kActionSets] = {
    {1, 0, 0x200},  // Classic (not read: its texts have their own rules)
    {1, 0, 0x200},  // Early
    {1, 8, 0x400},  // 1.07
    {2, 8, 0x400},  // 1.13
    {2, 8, 0x400},  // 1.14b
    {2, 8, 0x400},  // Reforged
    {2, 8, 0x400},  // Renumbered
};

// The bytes of a field whose size never varies in set, or -1.
constexpr int32_t FixedBytes(const FieldRow& field, const ActionFields& facts)
{
    switch (field.type) {
    case T::Byte: return 1;
    case T::Word: return 2;
    case T::Dword:
    case T::Real: return 4;
    case T::Pair: return 8;
    // The two widths that depend on the set; a gap of 0 in Early makes that field vanish without a
    // row of its own.
    case T::Flags: return facts.abilityFlagBytes;
    case T::Gap: return facts.abilityPointGap;
    case T::Skip: return field.size;
    // Its value is a bit of the field before it, so it must not move the walk.
    case T::AlliedVictory: return 0;
    // Texts, arrays and blobs: their size is told by the bytes of the action itself.
    default: return -1;
    }
}

// Adds up the whole action, id included, or gives -1 when its size hangs on its bytes or is
// unknown. A target order (0x12) is 1 + 1 + 4 + 0 + 8 + 8 = 22 bytes in Early and 1 + 2 + 4 + 8 +
// 8 + 8 = 31 in 1.13. One field of varying size is enough for -1.
constexpr int16_t FixedSize(const ActionRow& row, const ActionFields& facts)
{
    if (!row.laidOut)
        return -1;
    // Starts with the id byte, which no field row describes.
    int32_t size = 1;
    for (int i = 0; i < row.fieldCount; ++i) {
        int32_t bytes = FixedBytes(row.fields[i], facts);
        if (bytes < 0)
            return -1;
        size += bytes;
    }
    return static_cast<int16_t>(size);
}

// Fills the table in three passes whose order matters: defaults, then the given rows, then the
// sizes of whatever row each id ended up with. The table keeps pointers into rows, so the rows
// must live as long as the table does.
constexpr void Build(const ActionRow* rows, size_t count, ActionTable* table)
{
    // Gives every id a row first, so that no pointer is null and lookups need no check.
    for (int set = 0; set < kActionSets; ++set)
        for (int id = 0; id < 256; ++id)
            table->rows[set][id] = set == static_cast<int>(S::Classic) ? &kClassicUnnamed : &kUnnamed;
    // Where two rows cover the same set and id, the later one wins. The id is counted in an int
    // because a uint8_t would wrap at 0xFF and never pass a row's last id.
    for (size_t r = 0; r < count; ++r)
        for (int set = static_cast<int>(rows[r].from); set <= static_cast<int>(rows[r].to); ++set)
            for (int id = rows[r].first; id <= rows[r].last; ++id)
                table->rows[set][id] = &rows[r];
    // Sizes are worked out per set even where sets share a row, since the flags and the gap differ
    // between them.
    for (int set = 0; set < kActionSets; ++set)
        for (int id = 0; id < 256; ++id)
            table->fixedSize[set][id] = FixedSize(*table->rows[set][id], kFacts[set]);
}

constexpr ActionTable BuildBuiltIn()
{
    // The braces zero the table; a constant expression may not read members that were never set,
    // and older language rules do not allow an uninitialized local here at all.
    ActionTable table{};
    Build(kRows, sizeof kRows / sizeof kRows[0], &table);
    return table;
}

// Built by the compiler: nothing to fill at run time, nothing to share.
constexpr ActionTable kTable = BuildBuiltIn();

// Turns a set into an index for the tables. A value of kActionSets or more falls back to 0, the
// classic set, where ActionLength finds no sizes.
int SetIndex(ActionSet set)
{
    int index = static_cast<int>(set);
    return index < kActionSets ? index : 0;
}

// Counts the calls of DecodeActions on this thread. Being thread-local, it needs no lock, and
// BlockDecodings tells a caller nothing about the work of other threads.
thread_local uint64_t decodings = 0;

// Decodes the fields of row from the action in a (its id at 0) into part; the
// offset behind the last one in *end. True when they all lie inside.
bool DecodeFields(const ActionRow& row, const ActionFields& facts, const Cursor& a, DecodedAction* part, int64_t* end)
{
    // Begins behind the id. It is 64 bits wide because a dword count times the element size can
    // pass 32 bits, as 0x20000000 * 8 does.
    int64_t at = 1;
    bool placed = true;  // false behind a text with no end
    bool whole = true;
    for (int i = 0; i < row.fieldCount; ++i) {
        const FieldRow& field = row.fields[i];
        FieldValue& value = part->values[i];
        // Each value is reset before anything can skip it, so a field that cannot be placed is
        // left with an offset of -1 and not whole.
        value = FieldValue{-1, 0, 0, 0, false};
        if (!placed) {
            // The loop goes on instead of leaving, so that the fields behind the lost place are
            // reset too and hold no stale values.
            whole = false;
            continue;
        }
        value.at = static_cast<int32_t>(at);
        int64_t size = FixedBytes(field, facts);  // -1 for the sizes the bytes tell
        int64_t taken = -1;  // bytes the walk moves on, when not size
        switch (field.type) {
        case T::Byte: value.value = a.Byte(at); break;
        case T::Word: value.value = a.U16(at); break;
        case T::Dword:
        case T::Real: value.value = a.U32(at); break;
        case T::Pair:
            value.value = a.U32(at);
            value.second = a.U32(at + 4);
            break;
        case T::Flags: value.value = size == 1 ? a.Byte(at) : a.U16(at); break;
        case T::Gap:
        case T::Skip: break;
        case T::Text: {
            int64_t length = 0;
            if (!a.TextLength(at, &length)) {
                // Without a closing zero the text has no known end, so neither it nor anything
                // behind it can be placed. Fields read before it keep their values.
                placed = whole = false;
                value.at = -1;
                continue;
            }
            size = length;
            // The closing zero is stepped over but not part of the size: "abc" has size 3 and
            // takes 4 bytes.
            taken = length + 1;
            break;
        }
        case T::Array:
        case T::Blob: {
            // The count is the value of the field directly before, whatever its type. For an array
            // it is multiplied by the element size, for a blob it is the byte length itself.
            uint32_t before = i > 0 ? part->values[i - 1].value : 0;
            size = static_cast<int64_t>(before) * (field.type == T::Array ? field.size : 1);
            break;
        }
        case T::AlliedVictory:
            value.value = (i > 0 ? part->values[i - 1].value : 0) & facts.alliedVictory;
            break;
        }
        if (taken < 0)
            taken = size;
        // Only the stored size is capped at INT32_MAX; the walk moves on by the full 64-bit
        // number, so an absurd count still puts the next field past the end.
        value.size = static_cast<int32_t>(size < INT32_MAX ? size : INT32_MAX);
        // Checks the bytes stepped over, so a text counts as whole only with its closing zero.
        value.whole = a.Has(at, taken);
        whole = whole && value.whole;
        at += taken;
    }
    *end = at;
    return whole && at <= a.size;
}

// The bytes of an action of row at a[0, available), by its fields alone, or -1
// when one of them is not all there: the walk, which reads only the counts and
// texts that sizes hang on.
int64_t WalkFields(const ActionRow& row, const ActionFields& facts, const unsigned char* a, int64_t available)
{
    // The caller makes sure that the id byte is there, so at starts no further than available, and
    // each step below keeps it so.
    int64_t at = 1;
    uint32_t last = 0;  // the value of the last number, for an array or blob behind it
    for (int i = 0; i < row.fieldCount; ++i) {
        const FieldRow& field = row.fields[i];
        int64_t size = FixedBytes(field, facts);
        switch (field.type) {
        case T::Text: {
            // A text may be due exactly at the end of the data; the test keeps memchr from being
            // called with nothing left to search.
            const void* nul = at < available ? memchr(a + at, 0, static_cast<size_t>(available - at)) : nullptr;
            if (nul == nullptr)
                return -1;
            at = static_cast<const unsigned char*>(nul) - a + 1;
            continue;
        }
        // Multiplied in 64 bits, so a huge count gives a huge size that fails the check below
        // instead of wrapping to a small one.
        case T::Array: size = static_cast<int64_t>(last) * field.size; break;
        case T::Blob: size = last; break;
        case T::AlliedVictory: continue;
        default: break;  // fixed
        }
        // Compared with what is left, before the bytes are read or stepped over. This check is
        // what allows WholeFields to read without one.
        if (size > available - at)
            return -1;
        // Only bytes, words and dwords are remembered. DecodeFields and WholeFields look at the
        // field directly before instead, so the three agree as long as a count stands right in
        // front of its array or blob.
        if (field.type == T::Byte)
            last = a[at];
        else if (field.type == T::Word)
            last = ReadU16(a + at);
        else if (field.type == T::Dword)
            last = ReadU32(a + at);
        at += size;
    }
    return at;
}

// Fields [from, to) of an action that walks (all its bytes are there), read
// without a check each; the first of them at *at, which moves behind the last.
void WholeFields(const ActionRow& row, const ActionFields& facts, const unsigned char* a, int32_t bytes,
                 FieldValue* values, int from, int to, int32_t* at)
{
    // Fields that hang on the one before read values[i - 1], which an earlier call may have
    // filled. The fields must therefore be read in order, each call starting where the last one
    // stopped.
    for (int i = from; i < to; ++i) {
        const FieldRow& field = row.fields[i];
        FieldValue& value = values[i];
        value.at = *at;
        value.value = 0;
        value.second = 0;
        value.whole = true;
        const unsigned char* bytesAt = a + *at;
        int32_t taken = -1;
        value.size = FixedBytes(field, facts);  // -1 for the sizes the bytes tell
        switch (field.type) {
        case T::Byte: value.value = *bytesAt; break;
        case T::Word: value.value = ReadU16(bytesAt); break;
        case T::Dword:
        case T::Real: value.value = ReadU32(bytesAt); break;
        case T::Pair:
            value.value = ReadU32(bytesAt);
            value.second = ReadU32(bytesAt + 4);
            break;
        case T::Flags: value.value = value.size == 1 ? *bytesAt : ReadU16(bytesAt); break;
        case T::Gap:
        case T::Skip: break;
        case T::Text:
            // The search cannot come back empty: WalkFields has already found this zero within the
            // action.
            value.size = static_cast<int32_t>(static_cast<const unsigned char*>(memchr(bytesAt, 0, bytes - *at)) - bytesAt);
            taken = value.size + 1;
            break;
        case T::Array:
        case T::Blob:
            // The product fits because WalkFields computed it in 64 bits and found that many bytes
            // present.
            value.size = static_cast<int32_t>((i > 0 ? values[i - 1].value : 0) * (field.type == T::Array ? field.size : 1));
            break;
        case T::AlliedVictory:
            value.value = (i > 0 ? values[i - 1].value : 0) & facts.alliedVictory;
            break;
        }
        *at += taken < 0 ? value.size : taken;
    }
}

}  // namespace

const ActionRow* ActionRows(size_t* count)
{
    *count = sizeof kRows / sizeof kRows[0];
    return kRows;
}

const ActionTable& BuiltInActions()
{
    return kTable;
}

// Checks all rows before building, so on false the table is untouched. Build trusts the field
// counts and pointers it is given, and the decoder writes one value per field into room for
// kMaxFields. The table points at the caller's rows, which must outlive it.
bool BuildActionTable(const ActionRow* rows, size_t count, ActionTable* table)
{
    for (size_t r = 0; r < count; ++r)
        if (rows[r].fieldCount > kMaxFields || (rows[r].fieldCount > 0 && rows[r].fields == nullptr))
            return false;
    Build(rows, count, table);
    return true;
}

// Works for any id: one that no row covers gives the unnamed row of its set, so the result needs
// no check.
const ActionRow& ActionRowOf(ActionSet set, uint8_t id)
{
    return *kTable.rows[SetIndex(set)][id];
}

const ActionFields& ActionFieldsOf(ActionSet set)
{
    return kFacts[SetIndex(set)];
}

// Asks for the meaning and not the id, because the ids moved: 0x66 opens the build menu in Early
// but the hero menu from 1.07 on. The classic rows share these meanings, so it answers for them
// too.
bool IsMenu(Meaning meaning)
{
    return meaning == M::CancelMenu || meaning == M::HeroMenu || meaning == M::BuildMenu;
}

bool IsSubgroup(Meaning meaning)
{
    return meaning == M::SubgroupNumber || meaning == M::Subgroup || meaning == M::ClassicSubgroup;
}

// Tells the actions that FirstIssued passes over when it looks for the one that stands for the
// block.
bool IsBookkeeping(Meaning meaning, uint8_t id)
{
    switch (meaning) {
    case M::SubgroupNumber:
    case M::Subgroup:
    case M::PreSubselection:
    case M::SelectUnit:
    case M::CommandCard: return true;
    // Before 1.14b this id has a size but no name, so it carries the general unnamed meaning and
    // only the id tells it apart. Other unnamed actions are not passed over.
    case M::Unnamed: return id == 0x1A;
    default: return false;
    }
}

// Gives the index of the first action that is not bookkeeping, stopping at one that does not walk.
// When there is none it gives 0, also for an empty block, so the caller must look at the count
// before using the index. A pre-subselection, a subgroup and an ability give 2.
int FirstIssued(const BlockParts& parts)
{
    for (int i = 0; i < parts.count && parts[i].walks; ++i)
        if (!IsBookkeeping(parts[i].meaning, parts[i].id))
            return i;
    return 0;
}

bool IsClassic(Meaning meaning)
{
    // A range test: it holds only while the classic meanings stay together between these two in
    // the enumeration. The same goes for IsAbility.
    return meaning >= M::ClassicUnnamed && meaning <= M::ClassicSubgroup;
}

bool IsAbility(Meaning meaning)
{
    return meaning >= M::Ability && meaning <= M::TwoTargets;
}

// Gives the length of the action with its id, or -1 when the action is null, empty, cut short or
// of unknown layout. A result other than -1 is at least 1 and at most available, and callers rely
// on both bounds.
int32_t ActionLength(const ActionTable& table, ActionSet set, const unsigned char* action, int32_t available)
{
    if (action == nullptr || available < 1)
        return -1;
    int index = SetIndex(set);
    int32_t fixed = table.fixedSize[index][action[0]];
    // The quick way for a fixed size. Anything else has -1 here and needs its row, either to be
    // walked or to be refused.
    if (fixed > 0)
        return fixed <= available ? fixed : -1;
    const ActionRow& row = *table.rows[index][action[0]];
    if (!row.laidOut)
        return -1;
    return static_cast<int32_t>(WalkFields(row, kFacts[index], action, available));
}

int32_t ActionLength(ActionSet set, const unsigned char* action, int32_t available)
{
    return ActionLength(kTable, set, action, available);
}

// Tells whether the block splits into whole actions under this set, which lets a caller try
// several sets on the same bytes. Take 0x1A followed by 0x19: from 1.14b on they are 1 and 13
// bytes, while in 1.13 the 0x1A alone takes 10, so the next id is looked for elsewhere. A length
// of 0 is true and reads nothing.
bool WalkActions(ActionSet set, const unsigned char* actions, int32_t length)
{
    int32_t at = 0;
    while (at < length) {
        int32_t size = ActionLength(set, actions + at, length - at);
        if (size < 0)
            return false;
        // A size is at least 1, so the loop moves on, and at most what is left, so it cannot
        // overshoot.
        at += size;
    }
    return at == length;
}

// Reads the fields from readCount up to count and remembers where it stopped, so a caller pays
// only for the fields it needs. Ask for more than has been read and no more than fieldCount.
// Although const, it changes the action, so two threads must not read the same one at once.
void DecodedAction::Read(int count) const
{
    // An action cut short has all its fields read as it is decoded.
    WholeFields(*row, *facts, bytes, size, values, readCount, count, &readEnd);
    readCount = count;
}

// Until the first growth the parts lie inside the object itself; only a block from Grow may be
// freed.
BlockParts::~BlockParts()
{
    if (parts != inline_)
        free(parts);
}

// Doubles the room and hands out the next part, or marks the list incomplete and gives null. The
// parts may move, so pointers to earlier ones are no longer valid afterwards.
DecodedAction* BlockParts::Grow()
{
    // A block holds fewer actions than bytes: a bound that keeps the sizes sound.
    if (capacity_ > (1 << 24)) {
        complete = false;
        return nullptr;
    }
    int grown = capacity_ * 2;
    void* more = parts == inline_ ? malloc(sizeof(DecodedAction) * grown) : realloc(parts, sizeof(DecodedAction) * grown);
    // A failed realloc leaves the old block alone, so the parts decoded so far stay usable and
    // owned.
    if (more == nullptr) {
        complete = false;
        return nullptr;
    }
    // Needed for the first growth only, since realloc carries the contents over by itself. Both
    // move the parts as raw bytes, so DecodedAction must stay trivially copyable.
    if (parts == inline_)
        memcpy(more, inline_, sizeof inline_);
    parts = static_cast<DecodedAction*>(more);
    capacity_ = grown;
    return &parts[count++];
}

// Splits a block into at most maxParts actions and returns how many there are. Earlier contents of
// parts are dropped, but its room is kept for reuse. The parts point into actions and table, so
// both must outlive them.
int DecodeActions(const ActionTable& table, ActionSet set, const unsigned char* actions, int32_t length,
                  BlockParts* parts, int maxParts)
{
    ++decodings;
    parts->table = &table;
    parts->set = set;
    parts->actions = actions;
    parts->length = length;
    parts->count = 0;
    parts->complete = true;
    int index = SetIndex(set);
    const ActionFields& facts = kFacts[index];
    int32_t at = 0;
    while (at < length && parts->count < maxParts) {
        DecodedAction* part = parts->Add();
        if (part == nullptr)
            break;
        const unsigned char* bytes = actions + at;
        int32_t available = length - at;
        const ActionRow& row = *table.rows[index][bytes[0]];
        // The new part is already counted here, so 1 means the first action of the block.
        bool first = parts->count == 1;
        part->row = &row;
        part->id = bytes[0];
        part->at = at;
        part->bytes = bytes;
        part->facts = &facts;
        part->fieldCount = row.fieldCount;
        part->readCount = 0;
        // Nothing is read yet, and the first field lies behind the id byte.
        part->readEnd = 1;
        int32_t size = table.fixedSize[index][bytes[0]];
        // A size that varies is found from the counts and texts alone; the other fields wait for
        // Read.
        if (size <= 0 && row.laidOut)
            size = static_cast<int32_t>(WalkFields(row, facts, bytes, available));
        // A fixed size comes straight from the table and may be larger than what is left, so it is
        // compared here.
        part->walks = size > 0 && size <= available;
        if (!part->walks && first && row.laidOut) {  // what is there, each byte checked
            int64_t end = 0;
            DecodeFields(row, facts, Cursor(bytes, available), part, &end);
            // Marks the fields as read, so that Read does not go over them again without checks.
            part->readCount = row.fieldCount;
        }
        // Taking all that is left ends the loop, so only the last part can be one that does not
        // walk.
        part->size = part->walks ? size : available;  // else the rest, told as well as it can be
        // A first action cut short keeps its meaning and the fields it has.
        part->meaning = part->walks || first ? row.meaning : M::Unnamed;
        // Behind a whole action, a broken one may just be misread bytes, so it keeps neither its
        // meaning nor its fields.
        if (!part->walks && !first)
            part->fieldCount = 0;
        at += part->size;
    }
    return parts->count;
}

int DecodeActions(ActionSet set, const unsigned char* actions, int32_t length, BlockParts* parts, int maxParts)
{
    return DecodeActions(kTable, set, actions, length, parts, maxParts);
}

uint64_t BlockDecodings()
{
    return decodings;
}

// Tells four-character object codes from numeric order ids: a code has no zero byte. 0x68666F6F,
// the letters "hfoo", passes, while 0x000D0003 does not.
bool IsObjectCode(uint32_t order)
{
    if (order >> 16 == 0x000D)
        return false;
    for (int shift = 0; shift < 32; shift += 8)
        if ((order >> shift & 0xFF) == 0)
            return false;
    return true;
}

// Tells codes whose second character is a digit. The first character is the top byte, so the
// second is found by shifting 16 bits: "A000" is 0x41303030 and passes, "AHbz" is 0x4148627A and
// does not.
bool IsEditorCode(uint32_t code)
{
    uint8_t second = static_cast<uint8_t>(code >> 16);
    return IsObjectCode(code) && second >= '0' && second <= '9';
}
