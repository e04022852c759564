// Loads on several threads at once show what a load alone shows. Each file, real
// replays and fixtures of every reading, is loaded once in turn and then by each of
// eight threads with a Replay of its own; every text the viewer shows is compared
// file by file. The ThreadSanitizer build (build-tsan) runs this to find state that
// the loads share: a text built in a static buffer, a table filled behind a flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Replay.h"
#include "container/BlockInflate.h"
#include "ReplayWriter.h"
#include "TextRules.h"
#include "VersionWriter.h"

namespace fs = std::filesystem;
using namespace fixture;

namespace {

const int kThreads = 8;

// What the viewer shows of one load: the load result, the texts above the lists
// and the players list in full; the actions list as one hash a row, so that the
// digests of a million rows stay small. Equal rows give equal hashes.
struct Digest {
    std::string summary;
    std::vector<uint64_t> rows;
};

void Append(std::string& out, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out += text;
}

// FNV-1a of the text and its terminator, so that cells cannot run together.
uint64_t Hash(uint64_t hash, const char* text)
{
    for (const char* p = text;; ++p) {
        hash = (hash ^ static_cast<unsigned char>(*p)) * 0x100000001B3ull;
        if (*p == '\0')
            return hash;
    }
}

const int kColumns = 4;
const int kCellSize = 1024;

void RowCells(const Replay& replay, int row, char cells[kColumns][kCellSize])
{
    for (int column = 0; column < kColumns; ++column)
        ActionCellText(&replay, row, column, cells[column], kCellSize);
}

Digest Load(Replay& replay, const std::string& path)
{
    Digest digest;
    std::string& s = digest.summary;
    bool loaded = LoadReplay(&replay, path.c_str());
    char duration[kGameTimeTextSize];
    FormatGameTime(replay.durationMs, duration);
    Append(s, "loaded %d\nmap %s\nduration %u %s\ntype %s\n", loaded ? 1 : 0,
           replay.mapName != nullptr ? replay.mapName : "(none)", replay.durationMs, duration,
           GameTypeName(&replay));
    for (int32_t i = 0; i < replay.playerCount; ++i) {
        const PlayerRecord* player = replay.players[i];
        if (player == nullptr)
            continue;
        Append(s, "player %u %s|%s team %u colour %u actions %u apm %u%s\n", player->id,
               player->name != nullptr ? player->name : "(none)", RaceText(player), player->team,
               player->colour, player->actionCount, player->apm,
               FindPlayer(&replay, player->id) == player ? "" : " (not found by its id)");
    }
    Append(s, "rows %d\n", replay.actions.count);
    digest.rows.reserve(static_cast<size_t>(replay.actions.count));
    char cells[kColumns][kCellSize];
    for (int row = 0; row < replay.actions.count; ++row) {
        RowCells(replay, row, cells);
        uint64_t hash = 0xCBF29CE484222325ull;
        for (int column = 0; column < kColumns; ++column)
            hash = Hash(hash, cells[column]);
        digest.rows.push_back(hash);
    }
    return digest;
}

// The serial load's cells of a row that a thread showed otherwise.
std::string SerialRow(const std::string& path, int row)
{
    Replay replay;
    LoadReplay(&replay, path.c_str());
    char cells[kColumns][kCellSize];
    RowCells(replay, row, cells);
    return std::string(cells[0]) + " | " + cells[1] + " | " + cells[2] + " | " + cells[3];
}

void ExpectSame(const std::string& path, const Digest& expected, const Digest& shown, int thread)
{
    SCOPED_TRACE(path + ", thread " + std::to_string(thread));
    EXPECT_EQ(shown.summary, expected.summary);
    size_t rows = std::min(expected.rows.size(), shown.rows.size());
    for (size_t row = 0; row < rows; ++row) {
        if (shown.rows[row] != expected.rows[row]) {
            ADD_FAILURE() << "row " << row << " differs; alone it shows "
                          << SerialRow(path, static_cast<int>(row));
            return;
        }
    }
}

// Each thread loads every file with its own Replay, starting at its own place in
// the list so that different files are loaded at the same time. They start
// together; the digests are returned per thread and file.
std::vector<std::vector<Digest>> LoadOnThreads(const std::vector<std::string>& files)
{
    std::vector<std::vector<Digest>> digests(kThreads, std::vector<Digest>(files.size()));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Replay replay;
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            size_t start = files.size() * static_cast<size_t>(t) / kThreads;
            for (size_t k = 0; k < files.size(); ++k) {
                size_t i = (start + k) % files.size();
                digests[t][i] = Load(replay, files[i]);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return digests;
}

// The serial loads inflate each file on one thread, the parallel ones on four
// each, so that the threads of one file's inflating meet the other loads' too.
void ExpectSameAsSerial(const std::vector<std::string>& files)
{
    std::vector<Digest> serial;
    {
        SetInflateThreads(1);
        Replay replay;
        for (const std::string& path : files)
            serial.push_back(Load(replay, path));
    }
    SetInflateThreads(4);
    std::vector<std::vector<Digest>> parallel = LoadOnThreads(files);
    SetInflateThreads(0);
    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < files.size(); ++i)
            ExpectSame(files[i], serial[i], parallel[t][i], t);
}

// ---- fixtures ----

Bytes Select(std::initializer_list<uint32_t> objects)
{
    ByteWriter w;
    w.U8(0x16).U8(0x01).U16(static_cast<uint32_t>(objects.size()));
    for (uint32_t object : objects)
        w.U32(object).U32(object);
    return w.Get();
}

// Four-character orders are stored back to front.
Bytes ClassicAbility(uint8_t id, const char (&order)[5], uint32_t x, uint32_t y)
{
    ByteWriter w;
    w.U8(id).U8(0x40).U8(order[3]).U8(order[2]).U8(order[1]).U8(order[0]);
    if (id == 0x10)
        return w.U32(0xFFFFFFFF).U32(0xFFFFFFFF).Get();
    return w.U32(x).U32(y).Get();
}

Bytes Assign(uint8_t group, std::initializer_list<uint32_t> objects)
{
    ByteWriter w;
    w.U8(0x17).U8(group).U16(static_cast<uint32_t>(objects.size()));
    for (uint32_t object : objects)
        w.U32(object).U32(object + 1);
    return w.Get();
}

// A short game of the classic reading: trains, builds, orders, selections, a
// hot key, a target, leaves. Its texts come from the name tables and every
// formatter. A broken one holds a block that the scan cannot walk half-way.
Bytes ClassicGame(bool broken = false)
{
    DataWriter data;
    data.Block(0x1A, {1, 0, 0, 0}).Block(0x1B, {1, 0, 0, 0}).Block(0x1C, {1, 0, 0, 0});
    for (int second = 0; second < 40; ++second) {
        uint8_t player = static_cast<uint8_t>(1 + second % 2);
        data.TimeSlot(250, {CommandBlock(player, Select({0x0A01u + second})),
                            CommandBlock(player, ClassicAbility(0x10, second % 2 ? "ewsp" : "opeo", 0, 0)),
                            CommandBlock(player, ClassicAbility(0x11, "otrb", 0xC5200000, 0x45100000)),
                            CommandBlock(player, Assign(static_cast<uint8_t>(second % 10), {0x0A21, 0x0A11})),
                            CommandBlock(player, {0x18, static_cast<uint8_t>(second % 10), 0x03}),
                            CommandBlock(player, {0x12, 0x40, 0x0F, 0, 0, 0, 0, 0, 0x40, 0x45, 0, 0, 0x30, 0xC5,
                                                  0x21, 0x0B, 0, 0, 0x21, 0x0B, 0, 0})});
        data.TimeSlot(250, {});
        if (second == 20)
            data.Checksum22({0xED, 0x5E, 0xED, 0x5E});
        if (second == 30 && broken)
            data.Block(0x55, {});
    }
    data.LeaveGame(2, 0x01, 0x08).LeaveGame(1, 0x0C, 0x09).End();

    ReplayPlan plan;
    plan.header.hostName = "Grubby";
    plan.header.hostExtra = ExtraWithRace(2);
    plan.header.mapPath = "Maps\\FrozenThrone\\(4)TwistedMeadows.w3x";
    plan.header.playerCount = 3;
    OtherPlayer moon;
    moon.id = 2;
    moon.name = "Moon";
    moon.extra = ExtraWithRace(4);
    plan.header.others = {moon};
    plan.header.slots = {{1, 0, 0, 0, 2, 0}, {2, 0, 1, 1, 4, 0}, {0, 1, 1, 2, 8, 1}};
    plan.data = data.Get();
    plan.version = 6;
    plan.durationMs = 20000;
    return ReplayBytes(plan);
}

// Two players of a range's layout with ability actions, selections and, from
// Reforged, command-card sources; 'A' is read by the early reading after the
// classic one has refused it.
Bytes VersionedGame(char range)
{
    VersionedReplayPlan plan = TwoPlayersPlan(range);
    uint8_t slot = range == 'A' ? 0x1E : 0x1F;
    VersionedDataWriter data;
    data.StartBlocks();
    for (int i = 0; i < 30; ++i) {
        uint8_t player = static_cast<uint8_t>(1 + i % 2);
        std::vector<Bytes> commands = {
            CommandBlock(player, AbilityAction(range, 0x10, 0x40, OrderCode(i % 2 ? "hpea" : "opeo"))),
            CommandBlock(player, AbilityAction(range, 0x11, 0x40, OrderCode("htow"))),
            CommandBlock(player, AbilityAction(range, 0x12, 0x40, BuiltInOrder(0x03))),
            CommandBlock(player, Select({0x1000u + i}))};
        if (range >= 'F')
            commands.push_back(CommandBlock(player, CommandCardSource(0x7B, OrderCode("AHbz"), BuiltInOrder(0x3F))));
        data.TimeSlot(slot, 250, commands);
    }
    data.LeaveGame(2).Raw({0x00});
    plan.data = data.Get();
    plan.durationMs = 7500;
    return VersionedReplayBytes(plan);
}

std::vector<std::string> FixtureFiles()
{
    std::vector<std::string> files;
    files.push_back(WriteTempFile(ClassicGame(), "parallel-classic.w3g"));
    for (char range : {'A', 'C', 'D', 'E', 'F', 'G'})
        files.push_back(WriteTempFile(VersionedGame(range), std::string("parallel-") + range + ".w3g"));
    // One that fails in its scan, so that a failed load is compared too.
    files.push_back(WriteTempFile(ClassicGame(true), "parallel-broken.w3g"));
    return files;
}

// The real replays of $VESMARK_REPLAYS, sorted; with $VESMARK_PARALLEL_REPLAYS = n
// (n > 0) only n of them, spread evenly over the list.
std::vector<std::string> RealFiles(const char* folder)
{
    std::vector<std::string> files = fixture::ReplayFilesUnder(folder);
    const char* limit = getenv("VESMARK_PARALLEL_REPLAYS");
    size_t n = limit != nullptr ? strtoul(limit, nullptr, 10) : 0;
    if (n == 0 || n >= files.size())
        return files;
    std::vector<std::string> subset;
    for (size_t k = 0; k < n; ++k)
        subset.push_back(files[k * files.size() / n]);
    return subset;
}

}  // namespace

// First in the file, so that these are the process's first loads (gtest runs the
// tests in this order): the name tables are filled while the threads load.
TEST(ParallelLoad, FirstLoadsOfTheProcessAgree)
{
    std::vector<std::string> files = FixtureFiles();
    std::vector<std::vector<Digest>> parallel = LoadOnThreads(files);
    for (int t = 1; t < kThreads; ++t)
        for (size_t i = 0; i < files.size(); ++i)
            ExpectSame(files[i], parallel[0][i], parallel[t][i], t);
    // The fixtures are what they are meant to be: each reading listed its entries.
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        bool broken = i + 1 == files.size();
        EXPECT_EQ(parallel[0][i].summary.rfind(broken ? "loaded 0" : "loaded 1", 0), 0u);
        EXPECT_GT(parallel[0][i].rows.size(), broken ? 100u : 110u);
    }
}

TEST(ParallelLoad, FixturesShowWhatASerialLoadShows)
{
    ExpectSameAsSerial(FixtureFiles());
}

TEST(ParallelLoad, RealReplaysShowWhatASerialLoadShows)
{
    const char* folder = getenv("VESMARK_REPLAYS");
    if (folder == nullptr || !fs::is_directory(folder))
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS): " << (folder ? folder : "unset");
    std::vector<std::string> files = RealFiles(folder);
    if (files.empty())
        GTEST_SKIP() << "no .w3g files in " << folder;
    printf("%zu real replays on %d threads\n", files.size(), kThreads);
    ExpectSameAsSerial(files);
}
