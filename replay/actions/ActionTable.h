// The actions of command blocks, one table per action set (container/
// ReplayFormat.h): for each action id its payload layout, which the walk uses to
// step from action to action, and its meaning, which the listing, the naming and
// the parameter texts use. The same meaning has the same texts in every set,
// whatever its id there. The rows are in ActionTable.cpp, by id and sets:
//
//   id        Early  107  113  114b  Reforged  Renumbered   payload bytes
//   01 02 04 05   0    0    0    0     0        0        pause, resume, speed
//   03            1    1    1    1     1        1
//   06            s    s    s    s     s        s        save game (s: text)
//   07            4    4    4    4     4        4
//   10            5   13   14   14    14       14        ability (flags, order, ...)
//   11 12 13     +8 each from 10: 13/21/22, 21/29/30, 29/37/38
//   14           34   42   43   43    43       43
//   15           42   50   51   51    51       51
//   16 17      3+8k  (k: u16 at payload + 1)                selection, group
//   18            2 in all
//   19            1    1    1   12    12       12        subgroup
//   1A            9    9    9    0     0        0
//   1B            9 in all; 1C 8 8 8 9 9 9; 1D 5 5 5 8 8 8; 1E - - - 5 5 5
//   20 22-26 29-2C 2F-32  0; 21 8; 27 28 2D 5; 2E 4         cheats
//   50 5, 51 9, 60 8+s, 61 0 in all
//   62            8   12 ...                                scenario trigger
//   63 64         8 in all
//   65            0    8 ...;  66 0 in all;  67 12  0 ...;  68 16  12 ...
//   69           16 in all;  6A  -  16 ...
//   6B 6C 6D      -  3s+4 ...;  6E - unit ...;  70-73 - 3s ...;  75 - 1 ...
//   76            -    -    -    -    10       10
//   77            -  12+t 12+t 12+t 12+t      2s+4       (t: u32 at payload + 8)
//   78            -    -    -    -   2s+4     16+s
//   79            -    -    -    -   16+s      20
//   7A            -   20   20   20    20       16
//   7B            -    -    -    -    16        -
//   92 94         -    4    4    4     4        4
//
// The classic set has no layouts (its command blocks are walked by their lengths
// alone) and meanings of its own where its names differ.
#pragma once

#include <cstdint>

#include "container/ReplayFormat.h"

enum class Meaning : uint8_t {
    Unnamed,  // no meaning known: named and shown by the id's fallback
    // The classic set's own: its texts keep their own rules.
    ClassicUnnamed,
    ClassicUnread,  // no action id (or 0): the time slot's name
    ClassicAbility,
    ClassicPointOrder,
    ClassicTargetOrder,
    ClassicSelect,
    ClassicHotKeyAssign,
    ClassicHotKeySelect,
    ClassicMinimapSignal,
    ClassicSubgroup,  // named like an unnamed action, listed like a subgroup
    // Every other set's.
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

// How a payload is walked.
enum class Layout : uint8_t {
    None,              // no such action in the set
    Fixed,             // size bytes
    Text,              // one text
    Selection,         // 1 byte, u16 k, k objects of 8 bytes
    ChatTrigger,       // 8 bytes, a text
    CacheKey,          // three texts
    CacheValue,        // three texts, 4 bytes
    CacheUnit,         // three texts and a unit's state (items, abilities, ...)
    W3Api,             // 8 bytes, u32 t, t bytes
    TwoTextsAndDword,  // two texts, 4 bytes
    FieldsAndText,     // 16 bytes, a text
};

struct ActionRow {
    Meaning meaning;
    Layout layout;
    uint8_t size;  // for Layout::Fixed
};

// The row of action id in set; every id has one (Unnamed and None at the least).
const ActionRow& ActionRowOf(ActionSet set, uint8_t id);

// Where the fields of a set's actions lie, where they moved between versions.
struct ActionFields {
    int32_t abilityFlagBytes;  // of the ability actions 0x10-0x15 (two from 1.13)
    int32_t abilityPointGap;   // bytes between the order and the target x, y (8 from 1.07)
    uint32_t alliedVictory;    // the flag of ally options (moved in 1.07)
};
const ActionFields& ActionFieldsOf(ActionSet set);

// Actions that are never listed: the game writes them when a menu opens or
// closes.
bool IsMenu(Meaning meaning);
// A subgroup selection: not listed when it ends its time slot.
bool IsSubgroup(Meaning meaning);
// One of the classic set's own meanings.
bool IsClassic(Meaning meaning);

// Bytes of the action at action[0] (its id included), or -1 when the id has no
// layout in the set or the action runs past available.
int32_t ActionLength(ActionSet set, const unsigned char* action, int32_t available);

// Whether the actions of a command block, actions[0, length), walk to exactly
// their end.
bool WalkActions(ActionSet set, const unsigned char* actions, int32_t length);

// Whether an order id is a four-character object code (four non-zero bytes, the
// first character in the high byte) rather than one of the game's orders
// (0x000Dnnnn).
bool IsObjectCode(uint32_t order);

// Where, from an action's id byte, the order id of an ability action (0x10-0x15)
// lies in this set; a command-card source's ability and order.
int32_t AbilityOrderAt(ActionSet set);
const int32_t kCardAbilityAt = 9;  // behind the object (two dwords)
const int32_t kCardOrderAt = 13;

// Whether a four-character code is a World-Editor id (a second character that is
// a digit: "h005", "I00T", "A013"); the game's own objects have none.
bool IsEditorCode(uint32_t code);
// Whether the actions at action[0, length) order or select an object by a
// World-Editor id: an ability action (0x10-0x14) or a command-card source first, or
// a selection whose subgroup is of such a type. The mark of a custom map's game.
bool OrdersEditorObject(ActionSet set, const unsigned char* action, int32_t length);
