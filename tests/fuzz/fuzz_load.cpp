// The whole load from a file's bytes: container, game header, scan, statistics,
// and every cell text of the entries.
#include <cstring>

#include "FuzzCheck.h"
#include "Replay.h"
#include "TextRules.h"

// Writes the input to a scratch file and loads it twice into one Replay. After each load that
// succeeds, it checks that the entries lie inside the stream, that slots and lookups agree on
// every player, and that cell texts are terminated.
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
        // Widened before adding, since two large int32 values could overflow and slip under the
        // limit.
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
    // A larger sum would mean an entry counted for two players; a smaller one is accepted.
    FUZZ_CHECK(counted <= static_cast<uint64_t>(list.count));

    char cell[260];
    int32_t rows = list.count < 4000 ? list.count : 4000;
    // The bound is inclusive, so a list of 10 entries is also asked for row 10, one past its last.
    for (int32_t row = 0; row <= rows; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Refilled each time, so that a zero left by the previous cell cannot satisfy the
            // check below.
            memset(cell, 'x', sizeof cell);
            ActionCellText(&replay, row, column, cell, static_cast<int>(sizeof cell));
            FUZZ_CHECK(memchr(cell, 0, sizeof cell) != nullptr);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = WriteScratchFile(BoundedDataSize(data, size).data(), size);
    Replay replay;
    if (LoadReplay(&replay, path.c_str()))
        CheckLoaded(replay);
    // A second load into the same replay releases the first one's contents.
    if (LoadReplay(&replay, path.c_str()))
        CheckLoaded(replay);
    return 0;
}
