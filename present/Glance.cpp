/*
 * Sums up a game for display: its players by team, and one line with the result. GroupPlayers asks
 * IsObserver about each player, sets the observers apart and sorts the teams; ResultLine builds on
 * those groups and adds the winner, races, duration and map. The overloads without a story pass on
 * the replay's own. The groups hold pointers to the replay's player records, not copies, so the
 * replay must outlive them.
 */
#include "Glance.h"

#include <algorithm>
#include <cstdio>

#include "Replay.h"
#include "TextRules.h"
#include "Texts.h"
#include "header/GameHeader.h"
#include "story/Story.h"

bool IsObserver(const GameStory& story, const PlayerRecord& player)
{
    // The story outranks the player's record: ObservesGame is asked only when the story has
    // nothing on this id.
    if (const PlayerStory* told = StoryOf(story, player.id))
        return told->observer;
    return ObservesGame(&player);
}

bool IsObserver(const Replay& replay, const PlayerRecord& player)
{
    return IsObserver(replay.story, player);
}

PlayerGroups GroupPlayers(const Replay& replay)
{
    return GroupPlayers(replay, replay.story);
}

PlayerGroups GroupPlayers(const Replay& replay, const GameStory& story)
{
    PlayerGroups groups;
    // A null table gives empty groups, and null entries within it are skipped.
    for (int32_t i = 0; replay.players != nullptr && i < replay.playerCount; ++i) {
        const PlayerRecord* player = replay.players[i];
        if (player == nullptr)
            continue;
        if (IsObserver(story, *player)) {
            groups.observers.push_back(player);
            continue;
        }
        auto team = std::find_if(groups.teams.begin(), groups.teams.end(),
                                 [&](const TeamOfPlayers& t) { return t.team == player->team; });
        if (team == groups.teams.end()) {
            groups.teams.push_back(TeamOfPlayers{player->team, {}});
            // push_back may move the vector's elements, which makes the old iterator invalid, so
            // it is taken anew.
            team = groups.teams.end() - 1;
        }
        team->players.push_back(player);
    }
    std::stable_sort(groups.teams.begin(), groups.teams.end(),
                     [](const TeamOfPlayers& a, const TeamOfPlayers& b) { return a.team < b.team; });
    return groups;
}

const char* ChatRecipient(const Replay& replay, uint32_t slot)
{
    for (int32_t i = 0; replay.players != nullptr && i < replay.playerCount; ++i) {
        const PlayerRecord* player = replay.players[i];
        // A slot number counts only where hasSlot is set. A player without a name is passed over,
        // so his slot can also end in null.
        if (player != nullptr && player->hasSlot && player->slot == slot && player->name != nullptr)
            return player->name;
    }
    return nullptr;
}

std::string ShortGameTime(uint32_t timeMs)
{
    uint32_t s = timeMs / 1000;
    char text[32];
    // 1006000 ms is 1006 s, shown as 16:46; 4203000 ms is 4203 s, shown as 1:10:03. The longest
    // uint32_t time, 1193:02:47, fits the buffer easily.
    if (s >= 3600)
        snprintf(text, sizeof text, "%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    else
        snprintf(text, sizeof text, "%u:%02u", s / 60, s % 60);
    return text;
}

const char* PlayedRaceOrRace(const PlayerRecord& player)
{
    const char* played = PlayedRaceText(&player);
    return played != nullptr ? played : RaceText(&player);
}

std::string ResultLine(const Replay& replay)
{
    return ResultLine(replay, replay.story);
}

std::string ResultLine(const Replay& replay, const GameStory& story)
{
    const Winner& winner = story.winner;
    std::string line;
    if (winner.known) {
        // Teams are stored from 0 and shown from 1.
        line = "Team " + std::to_string(winner.team + 1) + " won (" + winner.rule + ")";
    } else {
        line = "No winner told by the replay";
        if (winner.rule[0] != '\0')
            line += std::string(" (") + winner.rule + ")";
    }
    line += ": ";
    // Teams come in ascending order, and moving the winner forward keeps the rest so: with teams
    // 0, 1, 2 and winner 1 the line has 1, 0, 2. Observers are not named in it.
    PlayerGroups groups = GroupPlayers(replay, story);
    // The winners first, so that the names behind "Team N won" are his team's.
    if (winner.known)
        std::stable_partition(groups.teams.begin(), groups.teams.end(),
                              [&](const TeamOfPlayers& team) { return team.team == winner.team; });
    for (size_t t = 0; t < groups.teams.size(); ++t) {
        if (t > 0)
            line += " vs ";
        const std::vector<const PlayerRecord*>& players = groups.teams[t].players;
        for (size_t p = 0; p < players.size(); ++p) {
            if (p > 0)
                line += ", ";
            // A ladder FFA keeps its players' names to itself.
            const char* name = players[p]->name;
            line += name != nullptr && name[0] != '\0' ? std::string(name) : "Player " + std::to_string(players[p]->id);
            line += std::string(" (") + PlayedRaceOrRace(*players[p]) + ")";
        }
    }
    // Also the case when everyone in the table is an observer.
    if (groups.teams.empty())
        line += "no players";
    // The space after \xB7 matters: a hexadecimal digit directly behind it would be taken into the
    // escape.
    line += " \xC2\xB7 " + ShortGameTime(replay.durationMs);
    if (replay.mapName != nullptr && replay.mapName[0] != '\0')
        line += std::string(" \xC2\xB7 ") + replay.mapName;
    return line;
}
