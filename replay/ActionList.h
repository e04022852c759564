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

struct ActionList;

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

    ActionList() = default;
    ActionList(const ActionList&) = delete;
    ActionList& operator=(const ActionList&) = delete;
    ~ActionList() { Clear(); }

    // Replaces the entries by those of bytes[0, length). True at the end marker or
    // the end of the bytes (length <= 0 included); false at a block type that
    // cannot be walked or a block whose declared bytes pass the end. The entries
    // listed before a failure stay.
    bool ScanReplayData(const unsigned char* bytes, int32_t length);
    // Frees the entry array; the scanned bytes are borrowed and stay.
    void Clear();

    bool ScanBlock(ActionEntry& entry);
    bool AppendEntry(const ActionEntry& entry);
};

// The entry's raw bytes; *lengthOut (may be null) receives their number.
const unsigned char* EntryBytes(const ActionEntry* entry, int32_t* lengthOut);
// The Parameters text: "?" without formatter, else the formatter's text.
const char* FormatParameters(const ActionEntry* entry);
