// Which game a replay holds: the shape of its teams and their races, the platform
// it was played on, the game's random seed, the map's hash and one id that every
// player's replay of the game shares. Told from the container and game headers
// alone, so it costs nothing of the actions; docs/story.md gives the rules and
// what they cannot tell. Each player's start spot is his slot (PlayerRecord::slot).
#pragma once

#include <cstdint>
#include <string>

#include "container/ReplayFormat.h"

struct GameInfo;

struct GameFacts {
    // Players per team in the teams' order, observers and players without a slot
    // out, computers in: "1v1", "2v1", "3v3v3"; "FFA" for more than two teams of
    // one player each, "1 team" for one team; empty when no one plays.
    std::string teamShape;
    bool vsComputer = false;  // a team of computers alone against a team with a human
    // The races of each team, in the same order: "NE+UD v HU+OR"; a Random pick
    // by the race he played where it is told, else "RD".
    std::string matchup;
    // "netease", "w3champions", "w3arena", "battle.net ladder", "battle.net",
    // "lan or custom".
    const char* platform = "";
    // Lowercase hexadecimal; empty where the file does not tell them (the SHA-1
    // also where it is all zero, the checksum where it is FF FF FF FF, as
    // official replays fill it).
    std::string mapSha1;
    std::string mapChecksum;
    // 32 lowercase hexadecimal digits: the first half of the SHA-256 of
    // GameIdText.
    std::string gameId;
};

// Fills facts from info (the load has told the Random picks' played races) and
// format (the container's facts), replacing what it held. False, with facts
// emptied, when memory runs out.
bool TellGameFacts(GameFacts* facts, const GameInfo& info, const ReplayFormat& format);

// What gameId hashes, one line each, "\n" behind every line:
//   vesmark game 1
//   seed S                 decimal, "-" when the header has none
//   map L:PATH             the map path's bytes as stored, L their count
//   sha1 H                 40 hexadecimal digits, or "-"
//   checksum H             the stored value as 8 hexadecimal digits (ffffffff too), or "-"
//   player SLOT ID C TEAM RACE L:NAME
// one player line for every record, by slot (the slot index from 0; "-" for a
// record without a slot, behind the others by id): ID his player id (0 for a
// computer), C 1 for a computer, TEAM and RACE the slot's team and race flags,
// NAME the name's bytes as shown.
std::string GameIdText(const GameInfo& info);
