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
