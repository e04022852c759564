// The replay data blocks behind the game header, walked by a reading's block table
// (blocks/BlockTables.h) into a list of entries: one per leave-game block and one
// per listed command block of a time slot.
#pragma once

#include <atomic>
#include <cstdint>

#include "actions/MapObjects.h"
#include "container/ReplayFormat.h"

struct ActionList;
struct BlockTable;

// Command blocks walked action by action while a scan lists them: under one
// action set, or under two when the data has to tell the numbering.
struct CommandWalk {
    ActionSet sets[2] = {ActionSet::Early, ActionSet::Early};
    int setCount = 0;          // 0: no walk
    int32_t blocks = 0;        // command blocks seen
    int32_t failures[2] = {};  // of them, those that do not walk to their length
};

// One entry: what the naming and the parameter texts need to tell it.
struct ActionEntry {
    ActionList* owner;    // the list whose stream holds the raw bytes
    uint8_t blockType;    // 0x17 or 0x1F
    ActionSet actionSet;  // the set its actions are laid out in
    uint8_t playerId;
    uint16_t actionId;  // 0 for leave-game entries and unread action ids
    uint32_t timeMs;
    int32_t offset;  // of the first raw byte, from the start of the stream
    int32_t length;  // raw bytes: 13, or l + 3
};

// Blocks kept beside the entries, which they are not: a chat block (0x20 of 1.07
// on; its bytes behind the type: player id, u16 n, n bytes) or a classic command
// block that is not listed because a menu opens it (player id, u16 l, l bytes),
// and when it came.
struct BlockMark {
    uint32_t timeMs;
    int32_t offset;  // from the start of the stream
    int32_t length;
};

struct BlockMarks {
    BlockMark* marks = nullptr;  // owned by the list
    int32_t count = 0;
    int32_t capacity = 0;
};

struct ActionList {
    ActionEntry* entries = nullptr;  // owned
    int32_t capacity = 0;            // 0 or a multiple of 1000
    int32_t count = 0;
    int32_t reserve = 0;  // room the first array is made with (a multiple of 1000; 0: 1000)
    const unsigned char* stream = nullptr;  // borrowed scanned data
    int32_t streamLength = 0;
    uint32_t gameTimeMs = 0;
    const unsigned char* cursor = nullptr;      // where the scan stopped
    mutable std::atomic<uint8_t> customMap{0};  // 0 not told yet, 1 melee, 2 custom
    MapObjectRule mapObject = nullptr;          // which ids are a map's own (set by the load)
    BlockMarks chats;
    BlockMarks menus;  // the classic reading's

    ActionList() = default;
    ActionList(const ActionList&) = delete;
    ActionList& operator=(const ActionList&) = delete;
    ~ActionList() { Clear(); }

    // Replaces the entries by those of bytes[0, length), walked by table, their
    // actions laid out as set says. True at the end marker or the end of the bytes
    // (length <= 0 included); false at a block type the table refuses or a block
    // whose declared bytes pass the end. The entries listed before a failure stay.
    //
    // The classic time slot is walked as its counts say (a slot with n < 2 still
    // reads one command block, and a command block with l = 0 takes its action id
    // from the byte behind it); a 0x19 that ends its slot exactly is not listed.
    // Every other time slot's command blocks lie wholly inside it; each with an
    // action is listed, whatever it starts with (a menu, a subgroup). walk (may be
    // null) walks each command block of such a slot.
    bool Scan(const unsigned char* bytes, int32_t length, const BlockTable& table, ActionSet set,
              CommandWalk* walk);
    // The same in the classic reading.
    bool ScanReplayData(const unsigned char* bytes, int32_t length);
    // Gives every command-block entry the set, once the numbering is settled.
    void SettleActionSet(ActionSet set);
    // Whether the game is played on a custom map: of one player's distinct object
    // ids ordered or selected, a share of kMapObjectShare or more are the map's
    // own by mapObject (actions/MapObjects.h); its objects are then not named by
    // the game's data (names/BlockActions.h). Told by a walk of the entries the
    // first time it is asked (unless the story's walk told it), so a load that
    // names nothing pays nothing; threads that ask at once walk alike and store
    // the same answer.
    bool PlaysCustomMap() const;
    // Stores what a walk that decoded every listed command block told, when
    // nothing is stored yet.
    void SettleCustomMap(bool custom) const;
    // Frees the entry array; the scanned bytes are borrowed and stay.
    void Clear();

    // Adds a copy stamped with the current game time. The first array has room
    // for `reserve` entries (a scan's count of the blocks it may list) or 1000; a full one grows by
    // 1000. False, with the list unchanged, when the array cannot be had; a failed
    // reserve leaves the next append to the steps of 1000.
    bool AppendEntry(const ActionEntry& entry);
    // Adds a mark stamped with the current game time; false, with the marks
    // unchanged, when there is no room.
    bool AppendMark(BlockMarks* marks, int32_t offset, int32_t length);
};

// The entry's raw bytes; *lengthOut (may be null) receives their number.
const unsigned char* EntryBytes(const ActionEntry* entry, int32_t* lengthOut);

struct BlockParts;
// The decoded actions of a command-block entry (behind its player id and length)
// in its action set, at most maxParts of them; none for any other entry. Returns
// parts->count.
int DecodeBlock(const ActionEntry& entry, BlockParts* parts, int maxParts = 1 << 30);
