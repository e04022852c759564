// The replay data blocks behind the game header, walked into a list of entries:
// one per leave-game block and one per listed command block of a time slot.
//
// Block (type byte, then its body):
//   0x00        end marker
//   0x02, 0x0A  u16 n, n bytes                         skipped
//   0x17        4 bytes, player id, 8 bytes             leave game: one entry
//   0x1A-0x1C,
//   0x1E        4 bytes                                 skipped
//   0x1F        u16 n, u16 dt, n - 2 bytes of command blocks   time slot
//   0x22        u8 n, n bytes                           skipped
//   other       the scan fails
//
// Command block: player id, u16 l, l bytes of action data (the first is the
// action id); the next one begins at offset 3 + l.
#pragma once

#include <cstdint>

#include "ParamFormatters.h"
#include "ReplayFormat.h"

struct ActionList;

// Command blocks walked action by action while a versioned scan lists them: under
// one action set, or under two when the data has to tell the numbering.
struct CommandWalk {
    ActionSet sets[2] = {ActionSet::Early, ActionSet::Early};
    int setCount = 0;          // 0: no walk
    int32_t blocks = 0;        // command blocks seen
    int32_t failures[2] = {};  // of them, those that do not walk to their length
};

struct ActionEntry {
    ActionList* owner;  // the list whose stream holds the raw bytes
    uint8_t blockType;  // 0x17 or 0x1F
    uint32_t timeMs;
    uint8_t playerId;
    uint16_t actionId;  // 0 for leave-game entries and unread action ids
    int32_t offset;     // of the first raw byte, from the start of the stream
    int32_t length;     // raw bytes: 13, or l + 3
    ParamFormatter formatter;  // may be null
};

struct ActionList {
    ActionEntry* entries = nullptr;  // owned
    int32_t capacity = 0;            // 0 or a multiple of 1000
    int32_t count = 0;
    const unsigned char* stream = nullptr;  // borrowed scanned data
    int32_t streamLength = 0;
    uint32_t gameTimeMs = 0;
    const unsigned char* cursor = nullptr;
    // Set by a versioned scan: the entries' bytes are of that version, laid out as
    // actionSet says (known once the load has told the numbering).
    bool versioned = false;
    ActionSet actionSet = ActionSet::Early;

    ActionList() = default;
    ActionList(const ActionList&) = delete;
    ActionList& operator=(const ActionList&) = delete;
    ~ActionList() { Clear(); }

    // Replaces the entries by those of bytes[0, length). True at the end marker or
    // the end of the bytes (length <= 0 included); false at a block type that
    // cannot be walked or a block whose declared bytes pass the end. The entries
    // listed before a failure stay.
    bool ScanReplayData(const unsigned char* bytes, int32_t length);
    // The same for the data blocks of another format version, by its block table:
    //   1.00-1.02  0x00 end, 0x17 leave, 0x1A-0x1C 4 bytes, 0x1E time slot,
    //              0x20 u8 m, m bytes (checksum)
    //   later      0x00 end, 0x17 leave, 0x1A-0x1C 4 bytes, 0x1E and 0x1F time slot,
    //              0x20 chat (player id, u16 n, n bytes), 0x22 u8 m, m bytes,
    //              0x23 10 bytes, 0x2F 8 bytes
    // A time slot's command blocks lie wholly inside it. Every command block with an
    // action is listed except escape, the hero and build menus, and a subgroup
    // selection (from 1.14b: 0x1A then 0x19) that ends its slot. walk (may be null)
    // walks each command block.
    bool ScanVersionedData(const unsigned char* bytes, int32_t length, FormatRange range,
                           CommandWalk* walk);
    // Frees the entry array; the scanned bytes are borrowed and stay.
    void Clear();

    bool ScanBlock(ActionEntry& entry);
    bool AppendEntry(const ActionEntry& entry);
};

// The entry's raw bytes; *lengthOut (may be null) receives their number.
const unsigned char* EntryBytes(const ActionEntry* entry, int32_t* lengthOut);
// The Parameters text: "?" without formatter, else the formatter's text. A command
// block of a versioned list gets the text of its version (VersionedNames.h).
const char* FormatParameters(const ActionEntry* entry);
