// Which game each real replay of VESMARK_REPLAYS holds: every file tells its
// facts and has an id of its own, and files of each platform and team shape,
// checked by hand, are told so.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "Replay.h"
#include "ReplayWriter.h"
#include "story/GameFacts.h"

namespace fs = std::filesystem;

namespace {

// Gives null both when the variable is unset and when it names something that is not a directory,
// so a mistyped path makes the tests skip, not fail.
const char* Folder()
{
    const char* folder = getenv("VESMARK_REPLAYS");
    return folder != nullptr && fs::is_directory(folder) ? folder : nullptr;
}

}  // namespace

TEST(RealFacts, EveryGameTellsItsFactsAndHasAnIdOfItsOwn)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    // Maps each game id to the first file that had it, so that a clash can name both files.
    std::map<std::string, std::string> byId;
    std::map<std::string, int> platforms, shapes;
    int files = 0;
    for (const std::string& path : fixture::ReplayFilesUnder(folder)) {
        SCOPED_TRACE(path);
        Replay replay;
        // The load's stderr output is captured and thrown away. The capture has to end before the
        // assertion on ok, which leaves the test at once: googletest allows only one stderr
        // capture at a time.
        testing::internal::CaptureStderr();
        bool ok = LoadReplay(&replay, path.c_str());
        testing::internal::GetCapturedStderr();
        // A file that does not load ends the whole test here, so later files go unchecked and the
        // counts are not printed.
        ASSERT_TRUE(ok);
        ++files;
        const GameFacts& facts = replay.facts;
        EXPECT_EQ(facts.gameId.size(), 32u);
        EXPECT_NE(facts.platform[0], '\0');
        EXPECT_FALSE(facts.teamShape.empty());
        EXPECT_FALSE(facts.matchup.empty());
        EXPECT_TRUE(replay.hasRandomSeed);
        EXPECT_TRUE(replay.hasMapChecksum);
        // emplace leaves the map alone when the id is already there and returns the earlier entry.
        // The failure message then shows that entry's path, while the trace shows the current one.
        auto taken = byId.emplace(facts.gameId, path);
        EXPECT_TRUE(taken.second) << "the id of " << taken.first->second;
        ++platforms[facts.platform];
        // Games against computers are counted apart: a 2v1 with vsComputer set goes under "2v1
        // against computers", not "2v1".
        ++shapes[facts.teamShape + (facts.vsComputer ? " against computers" : "")];
    }
    // The two numbers are equal when no id repeats; each file with an id already seen leaves the
    // second one lower.
    printf("%d files, %zu game ids\n", files, byId.size());
    for (const auto& [platform, count] : platforms)
        printf("  %-18s %d\n", platform.c_str(), count);
    for (const auto& [shape, count] : shapes)
        printf("  %-26s %d\n", shape.c_str(), count);
}

TEST(RealFacts, KnownGames)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    // In a matchup " v " parts the teams and "+" the members of one team, so a 2v2 reads "HU+UD v
    // HU+NE", and a single team has no " v ".
    struct Game {
        const char* file;
        const char* platform;
        const char* shape;
        const char* matchup;
        bool vsComputer;
    } const games[] = {
        // NetEase's container around a 1.28 replay.
        {"dd-ta-w3g-parser/replay_1.w3g", "netease", "1v1", "NE v NE", false},
        // W3Champions: its maps with the host FLO; its maps with a player hosting.
        {"w3gjs/3766547431_Rici_Kol9ni4_Concealed_Hill.w3g", "w3champions", "1v1", "OR v NE", false},
        {"w3gjs/706266088.w3g", "w3champions", "1v1", "OR v NE", false},
        {"wc3-replay-parser-web/example4.w3g", "w3champions", "2v2", "HU+UD v HU+NE", false},
        // w3arena's maps, hosted by a bot.
        {"w3gjs/standard_126.w3g", "w3arena", "1v1", "HU v UD", false},
        // Battle.net's ladders: before 1.32 by the game's name, then by team size.
        {"deerchao-w3gparser/1.18-ladder.w3g", "battle.net ladder", "1v1", "OR v NE", false},
        {"deerchao-w3gparser/1.21-ffa.w3g", "battle.net ladder", "FFA", "UD v UD v NE v NE", false},
        {"warcrumb/secondwin.w3g", "battle.net ladder", "2v2", "HU+OR v NE+UD", false},
        {"w3gjs/standard_129_trades.w3g", "battle.net ladder", "3v3", "OR+OR+NE v HU+HU+OR", false},
        // An official replay: no slots, the players alternate.
        {"deerchao-w3gparser/ladder.w3g", "battle.net ladder", "1v1", "OR v NE", false},
        // LAN and custom games.
        {"w3gjs/2.0.2-LAN-bots.w3g", "lan or custom", "FFA", "UD v RD v RD", true},
        {"warcrumb/W3R-118-Archie_HU____Ezzo_HU__vs_Computer__Insane__RND____Computer__Insane__RND.w3g", "lan or custom", "2v2", "HU+HU v RD+RD", true},
        {"juvian-parser/test.w3g", "lan or custom", "2v1", "HU+OR v HU", true},
        {"warcrumb/lotr.w3g", "lan or custom", "3v2v2v3", "HU+HU+NE v HU+HU v OR+OR v OR+OR+UD", false},
        {"dd-ta-w3g-parser/replay_5000.w3g", "lan or custom", "1v1", "NE v NE", false},
        {"warcrumb/withDKskin.w3g", "lan or custom", "1 team", "UD", false},
    };
    for (const Game& game : games) {
        SCOPED_TRACE(game.file);
        fs::path path = fs::path(folder) / game.file;
        // Checked before the load, so that a file absent from the folder is told apart from one
        // the reader refuses.
        ASSERT_TRUE(fs::exists(path));
        Replay replay;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(LoadReplay(&replay, path.string().c_str()));
        testing::internal::GetCapturedStderr();
        // The platform is a C string on both sides, so the text must be compared; EXPECT_EQ would
        // compare addresses.
        EXPECT_STREQ(replay.facts.platform, game.platform);
        EXPECT_EQ(replay.facts.teamShape, game.shape);
        EXPECT_EQ(replay.facts.matchup, game.matchup);
        EXPECT_EQ(replay.facts.vsComputer, game.vsComputer);
    }
}
