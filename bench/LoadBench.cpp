// The whole load of a replay of 10^6 entries against inflating the same blocks with
// zlib alone, and vesmark-cli --tsv of it into /dev/null. Afterwards a fresh child
// process loads the file once and reports its peak memory against
// dataSize + 1.2 * count * sizeof(ActionEntry) + 2 MiB.
//
//   load_bench [benchmark options]   all of it; on a shared machine use
//       --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//     and the ratio is taken of the fastest repetitions
//   load_bench --peak FILE           only the peak memory of one load of FILE
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Replay.h"
#include "ReplayWriter.h"
#include "base/LittleEndian.h"

using namespace fixture;

namespace {

const int kEntries = 1000000;
std::string replayPath = VESMARK_BENCH_FILE;

// A fixed pseudo-random sequence, so that every run measures the same file.
uint32_t seed = 12345;
uint32_t Next(uint32_t range)
{
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
}

uint32_t Coordinate()
{
    // Where units stand: 64 positions, 128 map units apart.
    float value = static_cast<float>(Next(64)) * 128.0f - 4096.0f;
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint32_t Unit()
{
    return 0x1000 + Next(80) * 3;
}

// Players select and assign the same few groups of units again and again.
struct Group {
    std::vector<uint32_t> units;
};
std::vector<Group> groups;

Bytes Objects(uint8_t kind, uint8_t mode, const Group& group)
{
    ByteWriter w;
    w.U8(kind).U8(mode).U16(static_cast<uint32_t>(group.units.size()));
    for (uint32_t unit : group.units)
        w.U32(unit).U32(unit + 1);
    return w.Get();
}

Bytes Order(uint8_t kind, const Bytes& order, bool withTarget)
{
    ByteWriter w;
    w.U8(kind).U8(0x40).Raw(order).U32(Coordinate()).U32(Coordinate());
    if (withTarget) {
        uint32_t unit = Next(4) == 0 ? 0xFFFFFFFF : Unit();
        w.U32(unit).U32(unit == 0xFFFFFFFF ? unit : unit + 1);
    }
    return w.Get();
}

// A 4v4 game of the kinds of commands real games are made of, in about their
// proportions: time slots of 50 to 300 ms, many of them empty, coordinates and
// objects that vary as in play (the data compresses about 5:1, as real replay data
// does); every player leaves at the end.
Bytes GameData()
{
    const Bytes orders[] = {{0x03, 0x00, 0x0D, 0x00}, {0x0F, 0x00, 0x0D, 0x00}, {0x12, 0x00, 0x0D, 0x00}, {0x32, 0x00, 0x0D, 0x00}};
    const Bytes trains[] = {{'o', 'e', 'p', 'o'}, {'u', 'r', 'g', 'o'}, {'a', 'e', 'p', 'h'}, {'a', 'l', 'b', 'O'}};
    for (int i = 0; i < 8 * 6; ++i) {
        Group group;
        for (uint32_t n = 1 + Next(12); n > 0; --n)
            group.units.push_back(Unit());
        groups.push_back(group);
    }
    DataWriter data;
    data.Block(0x1A, Bytes(4, 0)).Block(0x1B, Bytes(4, 0)).Block(0x1C, Bytes(4, 0));
    int listed = 0;
    for (int slot = 0; listed < kEntries - 8; ++slot) {
        uint16_t dt = static_cast<uint16_t>(50 + Next(251));
        std::vector<Bytes> commands;
        uint32_t wanted = Next(3) == 0 ? 0 : 1 + Next(7);
        for (uint32_t i = 0; i < wanted && listed < kEntries - 8; ++i, ++listed) {
            uint8_t player = static_cast<uint8_t>(1 + Next(8));
            uint32_t kind = Next(100);
            if (kind < 30)
                commands.push_back(CommandBlock(player, Order(0x12, orders[Next(4)], true)));
            else if (kind < 55)
                commands.push_back(CommandBlock(player, Objects(0x16, static_cast<uint8_t>(1 + Next(2)), groups[(player - 1) * 6 + Next(6)])));
            else if (kind < 70)
                commands.push_back(CommandBlock(player, {0x18, static_cast<uint8_t>(Next(10)), 0x03}));
            else if (kind < 78)
                commands.push_back(CommandBlock(player, Objects(0x17, static_cast<uint8_t>(Next(10)), groups[(player - 1) * 6 + Next(6)])));
            else if (kind < 88)
                commands.push_back(CommandBlock(player, Order(0x10, trains[Next(4)], false)));
            else if (kind < 93)
                commands.push_back(CommandBlock(player, Order(0x11, trains[Next(4)], false)));
            else
                commands.push_back(CommandBlock(player, {0x1A, 0x19, static_cast<uint8_t>(Next(256)), 0x00, 0x00, 0x00}));
        }
        data.TimeSlot(dt, commands);
        if (slot % 40 == 0)
            data.Checksum22(ByteWriter().U32(Next(0xFFFFFF)).Get());
    }
    for (uint8_t player = 1; player <= 8; ++player)
        data.LeaveGame(player);
    data.End();
    return data.Get();
}

void WriteBenchReplay()
{
    ReplayPlan plan;
    plan.header.playerCount = 12;
    plan.header.gameType = 32;
    for (uint8_t id = 2; id <= 8; ++id) {
        OtherPlayer other;
        other.id = id;
        other.name = "Player" + std::to_string(id);
        plan.header.others.push_back(other);
    }
    for (uint8_t id = 1; id <= 8; ++id)
        plan.header.slots.push_back({id, 0, static_cast<uint8_t>(id > 4), id, static_cast<uint8_t>(1u << (id % 4)), 0});
    plan.data = GameData();
    plan.durationMs = 3600000;
    WriteFileBytes(replayPath, ReplayBytes(plan));
}

// The zlib work alone: the same buffer, the same blocks, straight from memory.
void BM_InflateOnly(benchmark::State& state)
{
    Bytes file = fixture::ReadFileBytes(replayPath);
    uint32_t dataSize = ReadU32(&file[40]);
    int32_t blocks = static_cast<int32_t>(ReadU32(&file[44]));
    for (auto _ : state) {
        unsigned char* data = static_cast<unsigned char*>(calloc(dataSize, 1));
        size_t at = 64;
        uint32_t written = 0;
        for (int32_t i = 0; i < blocks; ++i) {
            uint16_t compressed = static_cast<uint16_t>(file[at] | file[at + 1] << 8);
            uint16_t decompressed = static_cast<uint16_t>(file[at + 2] | file[at + 3] << 8);
            uLongf room = decompressed < dataSize - written ? decompressed : dataSize - written;
            uncompress(data + written, &room, &file[at + 8], compressed);
            written += decompressed < dataSize - written ? decompressed : dataSize - written;
            at += 8 + compressed;
        }
        benchmark::DoNotOptimize(data);
        free(data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * dataSize);
}

void BM_LoadReplay(benchmark::State& state)
{
    int32_t count = 0;
    uint32_t dataSize = 0;
    for (auto _ : state) {
        Replay replay;
        if (!LoadReplay(&replay, replayPath.c_str())) {
            state.SkipWithError("the replay did not load");
            return;
        }
        count = replay.actions.count;
        dataSize = replay.file->header.dataSize;
    }
    state.counters["entries"] = count;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * dataSize);
}

void BM_CliTsv(benchmark::State& state)
{
    std::string command = std::string("'") + VESMARK_CLI + "' --tsv '" + replayPath + "' > /dev/null";
    for (auto _ : state) {
        if (system(command.c_str()) != 0) {
            state.SkipWithError("vesmark-cli failed");
            return;
        }
    }
}

// On a shared machine the fastest repetition is the one least disturbed.
double Fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK(BM_LoadReplay)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK(BM_CliTsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->ComputeStatistics("min", Fastest);

// Keeps the times so that the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The fastest repetition when there are several, else the one run.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "min")
                realTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> realTimes;
};

// The peak resident size of this process image. Not getrusage: its maximum lives on
// through exec, so a child would report the parent's.
long PeakKiB()
{
    long kib = -1;
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr)
        return kib;
    char line[256];
    while (fgets(line, sizeof line, status) != nullptr)
        if (sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    fclose(status);
    return kib;
}

// One load in this process; the figures are the growth of the peak resident size.
int PeakRun(const char* path)
{
    long before = PeakKiB();
    Replay replay;
    if (!LoadReplay(&replay, path)) {
        fprintf(stderr, "load_bench: %s did not load\n", path);
        return 1;
    }
    long after = PeakKiB();
    double dataSize = replay.file->header.dataSize;
    double entries = replay.actions.count * static_cast<double>(sizeof(ActionEntry));
    double bound = dataSize + 1.2 * entries + 2.0 * 1024 * 1024;
    double used = (after - before) * 1024.0;
    printf("peak memory of one load: %.1f MiB (process %.1f MiB before it)\n", used / 1048576, before / 1024.0);
    printf("  dataSize %.1f MiB, %d entries of %zu bytes = %.1f MiB\n", dataSize / 1048576, replay.actions.count,
           sizeof(ActionEntry), entries / 1048576);
    printf("  target dataSize + 1.2 * entries + 2 MiB = %.1f MiB: %s\n", bound / 1048576,
           used <= bound ? "met" : "MISSED");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--peak") == 0)
        return PeakRun(argv[2]);

    WriteBenchReplay();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double inflate = reporter.realTimes["BM_InflateOnly"];
    double load = reporter.realTimes["BM_LoadReplay"];
    if (inflate > 0 && load > 0)
        printf("\nLoadReplay / inflate alone = %.2f (target <= 1.3)\n", load / inflate);

    // The peak in a fresh process, so that nothing above counts.
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        execl("/proc/self/exe", argv[0], "--peak", replayPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    benchmark::Shutdown();
    return 0;
}
