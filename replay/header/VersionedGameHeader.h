#pragma once

#include <cstdint>

#include "header/GameHeader.h"

struct DiagnosticSink;
struct ReplayFile;

// The game header of the other format versions (container/ReplayFormat.h), as
// every one of them lays it out from the start of the data:
//   4 bytes, 0x00, the host's player record, game name, a second text (normally
//   empty), the masked settings (13 bytes, map path, creator, ...) up to its NUL,
//   u32 player count, u32 game type flags (the low byte is gameType, the whole
//   gameFlags; the game name "BNet" and the container's flags go with them), u32 language,
//   0x16 records (a player record and 4 bytes), metadata records 0x39 / 0x38
//   (id, subtype, u32 L, L bytes; subtype 3 names the players in full), and the
//   game start record 0x19: u16 n, u8 s, s slots of (n - 7) / s bytes, 6 bytes.
// Slot: 0 player id, 2 status (2 = used), 3 computer flag, 4 team, 5 colour,
//       6 race flags (0x40: selectable, not a race), 7 computer strength.
// Same contract as ParseGameHeader; false also when the game start record is
// missing or its slots cannot hold their fields.
bool ParseVersionedGameHeader(GameInfo* info, const ReplayFile* file, int32_t* dataStart,
                              const DiagnosticSink* sink = nullptr);
