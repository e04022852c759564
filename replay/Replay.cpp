#include "Replay.h"

#include <atomic>

#include "Readings.h"
#include "Statistics.h"
#include "base/Diagnostics.h"
#include "names/ActionNames.h"
#include "names/GameNames.h"
#include "story/GameFacts.h"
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

    // The buffer ends where the blocks present end (ReplayFile.h): bytes the
    // header declares beyond it read as zero, and the scan ends at a zero.
    static const unsigned char kZero[1] = {0};
    const ReplayFile& file = *replay->file;
    int32_t length = ScanLength(file.header.dataSize, dataStart);
    const unsigned char* bytes = file.data + (length > 0 ? dataStart : 0);
    if (length > 0 && static_cast<uint32_t>(dataStart) >= file.dataLength) {
        bytes = kZero;
        length = 1;
    } else if (length > 0 && static_cast<uint32_t>(length) > file.dataLength - static_cast<uint32_t>(dataStart)) {
        length = static_cast<int32_t>(file.dataLength - static_cast<uint32_t>(dataStart));
    }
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
    // A lenient load of a damaged file shows the entries up to where the scan stopped.
    if (!scanned && !(replay->rules.lenient && replay->file->damage.kind != DamageKind::None))
        return false;

    CountActions(replay);
    // The classic reading keeps the pick alone. The story's walk decodes every
    // command block: the played races are counted from its parts. The game's
    // facts come after the races, which the matchup tells.
    if (!reading.ownLayout) {
        if (replay->tellStory)
            TellStory(&replay->story, *replay, replay->actions, format.actions);
        TellGameFacts(&replay->facts, *replay, format);
        return true;
    }
    PlayedRaces races(*replay);
    bool counted = false;
    if (replay->tellStory)
        counted = TellStory(&replay->story, *replay, replay->actions, format.actions,
                            races.Wanted() ? PlayedRaces::AddEach : nullptr, &races);
    if (counted) {
        races.Tell(replay);
    } else {
        PlayedRaces own(*replay);  // without a story, or after one that ran out of memory
        own.Walk(replay->actions);
        own.Tell(replay);
    }
    TellGameFacts(&replay->facts, *replay, format);
    return true;
}

void Forget(Replay* replay)
{
    replay->actions.Clear();
    ReleaseGameInfo(replay);
    replay->walk = CommandWalk();
    replay->story = GameStory();
    replay->facts = GameFacts();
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

    replay->file = ReadReplayFile(path, replay->diagnostics, &replay->fileOutcome, replay->rules);
    if (replay->file == nullptr)
        return false;
    ReplayFormat& format = replay->file->format;
    const Reading& reading = ReadingOf(format.range);
    if (Load(replay, reading, replay->diagnostics)) {
        // The classic reading takes the file as it is: what the reader noted for
        // the 1.00-1.02 reading does not apply.
        if (format.earlyFallback && replay->file->damage.kind != DamageKind::NoSignature)
            replay->file->damage = Damage();
        return true;
    }
    if (!format.earlyFallback)
        return false;
    // The 1.00-1.02 reading checks its container, as every reading but the
    // classic one does; the reader has noted what it found.
    const Damage& damage = replay->file->damage;
    if (damage.kind != DamageKind::None) {
        replay->fileOutcome.damage = damage;
        if (!replay->rules.lenient) {
            if (replay->fileOutcome.problem == FileProblem::None)
                replay->fileOutcome.problem = FileProblem::Damaged;
            return false;
        }
    }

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
