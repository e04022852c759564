#include "Replay.h"

#include "ActionNames.h"
#include "Diagnostics.h"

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

static void FillNameTables()
{
    if (!nameTablesFilled) {
        InitNameTables();
        nameTablesFilled = true;
    }
}

// The game header and the data of the file in place, read as the classic reading
// does.
static bool LoadClassic(Replay* replay)
{
    int32_t dataStart = 0;
    if (!ParseGameHeader(replay, replay->file, &dataStart))
        return false;

    FillNameTables();

    int32_t length = ScanLength(replay->file->header.dataSize, dataStart);
    const unsigned char* bytes = replay->file->data + (length > 0 ? dataStart : 0);
    if (!replay->actions.ScanReplayData(bytes, length))
        return false;

    CountActions(replay);
    return true;
}

// The same in the layout of the file's format range.
static bool LoadVersioned(Replay* replay)
{
    ReplayFormat& format = replay->file->format;
    int32_t dataStart = 0;
    if (!ParseVersionedGameHeader(replay, replay->file, &dataStart))
        return false;

    FillNameTables();

    // 2.0.2 renumbered actions; a file saved by such a game says so by its
    // metadata record id, one written by a server does not: then the command
    // blocks are walked both ways.
    bool renumbered = format.numberingOpen && replay->metadataId == 0x38;
    CommandWalk& walk = replay->walk;
    walk = CommandWalk();
    if (format.numberingOpen && !renumbered) {
        walk.sets[0] = ActionSetOf(format, false);
        walk.sets[1] = ActionSetOf(format, true);
        walk.setCount = 2;
    } else if (replay->walkEveryCommandBlock) {
        walk.sets[0] = ActionSetOf(format, renumbered);
        walk.setCount = 1;
    }

    int32_t length = ScanLength(replay->file->header.dataSize, dataStart);
    const unsigned char* bytes = replay->file->data + (length > 0 ? dataStart : 0);
    bool scanned = replay->actions.ScanVersionedData(bytes, length, format.range, &walk);
    if (walk.setCount == 2) {
        renumbered = walk.failures[1] <= walk.failures[0];
        int taken = renumbered ? 1 : 0;
        walk.sets[0] = walk.sets[taken];
        walk.failures[0] = walk.failures[taken];
        walk.setCount = 1;
    }
    format.actions = ActionSetOf(format, renumbered);
    replay->actions.actionSet = format.actions;
    if (!scanned)
        return false;

    CountActions(replay);
    return true;
}

static void Forget(Replay* replay)
{
    replay->actions.Clear();
    ReleaseGameInfo(replay);
    replay->walk = CommandWalk();
}

bool LoadReplay(Replay* replay, const char* path)
{
    if (replay == nullptr)
        return false;

    // The entries refer into the old buffer, so they go with it.
    ReleaseReplayFile(replay->file);
    replay->file = nullptr;
    Forget(replay);

    replay->file = ReadReplayFile(path);
    if (replay->file == nullptr)
        return false;
    ReplayFormat& format = replay->file->format;
    if (format.range != FormatRange::Classic)
        return LoadVersioned(replay);

    if (LoadClassic(replay))
        return true;
    bool early = format.signature && format.signatureOffset == 0 && format.headerVersion == 0 &&
                 format.patch <= 2;
    if (!early)
        return false;

    // The classic reading has said what it found; the second reading is silent.
    QuietDiagnostics quiet;
    Forget(replay);
    format.range = FormatRange::Early;
    if (LoadVersioned(replay))
        return true;
    Forget(replay);
    format.range = FormatRange::Classic;
    format.actions = ActionSet::Early;
    LoadClassic(replay);
    return false;
}
