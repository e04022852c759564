/*
 * Expands two lists of facts, one of meanings and one of payload layouts, into a table of 256 rows
 * per action set at compile time, and answers questions about raw action bytes from it. A lookup
 * goes through SetIndex to a row; ActionLength hands that row to TakePayload, which moves a Cursor
 * over the payload, and WalkActions repeats this from action to action. The search for
 * World-Editor ids uses both halves of a row: the meaning tells where a code may lie, the layout
 * leads to the next action. The tables are constant and the functions keep no state between calls.
 */
#include "actions/ActionTable.h"

#include <array>
#include <cstddef>

#include "base/Cursor.h"

namespace {

using S = ActionSet;
using M = Meaning;
using L = Layout;

const S kFirst = S::Early;  // the first set that has layouts
// Must name the last set: kSets, and with it both tables, is sized from it. Rows that end in kLast
// reach into a set added here, while rows that end in S::Renumbered do not.
const S kLast = S::Renumbered;
const int kSets = static_cast<int>(kLast) + 1;

// One row covers the ids first to last in the sets from to to, both ends included: {0x22, 0x32,
// S::Early, kLast, M::Cheat} fills 17 ids in six sets.
struct MeaningFact {
    uint8_t first, last;  // ids
    S from, to;           // sets
    M meaning;
};

// Separate from the meanings because the two change at different sets: 0x10 is Ability from Early
// on, but its payload grows from 5 to 13 to 14 bytes. An id may also have a layout and no meaning,
// as 0x21 does, and can then still be stepped over.
struct LayoutFact {
    uint8_t first, last;  // ids
    S from, to;           // sets
    L layout;
    // Counts for L::Fixed alone, without the id byte. The rows of other layouts hold 0 here, as
    // their length comes from the payload itself.
    uint8_t size;
};

// What the ids mean, by set. From 1.07 an id was added below 0x64, so the menus
// and what follows them moved up by one; 1.14b reworked the subgroups and moved
// 0x1B-0x1D up by one; 2.0.2 dropped the W3API action and numbered the ones above
// it one lower.
constexpr MeaningFact kMeanings[] = {
    {0x00, 0x00, S::Classic, S::Classic, M::ClassicUnread},
    {0x10, 0x10, S::Classic, S::Classic, M::ClassicAbility},
    {0x11, 0x11, S::Classic, S::Classic, M::ClassicPointOrder},
    {0x12, 0x12, S::Classic, S::Classic, M::ClassicTargetOrder},
    {0x16, 0x16, S::Classic, S::Classic, M::ClassicSelect},
    {0x17, 0x17, S::Classic, S::Classic, M::ClassicHotKeyAssign},
    {0x18, 0x18, S::Classic, S::Classic, M::ClassicHotKeySelect},
    {0x19, 0x19, S::Classic, S::Classic, M::ClassicSubgroup},
    {0x61, 0x61, S::Classic, S::Classic, M::CancelMenu},
    {0x65, 0x65, S::Classic, S::Classic, M::HeroMenu},
    {0x66, 0x66, S::Classic, S::Classic, M::BuildMenu},
    {0x67, 0x67, S::Classic, S::Classic, M::ClassicMinimapSignal},

    {0x01, 0x01, S::Early, kLast, M::Pause},
    {0x02, 0x02, S::Early, kLast, M::Resume},
    {0x03, 0x03, S::Early, kLast, M::SetSpeed},
    {0x04, 0x04, S::Early, kLast, M::SpeedUp},
    {0x05, 0x05, S::Early, kLast, M::SpeedDown},
    {0x06, 0x06, S::Early, kLast, M::SaveGame},
    {0x07, 0x07, S::Early, kLast, M::SaveFinished},
    {0x10, 0x10, S::Early, kLast, M::Ability},
    {0x11, 0x11, S::Early, kLast, M::PointOrder},
    {0x12, 0x12, S::Early, kLast, M::TargetOrder},
    {0x13, 0x13, S::Early, kLast, M::ItemOrder},
    {0x14, 0x15, S::Early, kLast, M::TwoTargets},
    {0x16, 0x16, S::Early, kLast, M::Select},
    {0x17, 0x17, S::Early, kLast, M::HotKeyAssign},
    {0x18, 0x18, S::Early, kLast, M::HotKeySelect},
    {0x19, 0x19, S::Early, S::Patch113, M::SubgroupNumber},
    {0x1B, 0x1B, S::Early, S::Patch113, M::SelectGroundItem},
    {0x1C, 0x1C, S::Early, S::Patch113, M::CancelHeroRevival},
    {0x1D, 0x1D, S::Early, S::Patch113, M::RemoveFromQueue},
    {0x19, 0x19, S::Patch114b, kLast, M::Subgroup},
    {0x1A, 0x1A, S::Patch114b, kLast, M::PreSubselection},
    {0x1B, 0x1B, S::Patch114b, kLast, M::SelectUnit},
    {0x1C, 0x1C, S::Patch114b, kLast, M::SelectGroundItem},
    {0x1D, 0x1D, S::Patch114b, kLast, M::CancelHeroRevival},
    {0x1E, 0x1E, S::Patch114b, kLast, M::RemoveFromQueue},
    {0x20, 0x20, S::Early, kLast, M::Cheat},  // 0x21 is no cheat we know
    {0x22, 0x32, S::Early, kLast, M::Cheat},
    {0x50, 0x50, S::Early, kLast, M::AllyOptions},
    {0x51, 0x51, S::Early, kLast, M::Transfer},
    {0x60, 0x60, S::Early, kLast, M::TriggerChat},
    {0x61, 0x61, S::Early, kLast, M::CancelMenu},
    {0x62, 0x62, S::Early, kLast, M::ScenarioTrigger},
    {0x65, 0x65, S::Early, S::Early, M::HeroMenu},
    {0x66, 0x66, S::Early, S::Early, M::BuildMenu},
    {0x67, 0x67, S::Early, S::Early, M::MinimapSignal},
    {0x68, 0x68, S::Early, S::Early, M::ContinueGameB},
    {0x69, 0x69, S::Early, S::Early, M::ContinueGameA},
    {0x63, 0x63, S::Patch107, kLast, M::TriggerSyncReady},
    {0x64, 0x64, S::Patch107, kLast, M::TrackableHit},
    {0x65, 0x65, S::Patch107, kLast, M::TrackableTrack},
    {0x66, 0x66, S::Patch107, kLast, M::HeroMenu},
    {0x67, 0x67, S::Patch107, kLast, M::BuildMenu},
    {0x68, 0x68, S::Patch107, kLast, M::MinimapSignal},
    {0x69, 0x69, S::Patch107, kLast, M::ContinueGameB},
    {0x6A, 0x6A, S::Patch107, kLast, M::ContinueGameA},
    {0x6B, 0x6B, S::Patch107, kLast, M::SyncInteger},
    {0x6C, 0x6C, S::Patch107, kLast, M::SyncReal},
    {0x6D, 0x6D, S::Patch107, kLast, M::SyncBoolean},
    {0x6E, 0x6E, S::Patch107, kLast, M::SyncUnit},
    {0x70, 0x70, S::Patch107, kLast, M::ClearInteger},
    {0x71, 0x71, S::Patch107, kLast, M::ClearReal},
    {0x72, 0x72, S::Patch107, kLast, M::ClearBoolean},
    {0x73, 0x73, S::Patch107, kLast, M::ClearUnit},
    {0x75, 0x75, S::Patch107, kLast, M::ArrowKey},
    {0x76, 0x76, S::Reforged, kLast, M::MouseEvent},
    {0x77, 0x77, S::Patch107, S::Reforged, M::W3Api},
    {0x78, 0x78, S::Reforged, S::Reforged, M::SyncData},
    {0x79, 0x79, S::Reforged, S::Reforged, M::FrameEvent},
    {0x7B, 0x7B, S::Reforged, S::Reforged, M::CommandCard},
    {0x77, 0x77, S::Renumbered, S::Renumbered, M::SyncData},
    {0x78, 0x78, S::Renumbered, S::Renumbered, M::FrameEvent},
    {0x7A, 0x7A, S::Renumbered, S::Renumbered, M::CommandCard},
};

// How their payloads are laid out, by set (the table in ActionTable.h).
constexpr LayoutFact kLayouts[] = {
    {0x01, 0x02, kFirst, kLast, L::Fixed, 0},
    {0x03, 0x03, kFirst, kLast, L::Fixed, 1},
    {0x04, 0x05, kFirst, kLast, L::Fixed, 0},
    {0x06, 0x06, kFirst, kLast, L::Text, 0},
    {0x07, 0x07, kFirst, kLast, L::Fixed, 4},
    {0x10, 0x10, S::Early, S::Early, L::Fixed, 5},
    {0x11, 0x11, S::Early, S::Early, L::Fixed, 13},
    {0x12, 0x12, S::Early, S::Early, L::Fixed, 21},
    {0x13, 0x13, S::Early, S::Early, L::Fixed, 29},
    {0x14, 0x14, S::Early, S::Early, L::Fixed, 34},
    {0x15, 0x15, S::Early, S::Early, L::Fixed, 42},
    {0x10, 0x10, S::Patch107, S::Patch107, L::Fixed, 13},
    {0x11, 0x11, S::Patch107, S::Patch107, L::Fixed, 21},
    {0x12, 0x12, S::Patch107, S::Patch107, L::Fixed, 29},
    {0x13, 0x13, S::Patch107, S::Patch107, L::Fixed, 37},
    {0x14, 0x14, S::Patch107, S::Patch107, L::Fixed, 42},
    {0x15, 0x15, S::Patch107, S::Patch107, L::Fixed, 50},
    {0x10, 0x10, S::Patch113, kLast, L::Fixed, 14},
    {0x11, 0x11, S::Patch113, kLast, L::Fixed, 22},
    {0x12, 0x12, S::Patch113, kLast, L::Fixed, 30},
    {0x13, 0x13, S::Patch113, kLast, L::Fixed, 38},
    {0x14, 0x14, S::Patch113, kLast, L::Fixed, 43},
    {0x15, 0x15, S::Patch113, kLast, L::Fixed, 51},
    {0x16, 0x17, kFirst, kLast, L::Selection, 0},
    {0x18, 0x18, kFirst, kLast, L::Fixed, 2},
    {0x19, 0x19, kFirst, S::Patch113, L::Fixed, 1},
    {0x1A, 0x1A, kFirst, S::Patch113, L::Fixed, 9},
    {0x1B, 0x1B, kFirst, kLast, L::Fixed, 9},
    {0x1C, 0x1C, kFirst, S::Patch113, L::Fixed, 8},
    {0x1D, 0x1D, kFirst, S::Patch113, L::Fixed, 5},
    {0x19, 0x19, S::Patch114b, kLast, L::Fixed, 12},
    {0x1A, 0x1A, S::Patch114b, kLast, L::Fixed, 0},
    {0x1C, 0x1C, S::Patch114b, kLast, L::Fixed, 9},
    {0x1D, 0x1D, S::Patch114b, kLast, L::Fixed, 8},
    {0x1E, 0x1E, S::Patch114b, kLast, L::Fixed, 5},
    {0x20, 0x20, kFirst, kLast, L::Fixed, 0},
    {0x21, 0x21, kFirst, kLast, L::Fixed, 8},
    {0x22, 0x26, kFirst, kLast, L::Fixed, 0},
    {0x27, 0x28, kFirst, kLast, L::Fixed, 5},
    {0x29, 0x2C, kFirst, kLast, L::Fixed, 0},
    {0x2D, 0x2D, kFirst, kLast, L::Fixed, 5},
    {0x2E, 0x2E, kFirst, kLast, L::Fixed, 4},
    {0x2F, 0x32, kFirst, kLast, L::Fixed, 0},
    {0x50, 0x50, kFirst, kLast, L::Fixed, 5},
    {0x51, 0x51, kFirst, kLast, L::Fixed, 9},
    {0x60, 0x60, kFirst, kLast, L::ChatTrigger, 0},
    {0x61, 0x61, kFirst, kLast, L::Fixed, 0},
    {0x62, 0x62, S::Early, S::Early, L::Fixed, 8},
    {0x62, 0x62, S::Patch107, kLast, L::Fixed, 12},
    {0x63, 0x64, kFirst, kLast, L::Fixed, 8},
    {0x65, 0x65, S::Early, S::Early, L::Fixed, 0},
    {0x65, 0x65, S::Patch107, kLast, L::Fixed, 8},
    {0x66, 0x66, kFirst, kLast, L::Fixed, 0},
    {0x67, 0x67, S::Early, S::Early, L::Fixed, 12},
    {0x67, 0x67, S::Patch107, kLast, L::Fixed, 0},
    {0x68, 0x68, S::Early, S::Early, L::Fixed, 16},
    {0x68, 0x68, S::Patch107, kLast, L::Fixed, 12},
    {0x69, 0x69, kFirst, kLast, L::Fixed, 16},
    {0x6A, 0x6A, S::Patch107, kLast, L::Fixed, 16},
    {0x6B, 0x6D, S::Patch107, kLast, L::CacheValue, 0},
    {0x6E, 0x6E, S::Patch107, kLast, L::CacheUnit, 0},
    {0x70, 0x73, S::Patch107, kLast, L::CacheKey, 0},
    {0x75, 0x75, S::Patch107, kLast, L::Fixed, 1},
    {0x76, 0x76, S::Reforged, kLast, L::Fixed, 10},
    {0x77, 0x77, S::Patch107, S::Reforged, L::W3Api, 0},
    {0x77, 0x77, S::Renumbered, S::Renumbered, L::TwoTextsAndDword, 0},
    {0x78, 0x78, S::Reforged, S::Reforged, L::TwoTextsAndDword, 0},
    {0x78, 0x78, S::Renumbered, S::Renumbered, L::FieldsAndText, 0},
    {0x79, 0x79, S::Reforged, S::Reforged, L::FieldsAndText, 0},
    {0x79, 0x79, S::Renumbered, S::Renumbered, L::Fixed, 20},
    {0x7A, 0x7A, S::Patch107, S::Reforged, L::Fixed, 20},
    {0x7A, 0x7A, S::Renumbered, S::Renumbered, L::Fixed, 16},
    {0x7B, 0x7B, S::Reforged, S::Reforged, L::Fixed, 16},
    {0x92, 0x92, S::Patch107, kLast, L::Fixed, 4},
    {0x94, 0x94, S::Patch107, kLast, L::Fixed, 4},
};

using Table = std::array<std::array<ActionRow, 256>, kSets>;

// Rows are applied in list order, so a later one would win where two cover the same id and set.
// The result initializes a constexpr variable, so a row reaching past the last set stops the
// compile instead of writing outside the table.
constexpr Table Build()
{
    // The zeroed rows are valid defaults only because Unnamed and None come first in their enums
    // and so equal 0.
    Table table{};
    for (ActionRow& row : table[static_cast<int>(S::Classic)])
        row.meaning = M::ClassicUnnamed;
    // Comes after the classic default above, which it overwrites for the classic ids that have a
    // meaning. The int counters can pass 0xFF, so a row ending at that id would still end its
    // loop.
    for (const MeaningFact& fact : kMeanings)
        for (int set = static_cast<int>(fact.from); set <= static_cast<int>(fact.to); ++set)
            for (int id = fact.first; id <= fact.last; ++id)
                table[set][id].meaning = fact.meaning;
    // Leaves the meanings of the first pass alone. For 0x68 the two passes together give
    // ContinueGameB with 16 bytes in Early, and MinimapSignal with 12 bytes from 1.07 on.
    for (const LayoutFact& fact : kLayouts)
        for (int set = static_cast<int>(fact.from); set <= static_cast<int>(fact.to); ++set)
            for (int id = fact.first; id <= fact.last; ++id) {
                table[set][id].layout = fact.layout;
                table[set][id].size = fact.size;
            }
    return table;
}

// Built by the compiler: nothing to fill at run time, nothing to share.
constexpr Table kTable = Build();

//                                   flag bytes  point gap  allied victory
constexpr ActionFields kFields[kSets] = {
    {1, 0, 0x200},  // Classic (not read: its texts have their own rules)
    {1, 0, 0x200},  // Early
    {1, 8, 0x400},  // 1.07
    {2, 8, 0x400},  // 1.13
    {2, 8, 0x400},  // 1.14b
    {2, 8, 0x400},  // Reforged
    {2, 8, 0x400},  // Renumbered
};

int SetIndex(ActionSet set)
{
    int index = static_cast<int>(set);
    // A set value past the table falls back to row 0, the classic one, which has no layouts, so
    // its actions get no length.
    return index < kSets ? index : 0;
}

// Game-cache unit: three texts, the unit and its items, hero data, abilities and
// the rest of its state.
void TakeCachedUnit(Cursor& p)
{
    // No result is checked on the way: after one failed read the cursor refuses the rest and
    // TakeU32 gives 0. With empty texts and zero counts the payload is 3 + 4 + 4 + 48 + 4 + 12 + 4
    // + 6 = 85 bytes.
    for (int i = 0; i < 3; ++i)
        p.TakeText();
    p.Take(4);
    uint32_t items = p.TakeU32();
    // Widened before multiplying: in 32 bits a count of 0x40000000 times 12 would wrap to 0, and
    // the walk would go on as if there were no items.
    p.Take(static_cast<int64_t>(items) * 12);
    p.Take(12 * 4);
    uint32_t abilities = p.TakeU32();
    p.Take(static_cast<int64_t>(abilities) * 8);
    p.Take(12);
    uint32_t damages = p.TakeU32();
    p.Take(static_cast<int64_t>(damages) * 4);
    p.Take(4 + 2);
}

// Walks a payload of this layout in p; false when there is no layout.
bool TakePayload(const ActionRow& row, Cursor& p)
{
    // There is no default case, so a new Layout needs its own here; without it nothing would be
    // taken and the result would still be true.
    switch (row.layout) {
    case L::None: return false;
    case L::Fixed: p.Take(row.size); break;
    case L::Text: p.TakeText(); break;
    case L::Selection: {
        p.Take(1);
        // With k = 12 the payload is 1 + 2 + 96 = 99 bytes, and the whole action 100.
        uint16_t k = p.TakeU16();
        p.Take(static_cast<int64_t>(k) * 8);
        break;
    }
    case L::ChatTrigger:
        p.Take(8);
        p.TakeText();
        break;
    case L::CacheKey:
        p.TakeText();
        p.TakeText();
        p.TakeText();
        break;
    case L::CacheValue:
        p.TakeText();
        p.TakeText();
        p.TakeText();
        p.Take(4);
        break;
    case L::CacheUnit: TakeCachedUnit(p); break;
    case L::W3Api:  // three dwords, the last the length of what follows
        p.Take(8);
        // The inner read moves past the length before the outer one skips that many bytes. If the
        // length is cut off it reads as 0, but the outer Take still fails.
        p.Take(p.TakeU32());
        break;
    case L::TwoTextsAndDword:
        p.TakeText();
        p.TakeText();
        p.Take(4);
        break;
    case L::FieldsAndText:
        p.Take(16);
        p.TakeText();
        break;
    }
    // Says only that a layout exists. Whether the bytes were all there is in p.ok(), which the
    // caller must check as well.
    return true;
}

}  // namespace

const ActionRow& ActionRowOf(ActionSet set, uint8_t id)
{
    // Needs no check on id: a uint8_t cannot leave the 256 rows. The reference points into a
    // constant table and stays valid.
    return kTable[SetIndex(set)][id];
}

const ActionFields& ActionFieldsOf(ActionSet set)
{
    return kFields[SetIndex(set)];
}

// Tests the meaning because the ids move: the hero menu is 0x65 in Classic and Early but 0x66 from
// 1.07 on.
bool IsMenu(Meaning meaning)
{
    return meaning == M::CancelMenu || meaning == M::HeroMenu || meaning == M::BuildMenu;
}

// These are the three meanings that id 0x19 takes across the sets.
bool IsSubgroup(Meaning meaning)
{
    return meaning == M::SubgroupNumber || meaning == M::Subgroup || meaning == M::ClassicSubgroup;
}

// Relies on the order of the enum: a new classic meaning must stand between ClassicUnnamed and
// ClassicSubgroup. Menus in the classic set share the common meanings, so they give false.
bool IsClassic(Meaning meaning)
{
    return meaning >= M::ClassicUnnamed && meaning <= M::ClassicSubgroup;
}

int32_t ActionLength(ActionSet set, const unsigned char* action, int32_t available)
{
    if (action == nullptr || available < 1)
        return -1;
    // The cursor starts behind the id and ends at available, so no layout can read into bytes
    // beyond the caller's block.
    Cursor payload(action + 1, available - 1);
    if (!TakePayload(ActionRowOf(set, action[0]), payload) || !payload.ok())
        return -1;
    // The position counts payload bytes only, hence the 1 for the id: an ability action in 1.13
    // gives 1 + 14 = 15. Success is at least 1, so walks that add it always advance.
    return 1 + static_cast<int32_t>(payload.position);
}

// An empty block walks to true. A non-empty block of the classic set gives false at its first
// action, for want of a layout.
bool WalkActions(ActionSet set, const unsigned char* actions, int32_t length)
{
    int32_t at = 0;
    while (at < length) {
        int32_t size = ActionLength(set, actions + at, length - at);
        if (size < 0)
            return false;
        at += size;
    }
    // The position cannot overshoot, since each action was measured against the bytes left; a
    // negative length skips the loop and gives false here.
    return at == length;
}

bool IsObjectCode(uint32_t order)
{
    // A quick way out for the game's orders; their high byte is 0, so the loop below would refuse
    // them too.
    if (order >> 16 == 0x000D)
        return false;
    for (int shift = 0; shift < 32; shift += 8)
        if ((order >> shift & 0xFF) == 0)
            return false;
    return true;
}

int32_t AbilityOrderAt(ActionSet set)
{
    // Skips the id byte and the flags: 2 in Early and 1.07, 3 from 1.13 on, where the flags take
    // two bytes.
    return 1 + ActionFieldsOf(set).abilityFlagBytes;
}

bool IsEditorCode(uint32_t code)
{
    // The cast keeps the low byte of the shifted code: "h005" is 0x68303035, shifted 0x6830, so
    // second is 0x30, the digit '0'. "hfoo" has 'f' there and fails.
    uint8_t second = static_cast<uint8_t>(code >> 16);
    return IsObjectCode(code) && second >= '0' && second <= '9';
}

namespace {

// The code of four bytes at action + at, when they lie inside, is a World-Editor
// id; its second character (the third byte) is looked at first, which rules out
// nearly every other.
bool EditorCodeAt(const unsigned char* action, int32_t length, int32_t at)
{
    // The length check must come first, as it guards the read of action[at + 2]; at must not be
    // negative. Codes are stored low byte first, so the second character is the third byte.
    if (at + 4 > length || action[at + 2] < '0' || action[at + 2] > '9')
        return false;
    return IsEditorCode(ReadU32(action + at));
}

}  // namespace

// Needs at least one byte, as the id is read at once. For orders and command cards only the first
// action counts; a selection is followed through the block.
bool OrdersEditorObject(ActionSet set, const unsigned char* action, int32_t length)
{
    Meaning meaning = ActionRowOf(set, action[0]).meaning;
    // Depends on Ability to TwoTargets standing together in the enum, which covers the ids 0x10 to
    // 0x15.
    if (meaning >= M::Ability && meaning <= M::TwoTargets)
        return EditorCodeAt(action, length, AbilityOrderAt(set));
    if (meaning == M::CommandCard)  // the ability, and the order it gives
        return EditorCodeAt(action, length, kCardAbilityAt) || EditorCodeAt(action, length, kCardOrderAt);
    if (meaning != M::Select && meaning != M::HotKeySelect)
        return false;
    // A selection ends with the subgroup it makes, by the type of its units: a
    // look at the last 13 bytes, and a walk to be sure only when they say so.
    if (length < 13 || !EditorCodeAt(action, length, length - 12) ||
        ActionRowOf(set, action[length - 13]).meaning != M::Subgroup)
        return false;
    // The last 13 bytes may only look like a subgroup inside another payload, so the actions are
    // stepped through from the start. In 1.14b, a one-object selection (12 bytes), a 0x1A (1) and
    // a 0x19 (13) make 26 bytes; the steps land on 0, 12 and 13, and 13 is also length - 13.
    for (int32_t at = 0; at < length;) {
        int32_t size = ActionLength(set, action + at, length - at);
        if (size <= 0)
            return false;
        // Passing size instead of length keeps the look inside this action; the type code follows
        // the id byte directly.
        if (ActionRowOf(set, action[at]).meaning == M::Subgroup && EditorCodeAt(action + at, size, 1))
            return true;
        at += size;
    }
    return false;
}
