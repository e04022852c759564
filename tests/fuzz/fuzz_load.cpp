// The whole load from a file's bytes: container, game header, scan, statistics,
// and every cell text of the entries; a file refused as damaged is read again by
// the lenient rules. Under libFuzzer most mutations go through
// the blocks' inflated data (ReplayMutator.h), so that they get past the checksums;
// VESMARK_FUZZ_CHECKSUMS=rewritten or as-they-come keeps to one way of treating
// them, unset mixes both with plain byte mutations.
#include <cstdlib>
#include <cstring>

#include "FuzzCheck.h"
#include "ReplayMutator.h"
#include "Replay.h"
#include "TextRules.h"

static void CheckLoaded(const Replay& replay)
{
    FUZZ_CHECK(replay.file != nullptr);
    const ActionList& list = replay.actions;
    FUZZ_CHECK(list.count >= 0 && list.count <= list.capacity);
    FUZZ_CHECK(list.capacity % 1000 == 0);
    for (int32_t i = 0; i < list.count; ++i) {
        const ActionEntry& entry = list.entries[i];
        FUZZ_CHECK(entry.owner == &list);
        FUZZ_CHECK(entry.offset >= 0 && entry.length >= 3);
        FUZZ_CHECK(static_cast<int64_t>(entry.offset) + entry.length <= list.streamLength);
    }
    uint64_t counted = 0;
    for (int32_t i = 0; i < replay.playerCount; ++i) {
        const PlayerRecord* player = replay.players[i];
        if (player == nullptr)
            continue;
        FUZZ_CHECK(player->id == static_cast<uint32_t>(i) + 1);
        FUZZ_CHECK(FindPlayer(&replay, player->id) == player);
        counted += player->actionCount;
    }
    FUZZ_CHECK(counted <= static_cast<uint64_t>(list.count));

    char cell[260];
    // The first thousand rows, then a sample: the texts of a large file would
    // take most of each run.
    for (int32_t row = 0; row <= list.count; row += row < 1000 ? 1 : 61) {
        for (int column = 0; column < 4; ++column) {
            memset(cell, 'x', sizeof cell);
            ActionCellText(&replay, row, column, cell, static_cast<int>(sizeof cell));
            FUZZ_CHECK(memchr(cell, 0, sizeof cell) != nullptr);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = WriteScratchFile(data, size);
    Replay replay;
    bool loaded = LoadReplay(&replay, path.c_str());
    if (loaded)
        CheckLoaded(replay);
    // A second load into the same replay releases the first one's contents; by
    // the lenient rules it reads what a damaged file holds (a small file shows
    // the release as well as a large one).
    if (!loaded || size <= 65536) {
        replay.rules.lenient = true;
        if (LoadReplay(&replay, path.c_str()))
            CheckLoaded(replay);
    }
    return 0;
}

#ifdef VESMARK_LIBFUZZER
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    static const char* const kMode = getenv("VESMARK_FUZZ_CHECKSUMS");
    static const int kFixed = kMode == nullptr ? -1 : strcmp(kMode, "as-they-come") == 0 ? 1
                                                                                         : 0;
    // Mixed: half rewritten, a quarter as they come, a quarter plain bytes.
    int way = kFixed >= 0 ? kFixed : seed % 4 == 0 ? 2
                                 : seed % 4 == 1   ? 1
                                                   : 0;
    if (way < 2) {
        Checksums checksums = way == 0 ? Checksums::Rewritten : Checksums::AsTheyCome;
        size_t mutated = MutateReplayBlock(data, size, maxSize, seed, checksums, LLVMFuzzerMutate);
        if (mutated != 0)
            return mutated;
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
#endif
