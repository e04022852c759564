/*
 * Fills a GameInfo's player list and player table from header bytes reached through a bounded
 * cursor. Begin clears the info, sets up the walk and links the host's node into the list while
 * there is no table yet. MakePlayerTable and playerCount must be in place before Place or
 * AddComputer runs, since both index the table by id - 1. The list owns the records and the table
 * only borrows them, so a refused record has to leave the list before it is deleted.
 */
#include "header/HeaderWalk.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include "base/Diagnostics.h"
#include "container/ReplayFile.h"

namespace header_walk {

namespace {

// The most player positions a table is made for; games have up to 24.
const uint32_t kMaxPositions = 65535;
const int64_t kHostRecordOffset = 5;

}  // namespace

bool MakePlayerTable(const Walk& walk, uint32_t count, bool emptyMayBeNull)
{
    // Player ids are bytes, so no table entry beyond the first few hundred can ever
    // be filled; a larger table is one we do not allocate, which keeps a hostile
    // count from costing gigabytes and a walk of billions of empty entries (and
    // keeps the table's size far from overflowing a 32-bit size_t).
    if (count > kMaxPositions) {
        errno = ENOMEM;
        ReportError(walk.sink, "malloc: players");
        return false;
    }
    // calloc leaves the entries null, which is how a free position is recognised. A count of 0
    // still asks for one entry; if even that fails, emptyMayBeNull lets the walk go on, as Place
    // and AddComputer turn away every player at playerCount 0 before touching the table.
    walk.info->players = static_cast<PlayerRecord**>(calloc(count != 0 ? count : 1, sizeof(PlayerRecord*)));
    if (walk.info->players == nullptr && (count != 0 || !emptyMayBeNull)) {
        ReportError(walk.sink, "malloc: players");
        return false;
    }
    return true;
}

bool PlayerRecordInside(const Cursor& cursor, int64_t offset)
{
    uint8_t id, extra, race;
    int64_t length;
    // The order matters: length is set only once the name's NUL was found. For the name "Bob"
    // length is 3, so E is at offset + 5 and the race at offset + 10.
    if (!cursor.Read8(offset, &id) || !cursor.TextLength(offset + 1, &length) ||
        !cursor.Read8(offset + length + 2, &extra))
        return false;
    return extra != 8 || cursor.Read8(offset + length + 7, &race);
}

void Place(GameInfo* info, PlayerNode* node, const DiagnosticSink* sink)
{
    uint32_t id = node->record->id;
    // Zero needs its own test: it would pass the upper bound below, and id - 1 would wrap to a
    // huge index.
    if (id == 0) {
        ReportWarning(sink, "Error - player ID 0 has no position\n");
    } else if (id > static_cast<uint32_t>(info->playerCount)) {
        ReportWarning(sink, "Error - player ID %d is greater then the defined number of positions (%ld)\n",
                      static_cast<int>(id), static_cast<long>(info->playerCount));
    } else if (info->players[id - 1] != nullptr) {
        ReportWarning(sink, "Error - player ID %d already exists!\n", static_cast<int>(id));
    } else {
        info->players[id - 1] = node->record;
        ++info->playersFound;
        // The host already heads the list; linking it again would make it point to itself and the
        // list would never end.
        if (info->playerList != node) {
            node->next = info->playerList;
            info->playerList = node;
        }
        return;
    }
    // Without unlinking, ReleaseGameInfo would delete the refused host a second time.
    if (info->playerList == node)
        info->playerList = node->next;
    delete node->record;
    delete node;
}

PlayerRecord* AddComputer(const Walk& walk, int64_t slot, int64_t width, bool* inside)
{
    GameInfo* info = walk.info;
    *inside = true;
    if (info->playersFound == info->playerCount) {
        ReportWarning(walk.sink, "Error - found record for computer player but all slots taken!\n");
        return nullptr;
    }
    // With entries 0, 1 and 3 filled, j stops at 2 and the computer gets id 3. The slot's own id
    // byte plays no part.
    int32_t j = 0;
    while (j < info->playerCount && info->players[j] != nullptr)
        ++j;
    if (j == info->playerCount) {
        ReportWarning(walk.sink, "Error - found record for computer player but could not find free slot!\n");
        return nullptr;
    }

    const char* name = "Computer";
    // A 7-byte slot has no difficulty byte; offset 7 would already be the next slot's first byte.
    if (width >= 8) {
        static const char* const levels[] = {"Computer(Easy)", "Computer(Normal)", "Computer(Insane)"};
        uint8_t difficulty;
        if (!walk.cursor.Read8(slot + 7, &difficulty)) {
            *inside = false;
            return nullptr;
        }
        name = difficulty < 3 ? levels[difficulty] : "Computer(Unknown)";
    }

    PlayerNode* node = new (std::nothrow) PlayerNode();
    PlayerRecord* record = new (std::nothrow) PlayerRecord();
    if (node == nullptr || record == nullptr) {
        // Either allocation may have succeeded alone, and deleting null does nothing.
        delete node;
        delete record;
        ReportError(walk.sink, "malloc");
        return nullptr;
    }
    record->id = static_cast<uint32_t>(j) + 1;
    record->name = name;
    record->computer = true;
    node->record = record;
    node->next = info->playerList;
    info->playerList = node;
    info->players[j] = record;
    ++info->playersFound;
    return record;
}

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
    info->hasGameFlags = false;
    info->gameFlags = 0;
    info->sizedLadders = false;
    info->singlePlayer = false;
    info->battleNetLadder = false;
    info->fullNames = nullptr;
    info->metadataId = 0;
    info->hasSettings = false;
    for (uint8_t& byte : info->settings)
        byte = 0;
    info->hasRandomSeed = false;
    info->randomSeed = 0;
    info->hasMapChecksum = false;
    info->mapChecksum = 0;
    info->hasMapSha1 = false;
    for (uint8_t& byte : info->mapSha1)
        byte = 0;
    info->version = version;
    info->durationMs = durationMs;
}

PlayerNode* ReadHost(const Walk& walk, int64_t offset, int32_t* size)
{
    if (!PlayerRecordInside(walk.cursor, offset))
        return nullptr;
    PlayerNode* host = new (std::nothrow) PlayerNode();
    if (host == nullptr) {
        ReportError(walk.sink, "new");
        return nullptr;
    }
    // Linked before its record is read, so that ReleaseGameInfo frees the node if GetPlayer fails.
    walk.info->playerList = host;
    host->record = GetPlayer(walk.cursor.Checked(offset), size, walk.sink);
    return host->record != nullptr ? host : nullptr;
}

PlayerNode* Begin(Walk* walk, GameInfo* info, const ReplayFile* file, int32_t* dataStart,
                  const DiagnosticSink* sink, int32_t version, uint32_t durationMs)
{
    if (info == nullptr || file == nullptr || file->data == nullptr || dataStart == nullptr)
        return nullptr;
    Clear(info, version, durationMs);
    *walk = Walk{info, HeaderCursor(file->data, file->dataLength), dataStart, sink};
    int32_t size;
    // size is set only when a host comes back. With the name "Bob" and E = 1 it is 7, and the walk
    // moves to 12.
    PlayerNode* host = ReadHost(*walk, kHostRecordOffset, &size);
    if (host != nullptr)
        walk->MoveTo(kHostRecordOffset + size);
    return host;
}

}  // namespace header_walk
