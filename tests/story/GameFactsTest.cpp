// Which game a replay holds, over fixtures: the teams' shape and races, the
// platform, the map's hash, the start spots, and the id that every player's
// replay of one game shares.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Loaded.h"
#include "Replay.h"
#include "VersionWriter.h"
#include "base/Sha256.h"
#include "story/GameFacts.h"

using fixture::Bytes;
using fixture::ByteWriter;
using fixture::CommandBlock;
using fixture::ListedPlayer;
using fixture::Load;
using fixture::Loaded;
using fixture::SlotRecord;
using fixture::VersionedDataWriter;
using fixture::VersionedReplayPlan;

namespace {

const uint8_t kRandom = 0x60;  // selectable, random
// Seats on this team look on: they count neither in the shape nor in the matchup.
const uint8_t kObservers = 12;

// One slot of a lobby: a human (his id; 0 for a computer), team, race.
struct Seat {
    // With status 2, 0 means a computer. Empty and closed seats use 0 as well, so the id alone
    // does not tell what a seat is.
    uint8_t id;
    uint8_t team;
    uint8_t race;
    // 2 is a taken slot, 0 an empty one and 1 a closed one. Only rows that need an empty or closed
    // slot name it.
    uint8_t status = 2;
};

// A 1.26 game of the seats: the first human saves it; names "P<id>".
VersionedReplayPlan Lobby(const std::vector<Seat>& seats)
{
    // The fixture's own players and slots are cleared, so that the seats alone decide the lobby.
    // With no seats the fixture's host stays, which the test without slots relies on.
    VersionedReplayPlan plan = fixture::PlanForRange('E');
    plan.header.players.clear();
    plan.header.slots.clear();
    bool host = true;
    for (size_t i = 0; i < seats.size(); ++i) {
        const Seat& seat = seats[i];
        // A seat that is empty or closed still gets its slot below but no player record, as nobody
        // sits there.
        if (seat.id != 0 && seat.status == 2) {
            std::string name = "P" + std::to_string(seat.id);
            if (host) {
                // The header keeps the host apart from the list of the other players. He must not
                // be pushed into that list too, or he would stand in the replay twice.
                plan.header.hostId = seat.id;
                plan.header.hostName = name;
            } else {
                plan.header.players.push_back(ListedPlayer{seat.id, name, Bytes(1, 0), {}});
            }
            host = false;
        }
        SlotRecord slot;
        slot.playerId = seat.id;
        // Empty and closed seats carry the computer flag too, as their id is 0. The row with such
        // slots expects "1v1" and no computer game, so the status has to be looked at before this
        // flag.
        slot.computer = seat.id == 0 ? 1 : 0;
        slot.status = seat.status;
        slot.team = seat.team;
        // The colour is the seat's position, so no two slots share one.
        slot.colour = static_cast<uint8_t>(i);
        slot.race = seat.race;
        plan.header.slots.push_back(slot);
    }
    plan.header.playerCount = 12;
    // One second without any command, then the closing zero byte. No order tells a race here, so a
    // Random pick stays "RD" unless a test replaces the data.
    plan.data = VersionedDataWriter().StartBlocks().TimeSlot(0x1F, 1000, {}).Raw({0x00}).Get();
    return plan;
}

// Two lowercase digits per byte, the high half first: 0xA0 gives "a0". The digests below are
// written the same way, so they can be compared as text.
std::string Hex(const uint8_t* bytes, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    // The first digit is made a string before the second is added, because adding two chars would
    // sum their codes instead of joining them.
    for (size_t i = 0; i < size; ++i)
        text += std::string(1, kDigits[bytes[i] >> 4]) + kDigits[bytes[i] & 15];
    return text;
}

// ---- one game, saved by two of its players ---------------------------------

// Grubby (id 1, Orc) against Moon (id 2, Night Elf), Watcher (id 3) looks on.
// Each saver's own record comes first and carries his own game's length; the
// data holds what that player saw until he left or saved.
VersionedReplayPlan Perspective(uint8_t saver)
{
    // Saver 1 or 2 decides the order of the records, the lengths, the leave records and how much
    // data there is. Seed, map and slots are the same for both, and those are what the id may rest
    // on.
    VersionedReplayPlan plan = fixture::PlanForRange('E');
    // In decimal this is 305441741, the form in which the id's text shows it.
    plan.header.seed = 0x1234ABCD;
    struct Person {
        uint8_t id;
        const char* name;
    } const people[] = {{1, "Grubby"}, {2, "Moon"}, {3, "Watcher"}};
    // Eight bytes, the running time and then the race. The race is passed as 0 for everyone here,
    // since the slots tell it.
    auto ladderExtra = [](uint32_t runtimeMs, uint32_t race) { return ByteWriter().U32(runtimeMs).U32(race).Get(); };
    plan.header.players.clear();
    for (const Person& person : people) {
        // Saver 1 gets 90000, saver 2 gets 90000 - 30000 = 60000, and everyone else 0. The same
        // person's record thus differs between the two replays, so an id that read it would differ
        // too.
        Bytes extra = ladderExtra(person.id == saver ? 90000 - 30000 * (saver - 1) : 0, 0);
        // The saver moves to the host's place. Replay 1 lists Grubby, Moon, Watcher and replay 2
        // lists Moon, Grubby, Watcher, which shows that the id must not follow the order of the
        // records.
        if (person.id == saver) {
            plan.header.hostId = person.id;
            plan.header.hostName = person.name;
            plan.header.hostExtra = extra;
        } else {
            plan.header.players.push_back(ListedPlayer{person.id, person.name, extra, {}});
        }
    }
    // Both replays get the same slots in the same order, whoever saved. Grubby's team and colour
    // stay at the record's defaults, which the expected text shows as team 0.
    SlotRecord grubby, moon, watcher;
    grubby.playerId = 1;
    grubby.race = 0x42;
    moon.playerId = 2;
    moon.team = 1;
    moon.colour = 1;
    moon.race = 0x44;
    watcher.playerId = 3;
    watcher.team = kObservers;
    watcher.colour = kObservers;
    plan.header.slots = {grubby, moon, watcher};
    plan.header.playerCount = 12;

    // One command that both players give, so that the number of actions depends only on how long
    // the saver stayed.
    Bytes move = fixture::AbilityAction('E', 0x10, 0x40, fixture::OrderCode("opeo"));
    VersionedDataWriter data;
    data.StartBlocks().TimeSlot(0x1F, 1000, {CommandBlock(1, move), CommandBlock(2, move)});
    // Saver 2's data holds the two commands of the first time slot and ends with his own leave.
    // Saver 1's goes on through two more time slots and holds four commands.
    if (saver == 2) {
        // Moon leaves first, his own record (local leave, lost) ends his replay.
        data.LeaveGame(2, 0x0C, 0x07).Raw({0x00});
        plan.durationMs = 30000;
    } else {
        // The same departure of Moon reads 0x01 and 0x08 here but 0x0C and 0x07 in his own replay.
        // Leave records therefore cannot be part of what makes the id.
        data.TimeSlot(0x1F, 1000, {CommandBlock(1, move)}).LeaveGame(2, 0x01, 0x08).LeaveGame(3, 0x01, 0x0B);
        data.TimeSlot(0x1F, 1000, {CommandBlock(1, move)}).LeaveGame(1, 0x0C, 0x09).Raw({0x00});
        plan.durationMs = 90000;
    }
    plan.data = data.Get();
    return plan;
}

}  // namespace

// Both replays are loaded in full, then checked in two steps: first that they really differ, so
// that equal ids mean something, then that the id and the text behind it agree.
TEST(GameFacts, OneGameFromTwoPerspectivesHasOneId)
{
    Loaded grubbys, moons;
    Load(&grubbys, Perspective(1));
    Load(&moons, Perspective(2));
    ASSERT_TRUE(grubbys.ok);
    ASSERT_TRUE(moons.ok);
    // The perspectives differ where a perspective differs...
    EXPECT_STREQ(grubbys.replay.players[0]->name, "Grubby");
    // Without these two inequalities the test would also pass if the fixture wrote the same replay
    // twice.
    EXPECT_NE(grubbys.replay.durationMs, moons.replay.durationMs);
    EXPECT_NE(grubbys.replay.actions.count, moons.replay.actions.count);
    EXPECT_EQ(grubbys.replay.story.settings.saver, "Grubby");
    EXPECT_EQ(moons.replay.story.settings.saver, "Moon");
    // ...and agree on the game.
    const std::string id = grubbys.replay.facts.gameId;
    // 32 digits stand for 16 bytes, half of a SHA-256 digest.
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(moons.replay.facts.gameId, id);
    // Comparing the texts as well as the ids shows on a failure which line differs, which two
    // unequal hashes could not tell.
    EXPECT_EQ(GameIdText(moons.replay), GameIdText(grubbys.replay));
    // A player's line starts with slot and id and ends with team, race and name. Moon's "player 1
    // 2 0 1 4 4:Moon" is slot 1, id 2, team 1, race 4 from 0x44 without the 0x40 bit. Names and
    // the map path carry their length in front, so a space or line break inside one cannot pass
    // for the start of the next field.
    EXPECT_EQ(GameIdText(grubbys.replay),
              "vesmark game 1\n"
              "seed 305441741\n"
              "map 30:Maps\\FrozenThrone\\(2)EchoIsles\n"  // as mapPath shows it
              "sha1 a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3\n"
              "checksum 12345678\n"
              "player 0 1 0 0 2 6:Grubby\n"
              "player 1 2 0 1 4 4:Moon\n"
              "player 2 3 0 12 1 7:Watcher\n");
    // The id is the first half of the text's SHA-256.
    std::string text = GameIdText(grubbys.replay);
    // The hash is worked out again from the text, so the id is tied to exactly these bytes. Any
    // change to the text's layout changes the id of every game.
    Sha256 hash;
    hash.Add(text.data(), text.size());
    uint8_t digest[32];
    hash.Finish(digest);
    EXPECT_EQ(id, Hex(digest, 16));
}

// What makes another game: each change of what all perspectives share.
TEST(GameFacts, AnotherGameHasAnotherId)
{
    // The unchanged game, loaded once, against which each altered one is compared.
    Loaded base;
    Load(&base, Perspective(1));
    ASSERT_TRUE(base.ok);
    struct Case {
        const char* name;
        // Each row alters one thing in saver 1's plan. As Grubby is the host there, players[0] is
        // Moon, so the row with another name turns "Moon" into "Mooon". The last byte of the map's
        // hash goes from b3 to b2, enough for another id.
        std::function<void(VersionedReplayPlan&)> change;
    } const cases[] = {
        {"another seed", [](VersionedReplayPlan& p) { p.header.seed = 0x1234ABCE; }},
        {"another map", [](VersionedReplayPlan& p) { p.header.settings.mapPath = "Maps\\FrozenThrone\\(2)Amazonia.w3x"; }},
        {"another version of the map", [](VersionedReplayPlan& p) { (*p.header.settings.sha1)[19] ^= 1; }},
        {"another checksum", [](VersionedReplayPlan& p) { p.header.settings.mapChecksum = 0x12345679; }},
        {"another team", [](VersionedReplayPlan& p) { p.header.slots[1].team = 2; }},
        {"another race", [](VersionedReplayPlan& p) { p.header.slots[1].race = 0x48; }},
        {"another name", [](VersionedReplayPlan& p) { p.header.players[0].name = "Mooon"; }},
        {"the players in each other's slots", [](VersionedReplayPlan& p) { std::swap(p.header.slots[0].playerId, p.header.slots[1].playerId); }},
        {"a computer in the observer's slot", [](VersionedReplayPlan& p) { p.header.slots[2] = SlotRecord{0, 100, 2, 1, 2, 2, 0x48, 1, 100}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh plan for each row keeps the changes from piling up. Otherwise a later row could
        // pass because of an earlier one.
        VersionedReplayPlan plan = Perspective(1);
        c.change(plan);
        Loaded other;
        Load(&other, plan);
        ASSERT_TRUE(other.ok);
        EXPECT_NE(other.replay.facts.gameId, base.replay.facts.gameId);
    }
}

TEST(GameFacts, TeamShapeAndMatchup)
{
    // 0x40 is the same selectable bit that kRandom carries. The low bits 1, 2, 4 and 8 tell the
    // race.
    const uint8_t hu = 0x41, orc = 0x42, ne = 0x44, ud = 0x48;
    const uint8_t obs = kObservers;
    struct Case {
        const char* name;
        std::vector<Seat> seats;
        // Team sizes in the order of the team numbers, not by size: one player on team 0 and two
        // on team 1 read "1v2", the reverse "2v1". Four teams of one read "FFA", while two teams
        // of one stay "1v1".
        const char* shape;
        // Within a team the races are sorted as HU, OR, NE, UD, whatever the seats' order: Undead
        // seated before Night Elf reads "NE+UD". The teams themselves keep the order of their
        // numbers, so "OR v HU+UD" is not turned round.
        const char* matchup;
        // True in the two rows where the whole other side is computers. A computer beside a human
        // on one team, against two humans, leaves it false.
        bool vsComputer;
    } const cases[] = {
        {"1v1", {{1, 0, hu}, {2, 1, orc}}, "1v1", "HU v OR", false},
        {"2v2, each team's races in one order", {{1, 0, ud}, {2, 1, orc}, {3, 0, ne}, {4, 1, hu}}, "2v2", "NE+UD v HU+OR", false},
        {"3v3v3", {{1, 0, hu}, {2, 1, hu}, {3, 2, hu}, {4, 0, orc}, {5, 1, orc}, {6, 2, orc}, {7, 0, ne}, {8, 1, ud}, {9, 2, ud}}, "3v3v3", "HU+OR+NE v HU+OR+UD v HU+OR+UD", false},
        {"FFA", {{1, 0, hu}, {2, 1, orc}, {3, 2, ne}, {4, 3, ud}}, "FFA", "HU v OR v NE v UD", false},
        {"three teams, not one player each", {{1, 0, hu}, {2, 1, orc}, {3, 2, ne}, {4, 2, ne}}, "1v1v2", "HU v OR v NE+NE", false},
        {"against a computer", {{1, 0, hu}, {0, 1, ud}}, "1v1", "HU v UD", true},
        {"a computer ally is no game against computers", {{1, 0, hu}, {0, 0, orc}, {2, 1, ne}, {3, 1, ne}}, "2v2", "HU+OR v NE+NE", false},
        {"uneven, in the teams' order", {{1, 1, hu}, {2, 0, orc}, {3, 1, ud}}, "1v2", "OR v HU+UD", false},
        {"2v1 against computers", {{1, 0, hu}, {2, 0, hu}, {0, 1, ud}}, "2v1", "HU+HU v UD", true},
        {"observers and empty or closed slots are out", {{1, 0, hu}, {3, obs, hu}, {0, 0, hu, 0}, {0, 1, hu, 1}, {2, 1, ne}, {4, obs, ud}}, "1v1", "HU v NE", false},
        {"one team", {{1, 0, hu}, {2, 0, orc}}, "1 team", "HU+OR", false},
        {"a Random pick untold", {{1, 0, kRandom}, {2, 1, kRandom}}, "1v1", "RD v RD", false},
        {"teams numbered apart", {{1, 3, orc}, {2, 7, ne}}, "1v1", "OR v NE", false},
        {"no one plays", {{1, obs, hu}}, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded game;
        Load(&game, Lobby(c.seats));
        ASSERT_TRUE(game.ok);
        EXPECT_EQ(game.replay.facts.teamShape, c.shape);
        EXPECT_EQ(game.replay.facts.matchup, c.matchup);
        EXPECT_EQ(game.replay.facts.vsComputer, c.vsComputer);
    }
}

// A Random pick shows the race he played where his orders tell it.
TEST(GameFacts, MatchupTakesThePlayedRaceOfARandomPick)
{
    // Players 2 and 3 both pick Random on one team and only player 2 gives an order, so one row
    // shows a told and an untold pick together.
    VersionedReplayPlan plan = Lobby({{1, 0, 0x41}, {2, 1, kRandom}, {3, 1, kRandom}});
    Bytes peon = fixture::AbilityAction('E', 0x10, 0x40, fixture::OrderCode("opeo"));
    // This replaces the empty data from Lobby. Training a peon is an Orc's order, which turns
    // player 2's "RD" into "OR".
    plan.data = VersionedDataWriter().StartBlocks().TimeSlot(0x1F, 1000, {CommandBlock(2, peon)}).Raw({0x00}).Get();
    Loaded game;
    Load(&game, plan);
    ASSERT_TRUE(game.ok);
    EXPECT_EQ(game.replay.facts.teamShape, "1v2");
    EXPECT_EQ(game.replay.facts.matchup, "HU v OR+RD") << "the told pick sorts as his race, the untold last";
}

// A player who is listed but has no slot in the lobby plays no part.
TEST(GameFacts, PlayersWithoutASlotAreOutAndHaveNoStartSpot)
{
    VersionedReplayPlan plan = Lobby({{1, 0, 0x41}, {2, 1, 0x42}});
    // The record is added to the list only. Lobby has already written the slots, so none of them
    // holds id 5.
    plan.header.players.push_back(ListedPlayer{5, "Ghost", Bytes(1, 0), {}});
    Loaded game;
    Load(&game, plan);
    ASSERT_TRUE(game.ok);
    EXPECT_EQ(game.replay.facts.teamShape, "1v1");
    // He can still be looked up, as leaving him out of the shape does not remove him from the
    // players. The null check must come before the pointer is read.
    const PlayerRecord* ghost = FindPlayer(&game.replay, 5);
    ASSERT_NE(ghost, nullptr);
    EXPECT_FALSE(ghost->hasSlot);
    EXPECT_TRUE(FindPlayer(&game.replay, 2)->hasSlot);
    // Slots count from 0, so the second seat is slot 1.
    EXPECT_EQ(FindPlayer(&game.replay, 2)->slot, 1u);
    // The id's text does hold him, with "-" where the others have a slot number and zeros for what
    // a slot would tell.
    EXPECT_NE(GameIdText(game.replay).find("player - 5 0 0 0 5:Ghost\n"), std::string::npos)
        << "behind the players with slots";
}

// Official replays have no slots: their players alternate between two teams.
TEST(GameFacts, WithoutSlotsThePlayersAlternate)
{
    // No seats means no slots at all, so team and race have to come from elsewhere.
    VersionedReplayPlan plan = Lobby({});
    plan.header.hostName = "Grubby";
    // Without a slot the race is taken from the extra bytes of the player's record: 0x02 reads as
    // "OR" and Moon's 0x04 as "NE".
    plan.header.hostExtra = fixture::ExtraWithRace(0x02);
    plan.header.players = {ListedPlayer{2, "Moon", fixture::ExtraWithRace(0x04), {}}};
    // All ones counts as no checksum, so the fact is empty. The id's text still writes the raw
    // value, as the last check shows.
    plan.header.settings.mapChecksum = 0xFFFFFFFF;
    plan.header.startSpots = 0xCC;
    Loaded game;
    Load(&game, plan);
    ASSERT_TRUE(game.ok);
    EXPECT_EQ(game.replay.facts.teamShape, "1v1");
    EXPECT_EQ(game.replay.facts.matchup, "OR v NE");
    EXPECT_FALSE(game.replay.players[0]->hasSlot);
    EXPECT_EQ(game.replay.facts.mapChecksum, "") << "FF FF FF FF is none";
    EXPECT_NE(GameIdText(game.replay).find("checksum ffffffff\n"), std::string::npos);
}

TEST(GameFacts, SeedMapHashAndStartSpots)
{
    struct Case {
        const char* name;
        // The fixture's letter for a span of game versions. It decides the layout of the header
        // and of the commands, so the data below has to follow it.
        char range;
        std::function<void(VersionedReplayPlan&)> change;
        // Empty where no hash is told: before 1.26, when all 20 bytes are zero, and when fewer
        // than 20 are there.
        const char* sha1;
        const char* checksum;
    } const cases[] = {
        {"1.26 on: the SHA-1", 'E', [](VersionedReplayPlan&) {}, "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3", "12345678"},
        {"before 1.26: none", 'D', [](VersionedReplayPlan&) {}, "", "12345678"},
        {"1.02", 'A', [](VersionedReplayPlan&) {}, "", "12345678"},
        {"Reforged", 'G', [](VersionedReplayPlan&) {}, "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3", "12345678"},
        {"an official replay's checksum", 'F', [](VersionedReplayPlan& p) { p.header.settings.mapChecksum = 0xFFFFFFFF; },
         "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3", ""},
        {"a SHA-1 left zero", 'E', [](VersionedReplayPlan& p) { p.header.settings.sha1 = Bytes(20, 0); }, "", "12345678"},
        {"a SHA-1 cut short is none", 'E', [](VersionedReplayPlan& p) { p.header.settings.sha1 = Bytes(19, 7); }, "", "12345678"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VersionedReplayPlan plan = fixture::TwoPlayersPlan(c.range);
        // Above 2147483647, the largest signed 32-bit number, so a seed read as signed would come
        // out negative.
        plan.header.seed = 4000000000u;
        // Moon in the fourth slot, an empty one before him.
        SlotRecord empty;
        empty.status = 0;
        // The new list is built from copies before it is assigned, so reading the old slots inside
        // it works. The second player moves from slot 1 to slot 3.
        plan.header.slots = {plan.header.slots[0], empty, empty, plan.header.slots[1]};
        c.change(plan);
        // 1.02's time slot and the layout of its moves, which the classic reading refuses.
        Bytes move = fixture::AbilityAction(c.range, 0x12, 0x40, fixture::BuiltInOrder(0x03));
        // The data is written after the row's change and over the fixture's own. The time slot's
        // id and the move's layout both depend on the range.
        plan.data = VersionedDataWriter()
                        .StartBlocks()
                        .TimeSlot(c.range == 'A' ? 0x1E : 0x1F, 100, {CommandBlock(1, move)})
                        .LeaveGame(2)
                        .Raw({0x00})
                        .Get();
        Loaded game;
        Load(&game, plan);
        ASSERT_TRUE(game.ok);
        // Guards the fixture: had the file been taken for the classic format, the checks below
        // would test another reader.
        EXPECT_NE(game.replay.file->format.range, FormatRange::Classic);
        EXPECT_TRUE(game.replay.hasRandomSeed);
        EXPECT_EQ(game.replay.randomSeed, 4000000000u);
        EXPECT_EQ(game.replay.facts.mapSha1, c.sha1);
        EXPECT_EQ(game.replay.facts.mapChecksum, c.checksum);
        EXPECT_EQ(FindPlayer(&game.replay, 1)->slot, 0u);
        // Empty slots keep their numbers. Counting only taken slots would give 1 instead of 3.
        EXPECT_EQ(FindPlayer(&game.replay, 2)->slot, 3u);
    }
}

// Where the game was played, told by the bytes alone.
TEST(GameFacts, Platform)
{
    struct Case {
        const char* name;
        // A path counts by its folder, in any case and with either slash, so
        // "Maps\W3Champions.w3x" is only a map of that name. The host "Battle.net" alone gives
        // "battle.net", and together with game type 0x20 the ladder.
        std::function<void(VersionedReplayPlan&)> change;
        // Whether a container's prefix goes before the replay. The first two rows share one plan,
        // so this prefix alone makes the difference between them.
        bool grbn;
        const char* platform;
    } const cases[] = {
        {"a LAN game", [](VersionedReplayPlan&) {}, false, "lan or custom"},
        {"NetEase's container", [](VersionedReplayPlan&) {}, true, "netease"},
        {"W3Champions' maps", [](VersionedReplayPlan& p) { p.header.settings.mapPath = "maps\\W3Champions\\w3c_s16_Tidehunters_v1.w3x"; }, false, "w3champions"},
        {"... written with slashes, in any case", [](VersionedReplayPlan& p) { p.header.settings.mapPath = "Maps/w3champions/v5/w3c_1v1_concealedhill.w3x"; }, false, "w3champions"},
        {"W3Champions' host", [](VersionedReplayPlan& p) { p.header.settings.creator = "FLO"; }, false, "w3champions"},
        {"a map named so is not one of its folder", [](VersionedReplayPlan& p) { p.header.settings.mapPath = "Maps\\W3Champions.w3x"; }, false, "lan or custom"},
        {"w3arena's maps", [](VersionedReplayPlan& p) { p.header.settings.mapPath = "Maps\\w3arena\\w3arena__amazonia__v3.w3x"; }, false, "w3arena"},
        {"a ladder game", [](VersionedReplayPlan& p) { p.header.gameType = 0x20; p.header.settings.creator = "Battle.net"; }, false, "battle.net ladder"},
        {"Battle.net's host", [](VersionedReplayPlan& p) { p.header.settings.creator = "Battle.net"; }, false, "battle.net"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VersionedReplayPlan plan = fixture::TwoPlayersPlan('E');
        c.change(plan);
        plan.data = VersionedDataWriter().StartBlocks().Raw({0x00}).Get();
        Bytes bytes = fixture::VersionedReplayBytes(plan);
        if (c.grbn) {
            // The replay's bytes follow the prefix unchanged, so the reader has to find the
            // replay's start behind it.
            Bytes prefixed = fixture::GrbnPrefix(256, plan.durationMs);
            prefixed.insert(prefixed.end(), bytes.begin(), bytes.end());
            bytes = prefixed;
        }
        Loaded game;
        Load(&game, bytes);
        ASSERT_TRUE(game.ok);
        // The platform is a C string, so its text is compared and not its address.
        EXPECT_STREQ(game.replay.facts.platform, c.platform);
    }
}

TEST(Sha256, KnownDigests)
{
    struct Case {
        // The lengths matter: 0 bytes is padding alone, 56 bytes leave no room for the padding's
        // nine bytes in one block of 64, and a million bytes fill 15625 blocks exactly.
        std::string message;
        const char* digest;
    } const cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // With the processor's SHA instructions where it has them, and without.
    for (bool instructions : {true, false}) {
        // The switch is static, so it holds for every hash in the process until it is set again.
        Sha256::UseShaInstructions(instructions);
        for (const Case& c : cases) {
            // Eight characters are enough to name the row. The whole message would put a million
            // letters into a failure's text.
            SCOPED_TRACE(c.message.substr(0, 8) + (instructions ? " (SHA instructions)" : " (portable)"));
            Sha256 whole;
            whole.Add(c.message.data(), c.message.size());
            uint8_t digest[32];
            whole.Finish(digest);
            EXPECT_EQ(Hex(digest, 32), c.digest);
            // Added in pieces of every size up to a block, the same.
            for (size_t piece = 1; piece <= 64 && !c.message.empty(); piece += 7) {
                // The sizes run 1, 8, 15 and so on to 57 and 64. Those that do not divide 64 make
                // pieces straddle two blocks, which tests the bytes held over between calls. The
                // empty message is skipped, having nothing to cut.
                Sha256 pieces;
                for (size_t at = 0; at < c.message.size(); at += piece)
                    pieces.Add(c.message.data() + at, std::min(piece, c.message.size() - at));
                pieces.Finish(digest);
                EXPECT_EQ(Hex(digest, 32), c.digest) << piece;
            }
        }
    }
    // Put back on, since the switch is shared and would otherwise change how later tests hash.
    Sha256::UseShaInstructions(true);
}

// Both ways of hashing agree on every length around the block's and the
// padding's edges, the bytes varied.
TEST(Sha256, InstructionsAgreeWithThePortableRounds)
{
    // 1100 varied bytes, 17 blocks and 12 bytes over. Repeated letters could hide bytes read in
    // the wrong order.
    std::string bytes;
    uint32_t seed = 12345;
    for (int i = 0; i < 1100; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so each run gets the same bytes. The top byte is
        // taken because the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        bytes += static_cast<char>(seed >> 24);
    }
    // Every length up to 200 covers the edges at 55 and 56, 63 and 64, 119 and 120, 127 and 128.
    // From there steps of 61, which shares no factor with 64, let the last block's fill vary up to
    // length 1054.
    for (size_t length = 0; length <= bytes.size(); length += length < 200 ? 1 : 61) {
        std::string digests[2];
        for (int portable = 0; portable < 2; ++portable) {
            // digests[0] is made with the instructions switched on and digests[1] with them off.
            Sha256::UseShaInstructions(portable == 0);
            Sha256 hash;
            // Cut at a third, so that the second call often meets a part-filled block: 200 splits
            // into 66 and 134. Lengths 1 and 2 make the first call add nothing, which must not
            // disturb the hash.
            hash.Add(bytes.data(), length / 3);
            hash.Add(bytes.data() + length / 3, length - length / 3);
            uint8_t digest[32];
            hash.Finish(digest);
            digests[portable] = Hex(digest, 32);
        }
        EXPECT_EQ(digests[0], digests[1]) << length;
    }
    // Puts the shared switch back for the tests after this one.
    Sha256::UseShaInstructions(true);
}
