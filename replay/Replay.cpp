#include "Replay.h"

#include <atomic>

#include "Readings.h"
#include "Statistics.h"
#include "base/Diagnostics.h"
#include "names/ActionNames.h"
#include "names/GameNames.h"
#include "story/TellStory.h"

namespace {

// Set by the first load that reaches the scan; never reset.
std::atomic<bool> nameTablesFilled{false};

const uint8_t kRenumberedMetadata = 0x38;

// The length of the data behind dataStart as the scan takes it: the difference
// as a signed 32-bit number, where zero or less is no data. A positive value is
// always the exact difference, so the scan never leaves the buffer.
int32_t ScanLength(uint32_t dataSize, int32_t dataStart)
{
    int32_t length = static_cast<int32_t>(dataSize - static_cast<uint32_t>(dataStart));
    return length > 0 ? length : 0;
}

void CountActions(Replay* replay)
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

void FillNameTables()
{
    InitNameTables();
    nameTablesFilled = true;
}

// The game header and the data of the file in place, read as reading says.
bool Load(Replay* replay, const Reading& reading, const DiagnosticSink* sink)
{
    ReplayFormat& format = replay->file->format;
    int32_t dataStart = 0;
    if (!reading.gameHeader(replay, replay->file, &dataStart, sink))
        return false;

    FillNameTables();

    // 2.0.2 renumbered actions; a file saved by such a game says so by its
    // metadata record id, one written by a server does not: then the command
    // blocks are walked both ways.
    bool renumbered = format.numberingOpen && replay->metadataId == kRenumberedMetadata;
    ActionSet provisional = renumbered ? reading.renumbered : reading.actions;
    CommandWalk& walk = replay->walk;
    walk = CommandWalk();
    if (format.numberingOpen && !renumbered) {
        walk.sets[0] = reading.actions;
        walk.sets[1] = reading.renumbered;
        walk.setCount = 2;
    } else if (replay->walkEveryCommandBlock && reading.ownLayout) {
        walk.sets[0] = provisional;
        walk.setCount = 1;
    }

    int32_t length = ScanLength(replay->file->header.dataSize, dataStart);
    const unsigned char* bytes = replay->file->data + (length > 0 ? dataStart : 0);
    replay->actions.mapObject = IsMapObject;
    bool scanned = replay->actions.Scan(bytes, length, *reading.blocks, provisional, &walk);
    if (walk.setCount == 2) {
        renumbered = walk.failures[1] <= walk.failures[0];
        int taken = renumbered ? 1 : 0;
        walk.sets[0] = walk.sets[taken];
        walk.failures[0] = walk.failures[taken];
        walk.setCount = 1;
    }
    format.actions = renumbered ? reading.renumbered : reading.actions;
    if (format.actions != provisional)
        replay->actions.SettleActionSet(format.actions);
    if (!scanned)
        return false;

    CountActions(replay);
    // The classic reading keeps the pick alone. The story's walk decodes every
    // command block: the played races are counted from its parts.
    if (!reading.ownLayout) {
        if (replay->tellStory)
            TellStory(&replay->story, *replay, replay->actions, format.actions);
        return true;
    }
    PlayedRaces races(*replay);
    bool counted = false;
    if (replay->tellStory)
        counted = TellStory(&replay->story, *replay, replay->actions, format.actions,
                            races.Wanted() ? PlayedRaces::AddEach : nullptr, &races);
    if (counted) {
        races.Tell(replay);
        return true;
    }
    PlayedRaces own(*replay);  // without a story, or after one that ran out of memory
    own.Walk(replay->actions);
    own.Tell(replay);
    return true;
}

void Forget(Replay* replay)
{
    replay->actions.Clear();
    ReleaseGameInfo(replay);
    replay->walk = CommandWalk();
    replay->story = GameStory();
}

}  // namespace

bool NameTablesFilled()
{
    return nameTablesFilled;
}

Replay::~Replay()
{
    ReleaseReplayFile(file);
    file = nullptr;
    ReleaseGameInfo(this);
}

bool LoadReplay(Replay* replay, const char* path)
{
    if (replay == nullptr)
        return false;

    // The entries refer into the old buffer, so they go with it.
    ReleaseReplayFile(replay->file);
    replay->file = nullptr;
    Forget(replay);

    replay->file = ReadReplayFile(path, replay->diagnostics, &replay->fileOutcome);
    if (replay->file == nullptr)
        return false;
    ReplayFormat& format = replay->file->format;
    const Reading& reading = ReadingOf(format.range);
    if (Load(replay, reading, replay->diagnostics))
        return true;
    if (!format.earlyFallback)
        return false;

    // The classic reading has said what it found; the second reading is silent.
    DiagnosticSink quiet = replay->diagnostics != nullptr ? *replay->diagnostics : DiagnosticSink();
    quiet.quiet = true;
    Forget(replay);
    format.range = FormatRange::Early;
    if (Load(replay, ReadingOf(FormatRange::Early), &quiet))
        return true;
    Forget(replay);
    format.range = FormatRange::Classic;
    Load(replay, reading, &quiet);
    return false;
}
