// The walk of the game header that every reading shares: its cursor over the
// data and the steps that fill the player table.
#pragma once

#include <cstdint>
#include "base/Cursor.h"
#include "header/GameHeader.h"

struct DiagnosticSink;
struct ReplayFile;

namespace header_walk {

// Offsets are signed 32-bit, and the walk never skips more than a few thousand
// bytes past the last byte it read; looking at no byte beyond this keeps every
// dataStart in range, whatever the data's size.
const int64_t kMaxView = INT32_MAX - 0x10000;

// The header's cursor: the data, looked at up to kMaxView bytes.
inline Cursor HeaderCursor(const unsigned char* data, uint32_t size)
{
    return Cursor(data, size < kMaxView ? size : kMaxView);
}

// The walk's cursor, the offset it reports in *dataStart as it goes, and where
// its diagnostics go.
struct Walk {
    GameInfo* info;
    Cursor cursor;
    int32_t* dataStart;
    const DiagnosticSink* sink;

    void MoveTo(int64_t position)
    {
        cursor.position = position;
        *dataStart = static_cast<int32_t>(position);
    }
};

// Makes the table of count player positions; false, reported, when count is more
// than a table is made for or memory runs out. A table of no positions may come
// back null when emptyMayBeNull.
bool MakePlayerTable(const Walk& walk, uint32_t count, bool emptyMayBeNull);

// Checks every byte of the player record there that GetPlayer reads: the id, the
// name up to its NUL, E, and the race byte when E is 8.
bool PlayerRecordInside(const Cursor& cursor, int64_t offset);

// Gives the record of node its table entry and puts node at the front of the
// list (the host's node is there already), or refuses it: then the node and its
// record are released and gone from the list.
void Place(GameInfo* info, PlayerNode* node, const DiagnosticSink* sink);

// Adds the computer player of a slot at the lowest free entry. Returns its
// record, or null when there is no room or memory; the walk fails (false in
// *inside) when the difficulty byte of a slot of 8 bytes or more lies outside.
PlayerRecord* AddComputer(const Walk& walk, int64_t slot, int64_t width, bool* inside);

// Clears every member of info without releasing (the caller has released it).
void Clear(GameInfo* info, int32_t version, uint32_t durationMs);

// Starts the walk of file's game header into info, as every reading does: checks
// the arguments, clears info (version and durationMs as given), reads the host's
// record at offset 5 (behind 5 bytes the walk does not read) and moves behind
// it. Returns the host's node, the first of the list; null when an argument is
// null, the record does not fit or memory runs out (*dataStart is then untouched).
PlayerNode* Begin(Walk* walk, GameInfo* info, const ReplayFile* file, int32_t* dataStart,
                  const DiagnosticSink* sink, int32_t version, uint32_t durationMs);

// The host's record at offset, checked to lie inside, made into the first node of
// the list. Null when it does not fit or memory runs out (reported); a node made
// by then is already in the list.
PlayerNode* ReadHost(const Walk& walk, int64_t offset, int32_t* size);

}  // namespace header_walk
