// The game's story over every real replay of VESMARK_REPLAYS: the chat against a
// walk of its own over the data blocks, the leave times against the entries, the
// APM timeline against the count, the results against the W3MMD flags, and a
// table of games whose results were checked by hand against their leave records
// and W3MMD messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "Replay.h"
#include "ReplayWriter.h"
#include "base/LittleEndian.h"
#include "story/TellStory.h"

namespace fs = std::filesystem;

namespace {

const char* Folder()
{
    const char* folder = getenv("VESMARK_REPLAYS");
    return folder != nullptr && fs::is_directory(folder) ? folder : nullptr;
}

struct GameChat {
    uint32_t timeMs;
    std::string text;
};

// The in-game messages (0x20 with flags 0x20) of data blocks from 1.07 on, by a
// walk of their own: block sizes as the format gives them.
bool WalkChat(const unsigned char* data, int64_t length, std::vector<GameChat>* chat)
{
    uint32_t time = 0;
    int64_t at = 0;
    while (at < length) {
        uint8_t type = data[at];
        int64_t left = length - at;
        auto need = [&](int64_t count) { return left >= count; };
        switch (type) {
        case 0x00: return true;
        case 0x17:
            if (!need(14))
                return false;
            at += 14;
            break;
        case 0x1A:
        case 0x1B:
        case 0x1C:
            at += 5;
            break;
        case 0x1E:
        case 0x1F:
            if (!need(5))
                return false;
            time += ReadU16(data + at + 3);
            at += 3 + ReadU16(data + at + 1);
            break;
        case 0x20: {
            if (!need(4))
                return false;
            int64_t n = ReadU16(data + at + 2);
            if (!need(4 + n))
                return false;
            if (n >= 5 && data[at + 4] == 0x20) {
                const char* text = reinterpret_cast<const char*>(data + at + 9);
                chat->push_back(GameChat{time, std::string(text, strnlen(text, static_cast<size_t>(n - 5)))});
            }
            at += 4 + n;
            break;
        }
        case 0x22:
            if (!need(2))
                return false;
            at += 2 + data[at + 1];
            break;
        case 0x23: at += 11; break;
        case 0x2F: at += 9; break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

TEST(RealStories, ChatLeavesTimelinesAndFlagsHold)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    int files = 0, withResult = 0, withWinner = 0, flaggedFiles = 0;
    int64_t messages = 0, leaveRecords = 0, playersLeft = 0, lateCommands = 0;
    std::map<std::string, int> rules;
    for (const std::string& path : fixture::ReplayFilesUnder(folder)) {
        SCOPED_TRACE(path);
        Replay replay;
        testing::internal::CaptureStderr();
        bool ok = LoadReplay(&replay, path.c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok);
        ++files;
        const GameStory& story = replay.story;
        const ActionList& actions = replay.actions;

        // Every in-game message of the file, in order, at its time.
        std::vector<GameChat> chat;
        EXPECT_TRUE(WalkChat(actions.stream, actions.streamLength, &chat));
        ASSERT_EQ(story.chat.size(), chat.size());
        for (size_t i = 0; i < chat.size(); ++i) {
            EXPECT_EQ(story.chat[i].text, chat[i].text);
            EXPECT_EQ(story.chat[i].timeMs, chat[i].timeMs);
        }
        messages += static_cast<int64_t>(story.chat.size());

        // Leave times inside the game, none before the player's last entry.
        std::map<uint32_t, uint32_t> lastAction, leaveRecord;
        for (int32_t e = 0; e < actions.count; ++e) {
            const ActionEntry& entry = actions.entries[e];
            if (entry.blockType != 0x17)
                lastAction[entry.playerId] = entry.timeMs;
            else if (++leaveRecords && leaveRecord.count(entry.playerId) == 0)
                leaveRecord[entry.playerId] = entry.timeMs;
        }
        for (const PlayerStory& player : story.players) {
            SCOPED_TRACE(player.playerId);
            uint32_t sum = std::accumulate(player.apmTimeline.begin(), player.apmTimeline.end(), 0u);
            EXPECT_EQ(sum, player.counted);
            if (!player.left)
                continue;
            ++playersLeft;
            EXPECT_LE(player.leftMs, actions.gameTimeMs);
            EXPECT_GE(player.leftMs, lastAction[player.playerId]);
            EXPECT_GE(player.leftMs, leaveRecord[player.playerId]);
            lateCommands += player.leftMs > leaveRecord[player.playerId];
        }

        // The results agree with the map's flags, unless they give wins to two
        // teams: then none is told.
        bool flagged = false;
        bool conflicting = strcmp(story.winner.rule, "conflicting") == 0;
        for (const auto& [id, flag] : story.mmd.flags) {
            if (flag != "winner" && flag != "loser")
                continue;
            flagged = true;
            for (const PlayerStory& player : story.players) {
                if (player.playerId == id && !player.observer) {
                    EXPECT_EQ(GameResultName(player.result),
                              std::string(conflicting ? "unknown" : flag == "winner" ? "win" : "loss")) << id;
                }
            }
        }
        flaggedFiles += flagged;
        bool told = false;
        for (const PlayerStory& player : story.players)
            told = told || player.result != GameResult::Unknown;
        withResult += told;
        if (story.winner.known) {
            ++withWinner;
            ++rules[story.winner.rule];
        }
    }
    printf("%d files: %lld in-game messages, %lld leave records, %lld players left\n", files,
           static_cast<long long>(messages), static_cast<long long>(leaveRecords), static_cast<long long>(playersLeft));
    printf("%lld players sent commands in the time slot behind their leave record\n", static_cast<long long>(lateCommands));
    printf("%d files with a result, %d with a winner, %d with W3MMD results\n", withResult, withWinner, flaggedFiles);
    for (const auto& [rule, count] : rules)
        printf("  %s: %d\n", rule.c_str(), count);
}

// Games whose results were checked against their leave records (who left when,
// with which result) and, where they have them, their W3MMD flags.
TEST(RealStories, KnownGamesHaveTheirResults)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    struct Game {
        const char* file;
        int winner;  // -1: none told
        const char* rule;
        const char* results;  // in the order of the player table
    } const games[] = {
        // 1v1: the loser leaves with "lost", the winner with "won".
        {"w3rs/72400.w3g", 0, "leave results", "win loss unknown unknown unknown unknown unknown unknown"},
        {"w3gjs/2.0.2-FloTVSavedByWc3.w3g", 0, "leave results", "win loss unknown"},
        // 1v1: the loser leaves with "lost", the winner stays to the end.
        {"deerchao-w3gparser/1.18-ladder.w3g", 1, "last team standing", "loss win"},
        {"w3gjs/ced_vs_lyn.w3g", 1, "last team standing", "loss win"},
        {"iggyfisk-w3gjs/ReforgedPTR133.w3g", 0, "last team standing", "unknown win loss"},
        // 1v1 with W3MMD flags; the leave records say the same.
        {"w3bigdata-parser/long.w3g", 0, "w3mmd", "win loss"},
        {"w3gjs/replay1.w3g", 0, "w3mmd", "win loss"},
        {"w3gjs/standard_126.w3g", 0, "w3mmd",
         "unknown unknown unknown unknown unknown unknown unknown win loss unknown"},
        // Team games.
        {"w3gjs/standard_129_3on3_leaver.w3g", 1, "leave results", "loss win loss win loss win"},
        {"w3gjs/standard_129_trades.w3g", 1, "leave results", "loss win loss win loss win"},
        {"w3gparser-implementations/"
         "616264966_Fish_KraV_LunaStyle_tomrentrag_2687_Dodo_kevinkuranyi_21312_introduction_11659_CaSpeND_Ekrezems_"
         "Maze.w3g",
         1, "leave results", "loss loss loss loss win win win win unknown"},
        {"warcrumb/FirstWin.w3g", 1, "leave results", "unknown win loss win loss"},
        {"warcrumb/secondwin.w3g", 1, "leave results", "unknown win win loss loss"},
        {"wc3-replay-parser-web/example4.w3g", 1, "leave results", "loss loss win win unknown unknown"},
        {"w3g-info/11151801.w3g", 1, "w3mmd", "loss loss win loss loss loss loss loss loss loss loss"},
        // Reforged: the loser left while the game went on (0x0D), the winner later.
        {"w3gjs/reforged1.w3g", 1, "last team standing", "unknown win loss"},
        {"w3gjs/reforged_release.w3g", 0, "last team standing", "unknown win loss"},
        // Untold: wins recorded on both teams.
        {"iggyfisk-w3gjs/ReforgedNEPatch.w3g", -1, "conflicting",
         "unknown unknown unknown unknown unknown unknown unknown unknown unknown"},
        // The map flags all four players of a 2v2 as winners: no result stands.
        {"w3gjs/999.w3g", -1, "conflicting", "unknown unknown unknown unknown"},
    };
    for (const Game& game : games) {
        SCOPED_TRACE(game.file);
        fs::path path = fs::path(folder) / game.file;
        ASSERT_TRUE(fs::exists(path));
        Replay replay;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(LoadReplay(&replay, path.string().c_str()));
        testing::internal::GetCapturedStderr();
        std::string results;
        for (const PlayerStory& player : replay.story.players)
            results += (results.empty() ? "" : " ") + std::string(GameResultName(player.result));
        EXPECT_EQ(results, game.results);
        const Winner& winner = replay.story.winner;
        EXPECT_EQ(winner.known ? static_cast<int>(winner.team) : -1, game.winner);
        EXPECT_STREQ(winner.rule, game.rule);
    }
}
