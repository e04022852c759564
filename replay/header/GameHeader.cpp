#include "header/GameHeader.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Diagnostics.h"

GameInfo::~GameInfo()
{
    ReleaseGameInfo(this);
}

PlayerRecord* GetPlayer(const unsigned char* bytes, int32_t* size, const DiagnosticSink* sink)
{
    PlayerRecord* record = new (std::nothrow) PlayerRecord();
    if (record == nullptr) {
        ReportError(sink, "new [GetPlayer]:");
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

PlayerRecord* FindPlayer(const GameInfo* info, uint32_t id)
{
    // Entry id - 1 only ever holds the player with that id.
    if (info == nullptr || info->players == nullptr || info->playerCount <= 0 || id == 0 ||
        id > static_cast<uint32_t>(info->playerCount))
        return nullptr;
    return info->players[id - 1];
}

namespace {

// The game type flags of the versioned header.
const uint32_t kCustom = 0x01;
const uint32_t kSinglePlayerFlag = 0x04;  // with kCustom: 0x05
const uint32_t kLadders = 0xF0;           // 0x10 1v1, 0x20 2v2, 0x40 3v3, 0x80 4v4
const uint32_t kTeamLadder = 0x20;        // the one team ladder before 1.32
const uint32_t kPrivate = 0x800;

// Players off the observer team, computers included.
int32_t PlayingCount(const GameInfo* info)
{
    int32_t count = 0;
    for (int32_t i = 0; i < info->playerCount && info->players != nullptr; ++i) {
        const PlayerRecord* player = info->players[i];
        uint32_t observers = player != nullptr && player->observerTeam != 0 ? player->observerTeam : 12;
        if (player != nullptr && player->team != observers)
            ++count;
    }
    return count;
}

// The versioned header's flags by their meaning, as the replays of 1.00 to 2.0
// show them:
// - Reforged's ladder sets one bit of 0xF0 by team size: "1v1 ladder" (0x10) to
//   "4v4 ladder" (0x80). Before 1.32 only 0x20 is a ladder, of every team size: told by
//   the number of players, "2v2 ladder" to "4v4 ladder", else "team ladder".
// - Battle.net's ladder before that writes the bare custom bit (0x01 and nothing
//   else) in a game named "BNet": "1v1 ladder" with two players, else "FFA ladder".
//   The same bare bit in any other game is a custom game (hosting platforms write it).
// - Custom (0x01): "single-player" when recorded without the container's
//   multiplayer flag or with 0x04 (Reforged's own single-player games write the
//   flags of a LAN game), "private custom" with 0x800, else "custom".
// - Anything else says no type: "unknown" (0x00; the 00 00 10 00 of server-written
//   replays, whose only bit is "full observers"; a Blizzard map's 0x08 alone).
const char* VersionedGameTypeName(const GameInfo* info)
{
    uint32_t flags = info->gameFlags;
    uint32_t ladder = flags & kLadders;
    if (ladder != 0 && info->sizedLadders) {
        switch (ladder) {
        case 0x10:
            return "1v1 ladder";
        case 0x20:
            return "2v2 ladder";
        case 0x40:
            return "3v3 ladder";
        case 0x80:
            return "4v4 ladder";
        default:
            return "unknown";
        }
    }
    if (ladder == kTeamLadder) {
        switch (PlayingCount(info)) {
        case 4:
            return "2v2 ladder";
        case 6:
            return "3v3 ladder";
        case 8:
            return "4v4 ladder";
        default:
            return "team ladder";
        }
    }
    if ((flags & kCustom) == 0)
        return "unknown";
    if (flags == kCustom && info->battleNetLadder)
        return PlayingCount(info) == 2 ? "1v1 ladder" : "FFA ladder";
    if (info->singlePlayer || (flags & kSinglePlayerFlag) != 0)
        return "single-player";
    return (flags & kPrivate) != 0 ? "private custom" : "custom";
}

}  // namespace

bool ObservesGame(const PlayerRecord* player)
{
    uint32_t observers = player->observerTeam != 0 ? player->observerTeam : 12;
    return player->team == observers;
}

const char* GameTypeName(const GameInfo* info)
{
    if (info->hasGameFlags)
        return VersionedGameTypeName(info);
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
    info->mapName = nullptr;
    free(info->trailingText);
    info->trailingText = nullptr;
    free(info->players);
    info->players = nullptr;
    free(info->fullNames);
    info->fullNames = nullptr;
}
