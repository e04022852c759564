// The data blocks behind the game header, one table per reading: what each block
// type is and how its body is walked. A type without a row ends the scan as
// refused.
//
//   classic     0x00 end, 0x02 and 0x0A u16 n + n bytes, 0x17 leave game,
//   (1.03-1.06) 0x1A-0x1C and 0x1E 4 bytes, 0x1F time slot (walked literally),
//               0x22 u8 n + n bytes
//   1.00-1.02   0x00 end, 0x17 leave game, 0x1A-0x1C 4 bytes, 0x1E time slot,
//               0x20 u8 n + n bytes (checksum)
//   later       0x00 end, 0x17 leave game, 0x1A-0x1C 4 bytes, 0x1E and 0x1F time
//               slot, 0x20 chat (player id, u16 n, n bytes), 0x22 u8 n + n bytes,
//               0x23 10 bytes, 0x2F 8 bytes
//
// Leave game: 4 bytes (reason), player id, 8 bytes. Time slot: u16 n, u16 dt, then
// n - 2 bytes of command blocks (player id, u16 l, l bytes of actions).
#pragma once

#include <array>
#include <cstdint>

enum class BlockKind : uint8_t {
    Refused,          // no such block: the scan fails
    End,              // the end marker
    Skip,             // size bytes
    LengthPrefixed,   // a length of lengthBytes at lengthAt, then size + that many bytes
    LeaveGame,        // 13 bytes, listed
    ClassicTimeSlot,  // the classic reading's time slot, walked as its counts say
    TimeSlot,         // a time slot whose command blocks lie wholly inside it
    Chat,             // player id, u16 n, n bytes; marked for the story
};

struct BlockRule {
    BlockKind kind;
    uint8_t size;
    uint8_t lengthAt;
    uint8_t lengthBytes;  // 1 or 2
};

struct BlockTable {
    std::array<BlockRule, 256> rules;
};

extern const BlockTable kClassicBlocks;
extern const BlockTable kEarlyBlocks;
extern const BlockTable kLaterBlocks;
