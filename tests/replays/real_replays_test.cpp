// Every real replay of the folder named by VESMARK_REPLAYS goes through the load
// and the text rules: each is loaded or refused, never anything worse (the
// sanitizer build checks the reads). The counts and the reasons for refusals are
// printed for whoever follows the reader's reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ActionList.h"
#include "ReplayFormat.h"
#include "Diagnostics.h"
#include "GameHeader.h"
#include "Replay.h"
#include "ReplayFile.h"
#include "TextRules.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> ReplayFiles(const char* folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& item : fs::recursive_directory_iterator(folder, error))
        if (item.is_regular_file() && item.path().extension() == ".w3g")
            files.push_back(item.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Why the load refuses a file: the stage, and for the scan the byte behind which
// it stopped (the type byte of a block it cannot walk, or a byte inside a block
// that runs past the end of the data).
std::string RefusalReason(const std::string& path)
{
    ReplayFile* file = ReadReplayFile(path.c_str());
    if (file == nullptr)
        return "container: not readable";
    std::string reason = "loads";
    GameInfo info;
    int32_t dataStart = 0;
    if (!ParseGameHeader(&info, file, &dataStart)) {
        reason = "game header: runs past the end of the data";
    } else {
        int32_t length = static_cast<int32_t>(file->header.dataSize - static_cast<uint32_t>(dataStart));
        ActionList list;
        if (length > 0 && !list.ScanReplayData(file->data + dataStart, length)) {
            const unsigned char* stop = list.cursor - 1;
            bool known = strchr("\x02\x0A\x17\x1A\x1B\x1C\x1E\x1F\x22", *stop) != nullptr;
            char text[96];
            snprintf(text, sizeof text, "scan: stopped behind byte 0x%02X (%s)", *stop,
                     known ? "a block cut off by the end of the data" : "a block type it cannot walk");
            reason = text;
        }
    }
    ReleaseGameInfo(&info);
    ReleaseReplayFile(file);
    return reason;
}

struct KnownPlayer {
    uint32_t id;
    std::string name;
    std::string race;
};

struct KnownReplay {
    const char* file;
    const char* map;
    uint32_t durationMs;
    uint32_t headerVersion;
    uint32_t patch;
    uint32_t build;
    std::vector<KnownPlayer> players;
};

const KnownReplay kKnownReplays[] = {
#include "KnownReplays.inc"
};

const char* Folder()
{
    const char* folder = getenv("VESMARK_REPLAYS");
    return folder != nullptr && fs::is_directory(folder) ? folder : nullptr;
}

}  // namespace

// Every real replay is of a version that the classic reading does not cover, and
// each has its own reading: all load, and under the action layouts the load chose
// every command block walks to exactly its length.
TEST(RealReplays, EveryFileLoadsAndItsCommandBlocksWalkToTheirEnds)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    std::map<std::string, int> ranges;
    int64_t blocks = 0;
    for (const fs::path& path : ReplayFiles(folder)) {
        SCOPED_TRACE(path.string());
        Replay replay;
        replay.walkEveryCommandBlock = true;
        testing::internal::CaptureStderr();
        bool ok = LoadReplay(&replay, path.string().c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok);
        const ReplayFormat& format = replay.file->format;
        EXPECT_NE(format.range, FormatRange::Classic);
        EXPECT_EQ(replay.walk.setCount, 1);
        EXPECT_EQ(replay.walk.failures[0], 0) << "of " << replay.walk.blocks << " command blocks";
        blocks += replay.walk.blocks;
        std::string range = FormatRangeName(format.range);
        if (format.actions == ActionSet::Renumbered)
            range += " (2.0.2 numbering)";
        ++ranges[range];
    }
    printf("command blocks walked: %lld\n", static_cast<long long>(blocks));
    for (const auto& [range, count] : ranges)
        printf("  %s: %d files\n", range.c_str(), count);
}

// Players, map, duration and version facts of files checked by hand.
TEST(RealReplays, KnownFilesShowWhatTheyHold)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    for (const KnownReplay& known : kKnownReplays) {
        SCOPED_TRACE(known.file);
        Replay replay;
        testing::internal::CaptureStderr();
        bool ok = LoadReplay(&replay, (fs::path(folder) / known.file).string().c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok);
        EXPECT_STREQ(replay.mapName, known.map);
        EXPECT_EQ(replay.durationMs, known.durationMs);
        const ReplayFormat& format = replay.file->format;
        EXPECT_EQ(format.headerVersion, known.headerVersion);
        EXPECT_EQ(format.patch, known.patch);
        EXPECT_EQ(format.build, known.build);
        std::vector<std::string> shown, expected;
        for (int32_t i = 0; i < replay.playerCount; ++i)
            if (const PlayerRecord* player = replay.players[i])
                shown.push_back(std::to_string(player->id) + " " + player->name + " " + RaceText(player));
        for (const KnownPlayer& player : known.players)
            expected.push_back(std::to_string(player.id) + " " + player.name + " " + player.race);
        EXPECT_EQ(shown, expected);
    }
}

TEST(RealReplays, EachLoadsOrIsRefused)
{
    const char* folder = getenv("VESMARK_REPLAYS");
    if (folder == nullptr || !fs::is_directory(folder))
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS): " << (folder ? folder : "unset");
    std::vector<fs::path> files = ReplayFiles(folder);
    if (files.empty())
        GTEST_SKIP() << "no .w3g files in " << folder;

    SetNoticeStream(stderr);
    int loaded = 0;
    std::map<std::string, int> refusals;
    char cell[260];
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        Replay replay;
        testing::internal::CaptureStderr();
        bool ok = LoadReplay(&replay, path.string().c_str());
        for (int32_t row = 0; row < replay.actions.count; ++row)
            for (int column = 0; column < 4; ++column)
                ActionCellText(&replay, row, column, cell, static_cast<int>(sizeof cell));
        for (int32_t i = 0; ok && i < replay.playerCount; ++i)
            if (replay.players[i] != nullptr)
                RaceText(replay.players[i]);
        if (ok) {
            ++loaded;
            EXPECT_NE(replay.file, nullptr);
        } else {
            ++refusals[RefusalReason(path.string())];
        }
        testing::internal::GetCapturedStderr();
    }

    printf("real replays: %zu files, %d loaded, %d refused\n", files.size(), loaded,
           static_cast<int>(files.size()) - loaded);
    for (const auto& [reason, count] : refusals)
        printf("  refused, %s: %d\n", reason.c_str(), count);
}
