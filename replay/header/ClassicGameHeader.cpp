// The game header of the classic reading, walked as header/GameHeader.h lays it
// out. Every read is bounded by the data (header/HeaderWalk.h).
#include "header/ClassicGameHeader.h"

#include <cstring>
#include <new>

#include "base/Diagnostics.h"
#include "container/ReplayFile.h"
#include "header/EncodedString.h"
#include "header/HeaderWalk.h"

using header_walk::AddComputer;
using header_walk::MakePlayerTable;
using header_walk::Place;
using header_walk::PlayerRecordInside;
using header_walk::Walk;

namespace {

const int64_t kAfterGameName = 17;  // NUL and 16 bytes not read
const uint8_t kExpectedMask = 0x01;
const uint8_t kPlayerKind = 0x16;
const uint8_t kSlotKind = 0x19;
const int64_t kPlayerTrailing = 4;
const int64_t kAfterSlots = 6;
const uint32_t kLastColour = 13;

// Applies the index-th slot, at cursor offset slot; false when a byte it reads lies outside.
bool ApplySlot(const Walk& walk, int64_t slot, int64_t width, uint8_t index, bool* passEnds)
{
    GameInfo* info = walk.info;
    const Cursor& cursor = walk.cursor;
    uint8_t id, computer;
    if (!cursor.Read8(slot, &id) || !cursor.Read8(slot + 3, &computer))
        return false;
    if (id == 0 && computer == 0)
        return true;

    PlayerRecord* record = nullptr;
    if (computer != 0) {
        bool inside;
        record = AddComputer(walk, slot, width, &inside);
        if (!inside)
            return false;
        if (record == nullptr) {
            *passEnds = true;
            return true;
        }
    } else if (id <= info->playerCount) {
        record = info->players[id - 1];
    }
    if (record == nullptr) {
        ReportWarning(walk.sink, "Error - received record for player id %d which doesn't exist!\n",
                      static_cast<int>(id));
        return true;
    }

    uint8_t team, colour, race;
    if (!cursor.Read8(slot + 4, &team) || !cursor.Read8(slot + 5, &colour) || !cursor.Read8(slot + 6, &race))
        return false;
    record->team = team;
    record->colour = colour < kLastColour ? colour : kLastColour;
    record->race = race;
    record->hasSlot = true;
    record->slot = index;
    return true;
}

}  // namespace

bool ParseGameHeader(GameInfo* info, const ReplayFile* file, int32_t* dataStart, const DiagnosticSink* sink)
{
    // The host's record.
    Walk walk;
    if (file == nullptr)
        return false;
    PlayerNode* host =
        header_walk::Begin(&walk, info, file, dataStart, sink, file->header.version, file->header.durationMs);
    if (host == nullptr)
        return false;
    Cursor& cursor = walk.cursor;
    auto moveTo = [&](int64_t position) { walk.MoveTo(position); };

    // The game name, of which only the length counts.
    int32_t recordSize;
    int64_t gameNameLength;
    if (!cursor.TextLength(0, &gameNameLength))
        return false;

    // The masked settings string: map path, then the text behind it.
    moveTo(cursor.position + gameNameLength + kAfterGameName);
    size_t available;
    const unsigned char* encoded = cursor.Rest(0, &available);
    int32_t consumed = 0;
    DecodeEncodedString(encoded, &consumed, &info->mapPath, &info->trailingText, available);
    if (info->mapPath == nullptr) {
        ReportError(sink, "GetMap");
        return false;
    }
    char* backslash = strrchr(info->mapPath, '\\');
    info->mapName = backslash != nullptr ? backslash + 1 : info->mapPath;
    char* dot = strrchr(info->mapName, '.');
    if (dot != nullptr)
        *dot = '\0';

    // A run that ends on a mask position is followed by one more mask byte.
    moveTo(cursor.position + consumed + 1);
    if (consumed % 8 == 0) {
        uint8_t mask;
        if (!cursor.Read8(0, &mask))
            return false;
        if (mask != kExpectedMask)
            ReportWarning(sink, "Warning - throwaway byte after map name is %x, not 01\n", mask);
        moveTo(cursor.position + 1);
    }

    uint32_t count;
    if (!cursor.Read32(2, &count))
        return false;
    info->playerCount = static_cast<int32_t>(count);
    if (info->playerCount < 0)
        return false;
    if (!MakePlayerTable(walk, count, true))
        return false;
    Place(info, host, sink);

    uint8_t gameType;
    if (!cursor.Read8(6, &gameType))
        return false;
    info->gameType = gameType;
    moveTo(cursor.position + 14);

    // The other players' records, each behind its kind byte.
    for (int32_t i = 0; i < info->playerCount - 1;) {
        uint8_t kind;
        if (!cursor.Read8(0, &kind))
            return false;
        if (kind == kSlotKind)
            break;
        if (kind != kPlayerKind) {
            uint32_t got;
            if (!cursor.Read32(0, &got))
                return false;
            ReportWarning(sink, "Expected player #%d record, got %lx\n", static_cast<int>(i + 2),
                          static_cast<unsigned long>(got));
            break;
        }
        PlayerNode* node = new (std::nothrow) PlayerNode();
        if (node == nullptr) {
            ReportError(sink, "malloc");
            break;
        }
        moveTo(cursor.position + 1);
        if (!PlayerRecordInside(cursor, 0)) {
            delete node;
            return false;
        }
        node->record = GetPlayer(cursor.Checked(0), &recordSize, sink);
        if (node->record == nullptr) {
            delete node;
            break;
        }
        moveTo(cursor.position + recordSize + kPlayerTrailing);
        Place(info, node, sink);
        ++i;
    }

    // The slot record, when there is one where the records end.
    uint8_t kind;
    if (!cursor.Read8(0, &kind))
        return false;
    if (kind != kSlotKind)
        return true;
    uint8_t slotCount;
    if (!cursor.Read8(3, &slotCount))
        return false;
    int64_t width = info->version < 3 ? 7 : 8;
    bool passEnds = false;
    for (int64_t k = 0; k < slotCount && !passEnds; ++k)
        if (!ApplySlot(walk, 4 + k * width, width, static_cast<uint8_t>(k), &passEnds))
            return false;
    // The seed behind the slots; the walk itself does not look at it.
    if (cursor.Read32(4 + slotCount * width, &info->randomSeed))
        info->hasRandomSeed = true;
    moveTo(cursor.position + 4 + slotCount * width + kAfterSlots);
    return true;
}
