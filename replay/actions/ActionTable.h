// The actions of command blocks, one table per action set (container/
// ReplayFormat.h): for each action id a row of its meaning, its verb and its
// fields. One walk over a row's fields gives both the action's length (which the
// scan uses to step from action to action) and its decoded fields (which the
// naming, the story and the statistics read); nothing else knows an offset. The
// same meaning has the same fields and texts in every set, whatever its id
// there. The rows are in ActionTable.cpp; their payload sizes by id and set:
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
// The ability actions' flags are one byte, two from 1.13 (ActionFields), and from
// 1.07 two more dwords lie between the order and the point: their rows say
// "flags" and "gap", and the set gives the bytes.
//
// The classic set has no fields (its command blocks are walked by their lengths
// alone) and meanings of its own where its names differ.
#pragma once

#include <cstddef>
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
    Other,  // known to its row alone (its verb and fields) until a reader asks for it
};

// What a field is: the name its readers ask it by.
enum class FieldName : uint8_t {
    Bytes,        // nobody names them
    Flags,        // of an ability action
    Order,        // the order an action gives: an order id or an object code
    SecondOrder,  // of 0x14, 0x15: what is ordered at the second point
    Ability,      // the command card's source
    Object,       // a unit type (subgroup, queue)
    Point,        // x, y
    SecondPoint,
    Target,  // an object id pair; 0xFFFFFFFF twice: none
    Item,
    Mode,   // of a selection: 1 add, 2 remove
    Count,  // units of a selection or group
    Units,  // their object id pairs
    Group,
    Slot,
    Amount,
    Value,
    Text,
    Length,  // of the bytes behind it
};

// How a field's bytes are laid out; every field lies right behind the one
// before it.
enum class FieldType : uint8_t {
    Byte,   // u8
    Word,   // u16
    Dword,  // u32
    Real,   // f32
    Pair,   // two dwords: an object id, two coordinates
    Flags,  // the set's ability flag bytes (u8, u16 from 1.13)
    Gap,    // the set's bytes between an ability action's order and point
    Skip,   // size bytes
    Text,   // bytes to a NUL, and the NUL
    Array,  // the field before's value times size bytes
    Blob,   // the field before's value in bytes
    // No bytes: the field before's value masked by the set's allied-victory flag.
    AlliedVictory,
};

// How a field is shown (names/BlockActions.h tells each): lead and tail are the
// texts around its value.
enum class FieldShown : uint8_t {
    Hidden,
    Order,        // the order's name or number, or the object; the action's verb (tail: the verb of a code no name tells)
    CardOrder,    // the command card's order, then its ability when that is a code
    SecondOrder,  // "with" an object, "then" an order
    Object,       // an object code, else an order
    Point,        // "(x, y)", behind ", " or, behind an object, " at "
    SecondPoint,  // " at (x, y)"
    Target,       // "#3F2A" or "no target", behind ", "
    Item,         // ", item #3F2A", nothing for none
    Number,       // lead, %u, tail
    Signed,       // lead, %d, tail
    Real,         // lead, %g, tail
    Count,        // lead, %u, tail, and "s" when not 1
    Word,         // the words' text of the value, else as a number
    Listed,       // %u, behind ", " when a text comes before
    Text,         // lead, the text (its first 200 bytes); a text with no end ends the action's text
    Flag,         // lead when the value is not 0
};

// Options of a field's text.
const uint8_t kOneBased = 1;    // a number shown one higher
const uint8_t kWhenWhole = 2;   // shown only when all its bytes are there
const uint8_t kWhenFilled = 4;  // a text shown only when it is not empty

struct FieldWord {
    uint32_t value;
    const char* text;
};

struct FieldRow {
    FieldName name;
    FieldType type;
    uint8_t size;  // Skip: bytes; Array: bytes per item
    FieldShown shown;
    const char* lead;
    const char* tail;
    uint8_t options;
    const FieldWord* words;  // Word: null-text-ended
};

const int kMaxFields = 16;

// One row of the action table: ids first-last in sets from-to.
struct ActionRow {
    uint8_t first, last;
    ActionSet from, to;
    Meaning meaning;
    bool laidOut;      // false: the walk stops at it (no such action in the set)
    const char* verb;  // null: the order tells it, or the id's fallback does
    const FieldRow* fields;
    uint8_t fieldCount;
};

const int kActionSets = static_cast<int>(ActionSet::Renumbered) + 1;

// The rows of every id in every set, by set and id; later rows of a list win.
struct ActionTable {
    const ActionRow* rows[kActionSets][256];
    int16_t fixedSize[kActionSets][256];  // the whole action's bytes when they never vary, else -1
};

// The built-in rows and the table built from them.
const ActionRow* ActionRows(size_t* count);
const ActionTable& BuiltInActions();
// Builds table from rows[0, count) (a copy of ActionRows with rows of one's own,
// say); ids no row gives have the set's unnamed row. False, with table untouched,
// when a row has more than kMaxFields fields. The table points into rows.
bool BuildActionTable(const ActionRow* rows, size_t count, ActionTable* table);

// The row of action id in set; every id has one (Unnamed and not laid out at the
// least).
const ActionRow& ActionRowOf(ActionSet set, uint8_t id);

// Where the fields of a set's actions lie, where they moved between versions.
struct ActionFields {
    int32_t abilityFlagBytes;  // of the ability actions 0x10-0x15 (two from 1.13)
    int32_t abilityPointGap;   // bytes between the order and the target x, y (8 from 1.07)
    uint32_t alliedVictory;    // the flag of ally options (moved in 1.07)
};
const ActionFields& ActionFieldsOf(ActionSet set);

// The actions the game writes when a menu opens or closes.
bool IsMenu(Meaning meaning);
// A subgroup selection.
bool IsSubgroup(Meaning meaning);
// What the game writes around what a player does: the subgroup and its
// pre-subselection, the command card's source, the select-unit records of 1.14b
// on. An action of id 0x1A counts in every set (before 1.14b it has no name).
bool IsBookkeeping(Meaning meaning, uint8_t id);
// One of the classic set's own meanings.
bool IsClassic(Meaning meaning);
// The ability actions 0x10-0x15: an order at a point, on a target.
bool IsAbility(Meaning meaning);

// Bytes of the action at action[0] (its id included), or -1 when the id has no
// fields in the set or the action runs past available.
int32_t ActionLength(ActionSet set, const unsigned char* action, int32_t available);
int32_t ActionLength(const ActionTable& table, ActionSet set, const unsigned char* action, int32_t available);

// Whether the actions of a command block, actions[0, length), walk to exactly
// their end.
bool WalkActions(ActionSet set, const unsigned char* actions, int32_t length);

// One decoded field: where it lies in its action and what it holds. Numbers are
// read from the bytes that are there (a missing byte reads as 0).
struct FieldValue {
    int32_t at;       // from the action's id byte; -1 when it lies behind a text with no end
    int32_t size;     // its bytes (a text's without its NUL)
    uint32_t value;   // a number, a real's bits, a pair's first dword
    uint32_t second;  // a pair's second dword
    bool whole;       // all its bytes are there
};

// One action of a command block, decoded by its row: where it lies and what it
// means from the walk, its fields read the first time they are asked for.
struct DecodedAction {
    const ActionRow* row;
    const ActionFields* facts;  // of its set
    Meaning meaning;
    uint8_t id;
    bool walks;                  // its fields lie inside the block; else it is the rest of it
    int32_t at;                  // from the block's first action
    int32_t size;                // its bytes, the id included
    const unsigned char* bytes;  // bytes[0] is the id
    int fieldCount;              // the row's fields, or none for an unnamed action

    const FieldValue& Field(int i) const
    {
        if (i >= readCount)
            Read(fieldCount);
        return values[i];
    }
    const FieldRow& RowOf(int field) const { return row->fields[field]; }
    // The first field of that name, or null.
    const FieldValue* Find(FieldName name) const
    {
        for (int i = 0; i < fieldCount; ++i)
            if (row->fields[i].name == name) {
                if (i >= readCount)
                    Read(i + 1);  // the fields before it tell where it lies
                return &values[i];
            }
        return nullptr;
    }
    // Its value when it is there, else fallback.
    uint32_t Number(FieldName name, uint32_t fallback = 0) const
    {
        const FieldValue* field = Find(name);
        return field != nullptr && field->whole ? field->value : fallback;
    }

    // Filled by the decoder, or as they are asked for: the first readCount fields,
    // the last of them ending at readEnd.
    mutable int readCount;
    mutable int32_t readEnd;
    mutable FieldValue values[kMaxFields];

private:
    void Read(int count) const;
};

// The decoded actions of one command block, in order: each action that walks,
// then the bytes behind the last one as one more part of unknown meaning (a first
// action cut short keeps its meaning, and its fields read what is there). A
// holder may be reused block after block; it frees what it took.
struct BlockParts {
    const ActionTable* table = nullptr;  // the rows they were decoded by
    ActionSet set = ActionSet::Classic;
    const unsigned char* actions = nullptr;
    int32_t length = 0;
    int count = 0;
    bool complete = true;  // false when memory ran out for more parts
    DecodedAction* parts = inline_;

    BlockParts() = default;
    BlockParts(const BlockParts&) = delete;
    BlockParts& operator=(const BlockParts&) = delete;
    ~BlockParts();

    const DecodedAction& operator[](int i) const { return parts[i]; }
    // Room for one more part, or null when memory runs out.
    DecodedAction* Add() { return count < capacity_ ? &parts[count++] : Grow(); }

private:
    DecodedAction* Grow();
    static const int kInline = 6;
    int capacity_ = kInline;
    DecodedAction inline_[kInline];
};

// Decodes the actions actions[0, length) of a command block laid out as set says
// into parts (replacing what they held), at most maxParts of them. Returns
// parts->count.
int DecodeActions(const ActionTable& table, ActionSet set, const unsigned char* actions, int32_t length,
                  BlockParts* parts, int maxParts = 1 << 30);
int DecodeActions(ActionSet set, const unsigned char* actions, int32_t length, BlockParts* parts,
                  int maxParts = 1 << 30);
// The part that names a command block: the first that walks and is no
// bookkeeping, else the first (0 for none).
int FirstIssued(const BlockParts& parts);
// How many blocks this thread has decoded: for the checks that a view decodes each
// block once.
uint64_t BlockDecodings();

// Whether an order id is a four-character object code (four non-zero bytes, the
// first character in the high byte) rather than one of the game's orders
// (0x000Dnnnn).
bool IsObjectCode(uint32_t order);

// Whether a four-character code is a World-Editor id (a second character that is
// a digit: "h005", "I00T", "A013"); the game's own objects have none.
bool IsEditorCode(uint32_t code);
