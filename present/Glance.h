// A game at a glance, as every front shows it: who won and who played whom in
// one line, and the players grouped by team with the observers apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameStory;
struct PlayerRecord;
struct PlayerStory;
struct Replay;

struct TeamOfPlayers {
    uint32_t team = 0;  // as stored, from 0
    std::vector<const PlayerRecord*> players;  // in the player table's order
};

struct PlayerGroups {
    std::vector<TeamOfPlayers> teams;  // by team number
    std::vector<const PlayerRecord*> observers;
};

// Each takes the story the replay's load told, or one given (the details window
// borrows its own).

// Whether he looks on: the story says so, or, where it tells nothing of him, he
// sits on the observer team.
bool IsObserver(const GameStory& story, const PlayerRecord& player);
bool IsObserver(const Replay& replay, const PlayerRecord& player);

// Every player of the table in his team, the observers apart.
PlayerGroups GroupPlayers(const Replay& replay, const GameStory& story);
PlayerGroups GroupPlayers(const Replay& replay);

// The name of the player in a slot (from 0), the one a private message goes to;
// null when no player holds it.
const char* ChatRecipient(const Replay& replay, uint32_t slot);

// "16:46", "1:10:03": a game time as a player says it.
std::string ShortGameTime(uint32_t timeMs);

// The race he played: a Random pick's played race where it is told, else his
// race text.
const char* PlayedRaceOrRace(const PlayerRecord& player);

// "Team 1 won (last team standing): Rici#2903 (Orc) vs Kol9ni4#21147 (Night Elf)
// · 16:46 · w3c_250202_1521_ConcealedHill": the winner and its rule, or "No winner
// told by the replay"; then the teams, a team's players joined by ", ", the teams
// by " vs " (a player without a name as "Player 3", by his id); the duration;
// the map where there is one. The file's bytes of the
// names as they are (UTF-8 "·").
std::string ResultLine(const Replay& replay, const GameStory& story);
std::string ResultLine(const Replay& replay);
