#include "Replay.h"

#include "ActionNames.h"

// Filled by the first load that reaches the scan; never reset.
static bool nameTablesFilled = false;

bool NameTablesFilled()
{
    return nameTablesFilled;
}

// The file, then the game information; the entries go with the list's own
// destructor right after, and nothing reads them in between. The game
// information's own destructor then finds nothing left.
Replay::~Replay()
{
    ReleaseReplayFile(file);
    file = nullptr;
    ReleaseGameInfo(this);
}

// The length of the data behind dataStart as the scan takes it: the difference
// as a signed 32-bit number, where zero or less is no data. A positive value is
// always the exact difference, so the scan never leaves the buffer.
static int32_t ScanLength(uint32_t dataSize, int32_t dataStart)
{
    int32_t length = static_cast<int32_t>(dataSize - static_cast<uint32_t>(dataStart));
    return length > 0 ? length : 0;
}

static void CountActions(Replay* replay)
{
    const ActionList& actions = replay->actions;
    for (int32_t i = 0; i < actions.count; ++i) {
        PlayerRecord* player = FindPlayer(replay, actions.entries[i].playerId);
        if (player != nullptr)
            ++player->actionCount;
    }

    // Whole seconds; the product wraps in 32 bits.
    uint32_t seconds = replay->durationMs / 1000;
    for (int32_t i = 0; i < replay->playerCount; ++i) {
        PlayerRecord* player = replay->players[i];
        if (player == nullptr)
            continue;
        player->apm = seconds == 0 ? 0 : player->actionCount * 60u / seconds;
    }
}

bool LoadReplay(Replay* replay, const char* path)
{
    if (replay == nullptr)
        return false;

    // The entries refer into the old buffer, so they go with it.
    ReleaseReplayFile(replay->file);
    replay->file = nullptr;
    replay->actions.Clear();
    ReleaseGameInfo(replay);

    replay->file = ReadReplayFile(path);
    if (replay->file == nullptr)
        return false;

    int32_t dataStart = 0;
    if (!ParseGameHeader(replay, replay->file, &dataStart))
        return false;

    if (!nameTablesFilled) {
        InitNameTables();
        nameTablesFilled = true;
    }

    int32_t length = ScanLength(replay->file->header.dataSize, dataStart);
    const unsigned char* bytes = replay->file->data + (length > 0 ? dataStart : 0);
    if (!replay->actions.ScanReplayData(bytes, length))
        return false;

    CountActions(replay);
    return true;
}
