// Scans generated replay data of one million command blocks, in time slots of ten
// commands of the kinds a game is made of, and reports entries per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "blocks/ActionList.h"

namespace {

// Must be a multiple of kCommandsPerSlot, so that every cycle is whole and the expected entry
// count in BM_ScanReplayData comes out exactly.
const int kCommands = 1000000;
// Both the commands in a time slot and the length of the cycle in AddCommand. Below 8 the 0x61
// case would never come up and the expected count would be wrong.
const int kCommandsPerSlot = 10;

using Bytes = std::vector<unsigned char>;

// Low byte first, and bits above the sixteenth are dropped: 250 becomes FA 00.
void U16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

// The length counts the action bytes alone, not the player byte or itself: {0x61} for player 8
// becomes 08 01 00 61.
void Command(Bytes& out, unsigned char player, std::initializer_list<unsigned char> action)
{
    out.push_back(player);
    U16(out, static_cast<unsigned>(action.size()));
    out.insert(out.end(), action);
}

// One command of a ten-command cycle; 0x61 is walked but not listed.
void AddCommand(Bytes& out, int i)
{
    unsigned char player = static_cast<unsigned char>(1 + i % 8);
    switch (i % kCommandsPerSlot) {
    case 0: Command(out, player, {0x16, 0x01, 0x01, 0x00, 0x3A, 0x1B, 0, 0, 0x3A, 0x1B, 0, 0}); break;
    case 1: Command(out, player, {0x12, 0x44, 0x00, 0x03, 0x00, 0x0D, 0x00, 0, 0, 0x80, 0x45, 0, 0, 0x40, 0xC5, 0x3A, 0x1B, 0, 0, 0x3A, 0x1B, 0, 0}); break;
    case 2: Command(out, player, {0x11, 0x42, 0x00, 'p', 'h', 'o', 'h', 0, 0, 0x80, 0x45, 0, 0, 0x40, 0xC5}); break;
    case 3: Command(out, player, {0x10, 0x44, 0x00, 'a', 'e', 'p', 'h', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}); break;
    case 4: Command(out, player, {0x17, 0x01, 0x02, 0x00, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}); break;
    case 5: Command(out, player, {0x18, 0x01, 0x03}); break;
    case 6: Command(out, player, {0x19, 'h', 'p', 'e', 'a', 0x3A, 0x1B, 0, 0, 0x3A, 0x1B, 0, 0}); break;
    case 7: Command(out, player, {0x61}); break;
    case 8: Command(out, player, {0x10, 0x40, 0x00, 0x04, 0x00, 0x0D, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}); break;
    default: Command(out, player, {0x12, 0x44, 0x00, 0x0F, 0x00, 0x0D, 0x00, 0, 0, 0x80, 0x45, 0, 0, 0x40, 0xC5, 0x3A, 0x1B, 0, 0, 0x3A, 0x1B, 0, 0}); break;
    }
}

Bytes MakeData()
{
    Bytes data;
    for (int i = 0; i < kCommands; i += kCommandsPerSlot) {
        Bytes slot;
        for (int k = i; k < i + kCommandsPerSlot && k < kCommands; ++k)
            AddCommand(slot, k);
        data.push_back(0x1F);
        // The length also covers the two bytes of the time that follows it. Ten commands hold 140
        // action bytes and 30 of headers, so 170 + 2 = 172 is written; a slot must stay below
        // 65534 bytes to fit.
        U16(data, static_cast<unsigned>(slot.size() + 2));
        U16(data, 250);
        data.insert(data.end(), slot.begin(), slot.end());
    }
    data.push_back(0x00);
    return data;
}

void BM_ScanReplayData(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the number
    // of iterations; the data is built once, outside the timed loop.
    static const Bytes data = MakeData();
    ActionList list;
    int64_t entries = 0;
    for (auto _ : state) {
        bool ok = list.ScanReplayData(data.data(), static_cast<int32_t>(data.size()));
        benchmark::DoNotOptimize(ok);
        // Adds up over all iterations for the rate below, so each scan has to leave only its own
        // entries in count.
        entries += list.count;
    }
    // One command in ten is the unlisted 0x61: 1000000 - 100000 = 900000 entries after the last
    // scan.
    if (list.count != kCommands - kCommands / kCommandsPerSlot)
        state.SkipWithError("unexpected number of entries");
    state.counters["entries"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

}  // namespace

BENCHMARK(BM_ScanReplayData)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
