// The game header at the front of the decompressed replay data: the host's player
// record, the game name, the masked settings string (map path), the number of
// player positions, the game type, the other players' records and the slot record.
//
// Player record at p:
//   p          1      player id
//   p + 1      n + 1  name, NUL-terminated
//   p + n + 2  1      E, number of extra bytes
//   p + n + 3  E      extra bytes; with E == 8 the fifth (p + n + 7) holds the race
//   size S = n + 3 + E
//
// Game header, H the host record's size, G = 5 + H, L the game name's length:
//   0              5      not read
//   5              H      host's player record
//   G              L + 1  game name
//   G + L + 1      16     not read
//   G + L + 17            masked string (see EncodedString.h), `consumed` bytes up
//                         to the byte that decodes to its second NUL
//   G + L + 18 + consumed 1  only when consumed % 8 == 0: mask byte, expected 0x01
//   K              2      not read   (K = G + L + 18 + consumed, +1 with the mask byte)
//   K + 2          4      playerCount (s32)
//   K + 6          1      gameType
//   K + 7          7      not interpreted
//   K + 14                records: 0x16, a player record, 4 bytes not read; ...
//   T                     slot record: 0x19, 2 bytes, N, N slots of W bytes
//                         (W = 7 when version < 3, else 8), 6 bytes; then the data
//
// Slot: 0 player id, 1-2 not read, 3 computer flag, 4 team, 5 colour, 6 race,
//       7 computer difficulty (8-byte slots only).
#pragma once

#include <cstdint>

struct DiagnosticSink;

struct PlayerRecord {
    uint32_t id;
    const char* name;  // borrowed: into the replay data, or a fixed computer text
    uint32_t race;
    uint32_t team;
    uint32_t colour;
    uint32_t actionCount;
    uint32_t apm;
    uint32_t observerTeam;  // the team of observers in this replay's version; 0: team 12
    // For a player who picked Random, the race (1, 2, 4 or 8, as race) that his
    // actions tell he played; 0 when unknown. Told by the load (Statistics.h).
    uint32_t playedRace;
    // The index of his record in the game start record's slots (a byte counts
    // them), from 0, when a slot was applied to him; a computer player is made
    // from his slot.
    bool hasSlot;
    bool computer;
    uint8_t slot;
};

// Owns its record and the nodes behind it.
struct PlayerNode {
    PlayerRecord* record;
    PlayerNode* next;
};

// The game information of a replay. Its destruction runs ReleaseGameInfo.
struct GameInfo {
    PlayerRecord** players = nullptr;  // owned table of playerCount borrowed pointers
    PlayerNode* playerList = nullptr;  // owns every PlayerRecord
    int32_t playerCount = 0;
    int32_t playersFound = 0;
    char* mapPath = nullptr;       // owned
    char* mapName = nullptr;       // into mapPath
    char* trailingText = nullptr;  // owned
    uint8_t gameType = 0;
    // What the versioned header tells the game type by (GameTypeName); the classic
    // header leaves them as they are here and names gameType alone.
    bool hasGameFlags = false;
    uint32_t gameFlags = 0;        // the whole game type dword (its low byte is gameType)
    bool sizedLadders = false;     // 1.32 on: each ladder bit is one team size
    bool singlePlayer = false;     // recorded without the container's multiplayer flag
    bool battleNetLadder = false;  // the game name is "BNet", as Battle.net names its ladder games
    int32_t version = 0;
    uint32_t durationMs = 0;
    char* fullNames = nullptr;  // owned: names that metadata records carry in full
    uint8_t metadataId = 0;     // 0x39 or 0x38 when the header holds metadata records
    // The first four bytes of the decoded settings (speed, visibility and
    // observers, teams, options), when the versioned header holds them.
    bool hasSettings = false;
    uint8_t settings[4] = {};
    // The game start record's random seed, and the map's checksum and SHA-1
    // from the decoded settings (the SHA-1 from 1.26 on), where the header holds them.
    bool hasRandomSeed = false;
    uint32_t randomSeed = 0;
    bool hasMapChecksum = false;
    uint32_t mapChecksum = 0;
    bool hasMapSha1 = false;
    uint8_t mapSha1[20] = {};

    GameInfo() = default;
    GameInfo(const GameInfo&) = delete;
    GameInfo& operator=(const GameInfo&) = delete;
    ~GameInfo();
};

// Reads one player record whose bytes the caller has checked to lie inside the
// data. Returns a new record (new), or null when it cannot be allocated (reported
// to sink). *size, when given, receives the record's size.
PlayerRecord* GetPlayer(const unsigned char* bytes, int32_t* size, const DiagnosticSink* sink = nullptr);

// The record of the player with that id, or null.
PlayerRecord* FindPlayer(const GameInfo* info, uint32_t id);

// Whether he watched the game: he sits on the observers' team (observerTeam, or
// 12 in the versions that leave it 0).
bool ObservesGame(const PlayerRecord* player);

// The game type's text. The classic header's byte: "1v1 or FFA" (1), "custom"
// (9), "single-player" (13), "team" (32) or "unknown". The versioned header's
// flags, by their meaning (the rule is at the function): "1v1 ladder" to "4v4
// ladder", "team ladder", "FFA ladder", "single-player", "private custom",
// "custom" or "unknown".
const char* GameTypeName(const GameInfo* info);

// Releases the player list, the decoded strings and the table; accepts an empty
// or partly filled info. The counts keep their values.
void ReleaseGameInfo(GameInfo* info);
