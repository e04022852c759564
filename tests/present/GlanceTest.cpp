// A game at a glance over fixtures: the result line and the players grouped by
// team, in the games a player meets (1v1, 2v2 with observers, no winner told, a
// free-for-all, against computers), and private chat by the person's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Glance.h"
#include "Loaded.h"
#include "Replay.h"
#include "VersionWriter.h"

using fixture::Bytes;
using fixture::ListedPlayer;
using fixture::Load;
using fixture::Loaded;
using fixture::SlotRecord;
using fixture::VersionedDataWriter;
using fixture::VersionedReplayPlan;

namespace {

const uint8_t kHuman = 0x41, kOrc = 0x42, kNightElf = 0x44, kUndead = 0x48, kRandom = 0x60;
const uint8_t kObservers = 12;

// A seat of the lobby: a human by his id (0: a computer), his team and race.
struct Seat {
    uint8_t id;
    uint8_t team;
    uint8_t race;
};

// A 1.26 game of 61 s on (2)EchoIsles; names "P<id>", none for the ids of
// nameless; each leave record (id, result) closes a time slot of its own.
VersionedReplayPlan Game(const std::vector<Seat>& seats, const std::vector<std::pair<uint8_t, uint32_t>>& leaves,
                         const std::vector<uint8_t>& nameless = {})
{
    VersionedReplayPlan plan = fixture::PlanForRange('E');
    plan.header.players.clear();
    plan.header.slots.clear();
    bool host = true;
    for (size_t i = 0; i < seats.size(); ++i) {
        const Seat& seat = seats[i];
        if (seat.id != 0) {
            bool named = std::find(nameless.begin(), nameless.end(), seat.id) == nameless.end();
            std::string name = named ? "P" + std::to_string(seat.id) : "";
            if (host) {
                plan.header.hostId = seat.id;
                plan.header.hostName = name;
            } else {
                plan.header.players.push_back(ListedPlayer{seat.id, name, Bytes(1, 0), {}});
            }
            host = false;
        }
        SlotRecord slot;
        slot.playerId = seat.id;
        slot.computer = seat.id == 0 ? 1 : 0;
        slot.team = seat.team;
        slot.colour = seat.team == kObservers ? kObservers : static_cast<uint8_t>(i);
        slot.race = seat.race;
        plan.header.slots.push_back(slot);
    }
    plan.header.playerCount = 12;
    plan.durationMs = 61000;
    VersionedDataWriter data;
    data.StartBlocks().TimeSlot(0x1F, 1000, {});
    for (const auto& leave : leaves)
        data.LeaveGame(leave.first, 0x01, leave.second).TimeSlot(0x1F, 1000, {});
    plan.data = data.Raw({0x00}).Get();
    return plan;
}

const uint32_t kWon = 0x09, kLost = 0x08;

// "1: P1 P3 | 2: P2 P4 | observers: P5 P6"
std::string Groups(const Replay& replay)
{
    PlayerGroups groups = GroupPlayers(replay);
    std::string text;
    for (const TeamOfPlayers& team : groups.teams) {
        text += (text.empty() ? "" : " | ") + std::to_string(team.team + 1) + ":";
        for (const PlayerRecord* player : team.players)
            text += std::string(" ") + player->name;
    }
    if (!groups.observers.empty()) {
        text += " | observers:";
        for (const PlayerRecord* player : groups.observers)
            text += std::string(" ") + player->name;
    }
    return text;
}

}  // namespace

TEST(Glance, ResultLineAndTeams)
{
    const std::string tail = " \xC2\xB7 1:01 \xC2\xB7 (2)EchoIsles";
    struct Case {
        const char* name;
        std::vector<Seat> seats;
        std::vector<std::pair<uint8_t, uint32_t>> leaves;
        std::vector<uint8_t> nameless;
        std::string line;
        std::string groups;
    } const cases[] = {
        {"1v1, the loser leaves first", {{1, 0, kOrc}, {2, 1, kNightElf}}, {{2, kLost}, {1, kWon}}, {},
         "Team 1 won (leave results): P1 (Orc) vs P2 (Night Elf)", "1: P1 | 2: P2"},
        // The table's order mixes the teams and the observers; the line and the
        // groups do not.
        {"2v2 with two observers",
         {{1, 0, kHuman}, {5, kObservers, kRandom}, {2, 1, kUndead}, {3, 0, kOrc}, {4, 1, kNightElf}, {6, kObservers, kRandom}},
         {{1, kLost}, {3, kLost}, {6, 0x0B}, {4, kWon}}, {},
         "Team 2 won (leave results): P2 (Undead), P4 (Night Elf) vs P1 (Human), P3 (Orc)",
         "1: P1 P3 | 2: P2 P4 | observers: P5 P6"},
        {"no winner told", {{1, 0, kOrc}, {2, 1, kNightElf}}, {}, {},
         "No winner told by the replay: P1 (Orc) vs P2 (Night Elf)", "1: P1 | 2: P2"},
        {"two teams told a win", {{1, 0, kOrc}, {2, 1, kNightElf}}, {{1, kWon}, {2, kWon}}, {},
         "No winner told by the replay (conflicting): P1 (Orc) vs P2 (Night Elf)", "1: P1 | 2: P2"},
        // A ladder FFA keeps its players' names to itself: they go by their ids.
        {"free for all", {{1, 0, kHuman}, {2, 1, kOrc}, {3, 2, kUndead}}, {{1, kLost}, {2, kLost}, {3, kWon}}, {2},
         "Team 3 won (leave results): P3 (Undead) vs P1 (Human) vs Player 2 (Orc)", "1: P1 | 2:  | 3: P3"},
        {"against computers", {{1, 0, kHuman}, {2, 0, kOrc}, {0, 1, kUndead}, {0, 1, kNightElf}}, {{1, kWon}}, {},
         "Team 1 won (leave results): P1 (Human), P2 (Orc) vs Computer(Normal) (Undead), Computer(Normal) (Night Elf)",
         "1: P1 P2 | 2: Computer(Normal) Computer(Normal)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded game;
        Load(&game, Game(c.seats, c.leaves, c.nameless));
        ASSERT_TRUE(game.ok);
        EXPECT_EQ(ResultLine(game.replay), c.line + tail);
        EXPECT_EQ(Groups(game.replay), c.groups);
    }
}

TEST(Glance, ObserversWithoutAStoryAreToldByTheirTeam)
{
    Loaded game;
    game.replay.tellStory = false;
    Load(&game, Game({{1, 0, kOrc}, {3, kObservers, kRandom}, {2, 1, kNightElf}}, {}));
    ASSERT_TRUE(game.ok);
    EXPECT_EQ(Groups(game.replay), "1: P1 | 2: P2 | observers: P3");
    EXPECT_EQ(ResultLine(game.replay), "No winner told by the replay: P1 (Orc) vs P2 (Night Elf) \xC2\xB7 1:01 \xC2\xB7 (2)EchoIsles");
}

TEST(Glance, ShortGameTime)
{
    const struct {
        uint32_t ms;
        const char* text;
    } cases[] = {{0, "0:00"}, {59999, "0:59"}, {1006000, "16:46"}, {3599999, "59:59"}, {3600000, "1:00:00"},
                 {4203000, "1:10:03"}, {UINT32_MAX, "1193:02:47"}};
    for (const auto& c : cases)
        EXPECT_EQ(ShortGameTime(c.ms), c.text) << c.ms;
}

TEST(Glance, ChatRecipientIsThePlayerInTheSlot)
{
    Loaded game;
    Load(&game, Game({{1, 0, kOrc}, {0, 1, kUndead}, {2, 1, kNightElf}}, {}));
    ASSERT_TRUE(game.ok);
    ASSERT_NE(ChatRecipient(game.replay, 2), nullptr);
    EXPECT_STREQ(ChatRecipient(game.replay, 2), "P2");
    EXPECT_STREQ(ChatRecipient(game.replay, 1), "Computer(Normal)");
    EXPECT_EQ(ChatRecipient(game.replay, 3), nullptr);  // an empty slot
    EXPECT_EQ(ChatRecipient(game.replay, 23), nullptr);
}
