/*
 * Reads a replay's game header into a GameInfo: host record, game name, encoded settings, further
 * player records and the slot record. The order is fixed, because each part's start follows from
 * the length of the part before it. The nodes in playerList own the records, while the players
 * table holds plain pointers to the same records at index id - 1. Humans are placed in the table
 * first, so that computer players from the slot record can take the positions left over.
 * ReleaseGameInfo frees whatever a parse, finished or not, has left in the GameInfo.
 */
#include "GameHeader.h"

#include <cerrno>
#include <new>

#include "Compat.h"
#include "Diagnostics.h"
#include "EncodedString.h"
#include "HeaderWalk.h"
#include "ReplayFile.h"

using header_walk::AddComputer;
using header_walk::Cursor;
using header_walk::Place;
using header_walk::PlayerRecordInside;

namespace {

const int64_t kHostRecordOffset = 5;
const int64_t kAfterGameName = 17;  // NUL and 16 bytes not read
const uint8_t kExpectedMask = 0x01;
const uint8_t kPlayerKind = 0x16;
const uint8_t kSlotKind = 0x19;
// Passed over behind each record read in the loop, but not behind the host's.
const int64_t kPlayerTrailing = 4;
const int64_t kAfterSlots = 6;
const uint32_t kLastColour = 13;
// The most player positions a table is made for; games have up to 24.
const size_t kMaxPositions = 65535;

// Applies one slot at cursor offset slot; false when a byte it reads lies outside.
bool ApplySlot(GameInfo* info, const Cursor& cursor, int64_t slot, int64_t width, bool* passEnds)
{
    uint8_t id, computer;
    if (!cursor.U8(slot, &id) || !cursor.U8(slot + 3, &computer))
        return false;
    // An empty slot. Behind this test id is 0 only in a computer slot, so id - 1 below cannot
    // become -1.
    if (id == 0 && computer == 0)
        return true;

    PlayerRecord* record = nullptr;
    if (computer != 0) {
        bool inside;
        record = AddComputer(info, cursor, slot, width, &inside);
        // Tested before the null check, because AddComputer returns null in both cases: a byte
        // outside fails the parse, while lack of room or memory only ends the pass over the slots.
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
        ReportWarning("Error - received record for player id %d which doesn't exist!\n",
                      static_cast<int>(id));
        return true;
    }

    uint8_t team, colour, race;
    // All three are read before one is stored, so a failure leaves the record's old values.
    if (!cursor.U8(slot + 4, &team) || !cursor.U8(slot + 5, &colour) || !cursor.U8(slot + 6, &race))
        return false;
    record->team = team;
    // Larger values are cut to the last colour: 20 is stored as 13.
    record->colour = colour < kLastColour ? colour : kLastColour;
    record->race = race;
    return true;
}

}  // namespace

namespace header_walk {

// Checks the bytes that GetPlayer reads without a limit, so it must succeed for the same offset
// first. For the name "Bob" the length is 3, the extra byte is at offset + 5 and the race, present
// when extra is 8, at offset + 10.
bool PlayerRecordInside(const Cursor& cursor, int64_t offset)
{
    uint8_t id, extra, race;
    int64_t length;
    if (!cursor.U8(offset, &id) || !cursor.TextLength(offset + 1, &length) ||
        !cursor.U8(offset + length + 2, &extra))
        return false;
    return extra != 8 || cursor.U8(offset + length + 7, &race);
}

// Takes over node: it ends up in the table and the list, or is deleted with its record when the id
// is 0, too large or already taken. Callers must not use node afterwards.
void Place(GameInfo* info, PlayerNode* node)
{
    uint32_t id = node->record->id;
    if (id == 0) {
        ReportWarning("Error - player ID 0 has no position\n");
    } else if (id > static_cast<uint32_t>(info->playerCount)) {
        ReportWarning("Error - player ID %d is greater then the defined number of positions (%ld)\n",
                      static_cast<int>(id), static_cast<long>(info->playerCount));
    } else if (info->players[id - 1] != nullptr) {
        ReportWarning("Error - player ID %d already exists!\n", static_cast<int>(id));
    } else {
        info->players[id - 1] = node->record;
        ++info->playersFound;
        // ReadHost has already linked the host; linking it again would make it its own successor.
        if (info->playerList != node) {
            node->next = info->playerList;
            info->playerList = node;
        }
        return;
    }
    // A rejected node is either the host at the head of the list or not linked at all, so looking
    // at the head is enough.
    if (info->playerList == node)
        info->playerList = node->next;
    delete node->record;
    delete node;
}

PlayerRecord* AddComputer(GameInfo* info, const Cursor& cursor, int64_t slot, int64_t width,
                          bool* inside)
{
    *inside = true;
    if (info->playersFound == info->playerCount) {
        ReportWarning("Error - found record for computer player but all slots taken!\n");
        return nullptr;
    }
    // The lowest free position wins, whatever id the slot carries: with entries 0 and 1 taken, j
    // is 2 and the new id 3.
    int32_t j = 0;
    while (j < info->playerCount && info->players[j] != nullptr)
        ++j;
    if (j == info->playerCount) {
        ReportWarning("Error - found record for computer player but could not find free slot!\n");
        return nullptr;
    }

    const char* name = "Computer";
    // A slot of 7 bytes has no difficulty byte; slot + 7 would be the first byte of the next slot.
    if (width >= 8) {
        static const char* const levels[] = {"Computer(Easy)", "Computer(Normal)", "Computer(Insane)"};
        uint8_t difficulty;
        if (!cursor.U8(slot + 7, &difficulty)) {
            *inside = false;
            return nullptr;
        }
        name = difficulty < 3 ? levels[difficulty] : "Computer(Unknown)";
    }

    PlayerNode* node = new (std::nothrow) PlayerNode();
    PlayerRecord* record = new (std::nothrow) PlayerRecord();
    // Deleting null does nothing, so this releases whichever of the two was allocated.
    if (node == nullptr || record == nullptr) {
        delete node;
        delete record;
        ReportError("malloc");
        return nullptr;
    }
    record->id = static_cast<uint32_t>(j) + 1;
    // A string literal here, a pointer into the bytes read in GetPlayer; names are therefore not
    // freed with their records.
    record->name = name;
    node->record = record;
    node->next = info->playerList;
    info->playerList = node;
    info->players[j] = record;
    ++info->playersFound;
    return record;
}

// Overwrites the pointers without freeing them, so a GameInfo that holds data must go through
// ReleaseGameInfo first. Afterwards a release can follow any early return of the parse.
void Clear(GameInfo* info, int32_t version, uint32_t durationMs)
{
    info->players = nullptr;
    info->playerList = nullptr;
    info->playerCount = 0;
    info->playersFound = 0;
    info->mapPath = nullptr;
    info->mapName = nullptr;
    info->trailingText = nullptr;
    info->gameType = 0;
    info->fullNames = nullptr;
    info->metadataId = 0;
    info->version = version;
    info->durationMs = durationMs;
}

PlayerNode* ReadHost(GameInfo* info, const Cursor& cursor, int64_t offset, int32_t* size)
{
    if (!PlayerRecordInside(cursor, offset))
        return nullptr;
    PlayerNode* host = new (std::nothrow) PlayerNode();
    if (host == nullptr) {
        ReportError("new");
        return nullptr;
    }
    // Linked before its record is read, so that ReleaseGameInfo frees the node if GetPlayer fails.
    // This replaces the list head, which must be null by now.
    info->playerList = host;
    host->record = GetPlayer(cursor.Checked(offset), size);
    return host->record != nullptr ? host : nullptr;
}

}  // namespace header_walk

GameInfo::~GameInfo()
{
    ReleaseGameInfo(this);
}

// Reads without bounds, relying on PlayerRecordInside. The record's name points into bytes, which
// must outlive it.
PlayerRecord* GetPlayer(const unsigned char* bytes, int32_t* size)
{
    PlayerRecord* record = new (std::nothrow) PlayerRecord();
    if (record == nullptr) {
        ReportError("new [GetPlayer]:");
        return nullptr;
    }
    record->id = bytes[0];
    record->name = reinterpret_cast<const char*>(bytes + 1);
    size_t length = strlen(record->name);
    uint8_t extra = bytes[length + 2];
    if (extra == 8)
        record->race = bytes[length + 7];
    if (size != nullptr)
        *size = static_cast<int32_t>(length + 3 + extra);
    return record;
}

// False leaves info partly filled for ReleaseGameInfo. Missing bytes fail the parse, while a
// rejected player or an unexpected record kind only brings a warning.
bool ParseGameHeader(GameInfo* info, const ReplayFile* file, int32_t* dataStart)
{
    if (info == nullptr || file == nullptr || file->data == nullptr || dataStart == nullptr)
        return false;

    header_walk::Clear(info, file->header.version, file->header.durationMs);

    Cursor cursor(file->data, file->header.dataSize);
    // Moves the cursor and *dataStart together, so the caller gets the position behind the last
    // part passed.
    auto moveTo = [&](int64_t position) {
        cursor.position = position;
        *dataStart = static_cast<int32_t>(position);
    };

    // The host's record.
    int32_t recordSize;
    PlayerNode* host = header_walk::ReadHost(info, cursor, kHostRecordOffset, &recordSize);
    if (host == nullptr)
        return false;

    // The game name, of which only the length counts.
    moveTo(kHostRecordOffset + recordSize);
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
        ReportError("GetMap");
        return false;
    }
    char* backslash = strrchr(info->mapPath, '\\');
    // mapName points into mapPath's buffer, so cutting the extension shortens both:
    // "Maps\Test.w3x" leaves "Maps\Test" and "Test". The dot is searched from mapName on, so one
    // in a folder name is left alone.
    info->mapName = backslash != nullptr ? backslash + 1 : info->mapPath;
    char* dot = strrchr(info->mapName, '.');
    if (dot != nullptr)
        *dot = '\0';

    // A run that ends on a mask position is followed by one more mask byte.
    moveTo(cursor.position + consumed + 1);
    // With consumed = 16 the cursor moves 17 and then 1 more; with 17 it moves 18 at once.
    if (consumed % 8 == 0) {
        uint8_t mask;
        if (!cursor.U8(0, &mask))
            return false;
        if (mask != kExpectedMask)
            ReportWarning("Warning - throwaway byte after map name is %x, not 01\n", mask);
        moveTo(cursor.position + 1);
    }

    uint32_t count;
    if (!cursor.U32(2, &count))
        return false;
    info->playerCount = static_cast<int32_t>(count);
    // A count above INT32_MAX has turned negative in the cast.
    if (info->playerCount < 0)
        return false;
    // Player ids are bytes, so no table entry beyond the first few hundred can ever
    // be filled; a larger table is one we do not allocate, which keeps a hostile
    // count from costing gigabytes and a walk of billions of empty entries (and
    // keeps the table's size far from overflowing a 32-bit size_t).
    size_t entries = static_cast<size_t>(info->playerCount);
    if (entries > kMaxPositions) {
        // Set by hand, since no call has failed here and perror prints the text for errno.
        errno = ENOMEM;
        ReportError("malloc: players");
        return false;
    }
    info->players = static_cast<PlayerRecord**>(calloc(entries, sizeof(PlayerRecord*)));
    // calloc may return null for zero entries, which is no failure; Place then rejects every id,
    // the host's included.
    if (info->players == nullptr && entries != 0) {
        ReportError("malloc: players");
        return false;
    }
    // Only possible now that the table exists. A rejected host is deleted, and the parse goes on
    // without it.
    Place(info, host);

    uint8_t gameType;
    if (!cursor.U8(6, &gameType))
        return false;
    info->gameType = gameType;
    moveTo(cursor.position + 14);

    // The other players' records, each behind its kind byte.
    for (int32_t i = 0; i < info->playerCount - 1;) {
        uint8_t kind;
        if (!cursor.U8(0, &kind))
            return false;
        if (kind == kSlotKind)
            break;
        if (kind != kPlayerKind) {
            uint32_t got;
            if (!cursor.U32(0, &got))
                return false;
            // The host is player 1, so i = 0 is reported as #2.
            ReportWarning("Expected player #%d record, got %lx\n", static_cast<int>(i + 2),
                          static_cast<unsigned long>(got));
            break;
        }
        PlayerNode* node = new (std::nothrow) PlayerNode();
        if (node == nullptr) {
            ReportError("malloc");
            break;
        }
        moveTo(cursor.position + 1);
        if (!PlayerRecordInside(cursor, 0)) {
            // The node is not in the list yet, so ReleaseGameInfo would not find it.
            delete node;
            return false;
        }
        node->record = GetPlayer(cursor.Checked(0), &recordSize);
        if (node->record == nullptr) {
            delete node;
            break;
        }
        moveTo(cursor.position + recordSize + kPlayerTrailing);
        Place(info, node);
        // Counts records read, including those Place has dropped, because the header's count
        // covers them too.
        ++i;
    }

    // The slot record, when there is one where the records end.
    uint8_t kind;
    // Read again because the loop can also end on its count, before it has seen this byte.
    if (!cursor.U8(0, &kind))
        return false;
    if (kind != kSlotKind)
        return true;
    uint8_t slotCount;
    if (!cursor.U8(3, &slotCount))
        return false;
    // Versions below 3 have no difficulty byte in a slot.
    int64_t width = info->version < 3 ? 7 : 8;
    bool passEnds = false;
    for (int64_t k = 0; k < slotCount && !passEnds; ++k)
        if (!ApplySlot(info, cursor, 4 + k * width, width, &passEnds))
            return false;
    // Uses the full slotCount even when the pass ended early: 12 slots of 8 bytes move the cursor
    // 4 + 96 + 6 = 106.
    moveTo(cursor.position + 4 + slotCount * width + kAfterSlots);
    return true;
}

PlayerRecord* FindPlayer(const GameInfo* info, uint32_t id)
{
    // Entry id - 1 only ever holds the player with that id.
    if (info == nullptr || info->players == nullptr || info->playerCount <= 0 || id == 0 ||
        id > static_cast<uint32_t>(info->playerCount))
        return nullptr;
    // Null as well for a position that no record has filled.
    return info->players[id - 1];
}

const char* GameTypeName(const GameInfo* info)
{
    switch (info->gameType) {
    case 1:
        return "1v1 or FFA";
    case 9:
        return "custom";
    case 13:
        return "single-player";
    case 32:
        return "team";
    default:
        return "unknown";
    }
}

// Frees the records through the list alone, as the table points to the same ones. The owning
// pointers are set to null, so the destructor can run after an explicit call without freeing
// twice.
void ReleaseGameInfo(GameInfo* info)
{
    if (info == nullptr)
        return;
    // One node at a time: a long list released recursively could exhaust the stack.
    PlayerNode* node = info->playerList;
    while (node != nullptr) {
        PlayerNode* next = node->next;
        delete node->record;
        delete node;
        node = next;
    }
    info->playerList = nullptr;
    free(info->mapPath);
    info->mapPath = nullptr;
    // Only cleared, since it pointed into mapPath's buffer.
    info->mapName = nullptr;
    free(info->trailingText);
    info->trailingText = nullptr;
    free(info->players);
    info->players = nullptr;
    free(info->fullNames);
    info->fullNames = nullptr;
}
