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
#include <set>
#include <string>
#include <vector>

#include "blocks/ActionList.h"
#include "container/ReplayFormat.h"
#include "base/Diagnostics.h"
#include "header/GameHeader.h"
#include "header/ClassicGameHeader.h"
#include "Readings.h"
#include "Replay.h"
#include "container/ReplayFile.h"
#include "ReplayWriter.h"
#include "TextRules.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> ReplayFiles(const char* folder)
{
    std::vector<std::string> names = fixture::ReplayFilesUnder(folder);
    return std::vector<fs::path>(names.begin(), names.end());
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

namespace {

// The command blocks with an action, per player, by a walk of the data blocks of
// its own: the sizes of the later versions' blocks, the time slots' command
// blocks one by one. False where a block is of no known type.
bool CommandBlocksByPlayer(const unsigned char* data, int64_t length, bool early, std::map<int, int64_t>* blocks)
{
    int64_t at = 0;
    auto u16 = [&](int64_t i) { return i + 1 < length ? data[i] | data[i + 1] << 8 : -1; };
    while (at < length) {
        uint8_t type = data[at++];
        switch (type) {
        case 0x00: return true;
        case 0x17: at += 13; break;
        case 0x1A:
        case 0x1B:
        case 0x1C: at += 4; break;
        case 0x23: at += 10; break;
        case 0x2F: at += 8; break;
        case 0x22: at += 1 + (at < length ? data[at] : 0); break;
        case 0x20:
            if (early)
                at += 1 + (at < length ? data[at] : 0);
            else
                at += 3 + u16(at + 1);
            break;
        case 0x1E:
        case 0x1F: {
            int64_t end = at + 2 + u16(at);
            if (end > length)
                return false;
            for (at += 4; at + 3 <= end; at += 3 + u16(at + 1))
                if (u16(at + 1) > 0)
                    ++(*blocks)[data[at]];
            at = end;
            break;
        }
        default: return false;
        }
    }
    return true;
}

}  // namespace

// Every command block with an action is an entry of its player, whatever it
// starts with.
TEST(RealReplays, EveryCommandBlockIsAnEntry)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    int64_t total = 0;
    for (const fs::path& path : ReplayFiles(folder)) {
        SCOPED_TRACE(path.string());
        Replay replay;
        testing::internal::CaptureStderr();
        bool ok = LoadReplay(&replay, path.string().c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok);
        const ActionList& list = replay.actions;
        std::map<int, int64_t> walked, listed;
        ASSERT_TRUE(CommandBlocksByPlayer(list.stream, list.cursor - list.stream,
                                          replay.file->format.actions == ActionSet::Early, &walked));
        for (int32_t i = 0; i < list.count; ++i)
            if (list.entries[i].blockType == 0x1F)
                ++listed[list.entries[i].playerId];
        EXPECT_EQ(listed, walked);
        for (const auto& [player, count] : listed)
            total += count;
    }
    printf("command blocks listed: %lld\n", static_cast<long long>(total));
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

    DiagnosticSink diagnostics;
    diagnostics.notices = stderr;
    int loaded = 0;
    std::map<std::string, int> refusals;
    char cell[260];
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        Replay replay;
        replay.diagnostics = &diagnostics;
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

namespace {

struct KnownEntry {
    const char* file;
    int32_t row;
    const char* time;
    const char* player;
    const char* action;
    const char* parameters;
};

const KnownEntry kKnownEntries[] = {
#include "KnownEntries.inc"
};

std::vector<std::string> Cells(const Replay& replay, int32_t row)
{
    std::vector<std::string> cells;
    char text[1024];
    for (int column = 0; column < 4; ++column) {
        ActionCellText(&replay, row, column, text, static_cast<int>(sizeof text));
        cells.push_back(text);
    }
    return cells;
}

// Actions that the format notes lay out but whose meaning they do not know.
bool MeaningUnknown(ActionSet set, uint8_t id)
{
    switch (id) {
    case 0x1A: return set <= ActionSet::Patch113;  // before the subgroups were reworked
    case 0x21: return true;
    case 0x63:
    case 0x64: return set == ActionSet::Early;
    case 0x79: return set == ActionSet::Renumbered;  // 0x7A before 2.0.2
    case 0x7A: return set != ActionSet::Early && set != ActionSet::Renumbered;
    case 0x92:
    case 0x94: return true;  // NetEase
    default: return false;
    }
}

// Where the order id of an entry's first action is, or -1: an order that no table
// names shows as two digits too, and they may be those of the action id.
int32_t OrderOffset(ActionSet set, uint8_t id)
{
    if (id >= 0x10 && id <= 0x15)
        return set >= ActionSet::Patch113 ? 6 : 5;
    if ((id == 0x7B && set == ActionSet::Reforged) || (id == 0x7A && set == ActionSet::Renumbered))
        return 16;  // command-card source
    return -1;
}

}  // namespace

// The named heroes of files read by hand: each learn order of the bytes (the
// command card's source and the order it gives are one), less those the game
// refuses (Tranquility clicked 14 times in 706266088.w3g), on the hero whose
// skill it is, and the Tome of Retraining used at 19:00.
TEST(RealReplays, HeroesHaveTheSkillsTheBytesShow)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    struct Known {
        const char* file;
        const char* player;
        const char* hero;
        const char* skills;
    } const known[] = {
        {"w3gjs/standard_tomeofretraining_1.w3g", "RomanticHuman", "Hamg", "AHwe1 AHab1 AHwe2 AHab2 retrained AHbz1 AHbz2 AHab1 AHab2"},
        {"w3gjs/standard_tomeofretraining_1.w3g", "RomanticHuman", "Hmkg", "AHtb1 AHtc1 AHtb2"},
        {"w3gjs/standard_tomeofretraining_1.w3g", "[OCG]shocker", "Udea", "AUdc1 AUau1 AUdc2 AUau2 AUdc3"},
        {"w3gjs/standard_tomeofretraining_1.w3g", "[OCG]shocker", "Ulic", "AUfn1 AUdr1 AUfn2 AUdr2 AUfn3"},
        {"w3gjs/standard_tomeofretraining_1.w3g", "[OCG]shocker", "Nbrn", "ANsi1 ANba1 ANsi2"},
        {"w3gjs/1448202825.w3g", "Spiral#2483", "Ekee", "AEfn1 AEer1 AEer2"},
        {"w3gjs/1448202825.w3g", "Spiral#2483", "Nngs", "ANfa1"},
        {"w3gjs/1448202825.w3g", "ThundeR#31281", "Hamg", "AHwe1 AHab1 AHwe2 AHwe3 AHab2"},
        {"w3gjs/1448202825.w3g", "ThundeR#31281", "Hmkg", ""},
        {"w3gjs/replay1.w3g", "ikbencool", "Hamg", "AHwe1 AHab1 AHwe2 AHab2 AHwe3 AHab3"},
        {"w3gjs/replay1.w3g", "ikbencool", "Hmkg", "AHtb1 AHbh1 AHtb2 AHbh2 AHtc1"},
        {"w3gjs/replay1.w3g", "ikbencool", "Hpal", "AHhb1 AHds1 AHhb2 AHds2"},
        {"w3gjs/replay1.w3g", "Lovelie", "Udea", "AUdc1 AUau1 AUdc2 AUau2"},
        {"w3gjs/replay1.w3g", "Lovelie", "Ulic", "AUfn1 AUdr1 AUdr2 AUfn2 AUdr3"},
        {"w3gjs/replay1.w3g", "Lovelie", "Nbrn", "ANsi1 ANba1 ANsi2"},
        {"w3gjs/706266088.w3g", "NightSix#21974", "Ofar", "AOsf1 AOcl1 AOsf2 AOcl2 AOcl3 AOsf3 AOeq1 AOfs1"},
        {"w3gjs/706266088.w3g", "NightSix#21974", "Oshd", "AOsw1 AOhw1 AOsw2 AOhw2 AOsw3 AOhw3 AOvd1"},
        {"w3gjs/706266088.w3g", "MoonBG#2918", "Ekee", "AEfn1 AEer1 AEfn2 AEer2 AEer3 AEtq1"},
        {"w3gjs/706266088.w3g", "MoonBG#2918", "Nalc", "ANab1 ANhs1 ANhs2 ANab2 ANab3"},
        {"w3gjs/706266088.w3g", "MoonBG#2918", "Edem", "AEev1 AEmb1 AEev2"},
    };
    std::map<std::string, std::vector<std::string>> expected, told;
    for (const Known& k : known)
        expected[k.file].push_back(std::string(k.player) + " " + k.hero + ": " + k.skills);
    for (const auto& [file, heroes] : expected) {
        SCOPED_TRACE(file);
        Replay replay;
        testing::internal::CaptureStderr();
        bool ok = LoadReplay(&replay, (fs::path(folder) / file).string().c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok);
        std::vector<std::string> lines;
        for (const PlayerStory& player : replay.story.players) {
            const PlayerRecord* record = FindPlayer(&replay, player.playerId);
            for (const HeroStory& hero : player.heroes) {
                std::string skills;
                size_t retrained = 0;
                for (const ObjectStep& skill : hero.skills) {
                    for (; retrained < hero.retrainings.size() && hero.retrainings[retrained] <= skill.timeMs; ++retrained)
                        skills += skills.empty() ? "retrained" : " retrained";
                    skills += (skills.empty() ? "" : " ") + std::string(skill.object) + std::to_string(skill.level);
                }
                lines.push_back(std::string(record != nullptr && record->name != nullptr ? record->name : "") + " " +
                                hero.object + ": " + skills);
            }
        }
        EXPECT_EQ(lines, heroes);
    }
}

// No train or research of a build order is ordered again within 3 s of the step
// before it of the same object: those orders are in its step.
TEST(RealReplays, NoStepRepeatsWithinThreeSeconds)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    int64_t steps = 0, merged = 0;
    for (const fs::path& path : ReplayFiles(folder)) {
        SCOPED_TRACE(path.string());
        Replay replay;
        testing::internal::CaptureStderr();
        bool ok = LoadReplay(&replay, path.string().c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok);
        for (const PlayerStory& player : replay.story.players) {
            std::map<std::string, uint32_t> last;  // verb and object -> the time of its last order
            for (const ObjectStep& step : player.buildOrder) {
                ++steps;
                merged += step.orders - 1;
                if (strcmp(step.verb, "train") != 0 && strcmp(step.verb, "research") != 0)
                    continue;
                std::string key = std::string(step.verb) + " " + step.object;
                auto before = last.find(key);
                if (before != last.end()) {
                    EXPECT_GT(step.timeMs - before->second, 3000u) << key << " at " << step.timeMs;
                }
                last[key] = step.timeMs;
            }
        }
    }
    printf("build-order steps: %lld, holding %lld orders more\n", static_cast<long long>(steps),
           static_cast<long long>(merged));
}

// The custom maps' games: those where a quarter or more of a player's distinct
// object ids are the map's own. w3gjs/sample.w3g, a melee game on a map that
// gives random heroes, orders h001 and two more such ids among some forty: it is
// none.
TEST(RealReplays, TheCustomMapsAreTheseAndNoOthers)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    const std::set<std::string> custom = {
        "dota-replays-a/2020-02-19_23_51.w3g",
        "dota-replays-a/jingcai.w3g",
        "dota-replays-a/replay.w3g",
        "dota-replays-b/dsaf3241_ID369_20-05-09-23-45.w3g",
        "fate-replay-parser/Sample1.w3g",
        "fate-west/Fate_Another_Replay_01_25_2021_01_34_00.w3g",
        "fate-west/Fate_Another_Replay_01_28_2021_04_48_00.w3g",
        "juvian-parser/dirk.w3g",
        "juvian-parser/frozen.w3g",
        "juvian-parser/test.w3g",
        "kittywork/w3c-20250511132852.w3g",
        "kittywork/w3c-20250511141650.w3g",
        "kittywork/w3c-20250511145524.w3g",
        "kittywork/w3c-20250511151824.w3g",
        "replay-api/LastReplay.w3g",
        "w3g-info/11151616.w3g",
        "w3g-info/11151801.w3g",
        "w3g-info/11151811.w3g",
        "w3g-info/11379705.w3g",
        "w3g-net/DS_MIXED_501._gogo.w3g",
        "w3g-net/LastReplay__1.w3g",
        "w3g-net/replay.w3g",
        "w3gjs/TempReplay.w3g",
        "w3gjs/reforged_metadata_ghostplayer.w3g",
        "warcrumb/lotr.w3g",
        "warcrumb/refTower.w3g",
    };
    std::set<std::string> told;
    for (const fs::path& path : ReplayFiles(folder)) {
        Replay replay;
        testing::internal::CaptureStderr();
        bool ok = LoadReplay(&replay, path.string().c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok) << path;
        if (replay.actions.PlaysCustomMap())
            told.insert(fs::relative(path, folder).generic_string());
    }
    EXPECT_EQ(told, custom);
}

// Rows of files of every version checked by hand: time, player, name and text.
TEST(RealReplays, KnownEntriesShowWhatTheyHold)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    const size_t count = sizeof kKnownEntries / sizeof kKnownEntries[0];
    for (size_t first = 0, end = 0; first < count; first = end) {
        // The rows of one file stand together.
        const char* file = kKnownEntries[first].file;
        for (end = first; end < count && strcmp(kKnownEntries[end].file, file) == 0;)
            ++end;
        SCOPED_TRACE(file);
        Replay replay;
        testing::internal::CaptureStderr();
        bool ok = LoadReplay(&replay, (fs::path(folder) / file).string().c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok);
        for (size_t i = first; i < end; ++i) {
            const KnownEntry& known = kKnownEntries[i];
            SCOPED_TRACE("row " + std::to_string(known.row));
            ASSERT_LT(known.row, replay.actions.count);
            EXPECT_EQ(Cells(replay, known.row),
                      (std::vector<std::string>{known.time, known.player, known.action, known.parameters}));
        }
    }
}

// No entry of any real replay is named by the two-digit fallback of an action whose
// meaning is known in its version.
TEST(RealReplays, NoEntryNamedByTheFallbackOfAKnownAction)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    int64_t entries = 0;
    std::map<std::string, int64_t> kept;
    for (const fs::path& path : ReplayFiles(folder)) {
        SCOPED_TRACE(path.string());
        Replay replay;
        testing::internal::CaptureStderr();
        bool ok = LoadReplay(&replay, path.string().c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok);
        const ActionList& list = replay.actions;
        ASSERT_TRUE(ReadingOf(replay.file->format.range).ownLayout);
        int failures = 0;
        for (int32_t row = 0; row < list.count; ++row) {
            const ActionEntry& entry = list.entries[row];
            if (entry.blockType != 0x1F)
                continue;
            ++entries;
            uint8_t id = static_cast<uint8_t>(entry.actionId);
            char fallback[4];
            snprintf(fallback, sizeof fallback, "%02X", id);
            char name[64];
            ActionCellText(&replay, row, 2, name, static_cast<int>(sizeof name));
            if (strcmp(name, fallback) != 0)
                continue;
            if (MeaningUnknown(entry.actionSet, id)) {
                ++kept[fallback];
                continue;
            }
            int32_t order = OrderOffset(entry.actionSet, id);
            int32_t length = 0;
            const unsigned char* bytes = EntryBytes(&entry, &length);
            if (order > 0 && order < length && bytes[order] == id)
                continue;
            if (++failures <= 5)
                ADD_FAILURE() << "row " << row << " is named " << name;
        }
        EXPECT_EQ(failures, 0);
    }
    printf("command-block entries: %lld; the fallback kept for actions of unknown meaning:",
           static_cast<long long>(entries));
    for (const auto& [id, count] : kept)
        printf(" %s %lld", id.c_str(), static_cast<long long>(count));
    printf("\n");
}
