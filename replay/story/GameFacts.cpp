/*
 * Derives a game's summary from its header and container facts: team shape, race matchup,
 * platform, map hashes and an id. Teams are built first from the player records, and the shape,
 * the matchup and the computer flag are read off that one grouping. The id hashes a canonical text
 * of seed, map and players, so any change to that text's layout changes the ids of all games.
 */
#include "story/GameFacts.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "base/Sha256.h"
#include "base/Unicode.h"
#include "header/GameHeader.h"

namespace {

const uint32_t kNoChecksum = 0xFFFFFFFFu;

std::string Hex(const uint8_t* bytes, size_t size)
{
    return HexBytes(reinterpret_cast<const char*>(bytes), size);
}

std::string Hex32(uint32_t value)
{
    // Shifting puts the highest byte first whatever the machine's byte order: 0x2A gives
    // "0000002a".
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return Hex(bytes, sizeof bytes);
}

// The records in the table's order.
std::vector<const PlayerRecord*> Records(const GameInfo& info)
{
    std::vector<const PlayerRecord*> records;
    for (int32_t i = 0; i < info.playerCount && info.players != nullptr; ++i)
        if (info.players[i] != nullptr)
            records.push_back(info.players[i]);
    return records;
}

// "HU", "OR", "NE", "UD", in that order; "RD" for a pick whose played race is
// not told (the sort puts it last).
const char* const kRaceCodes[] = {"HU", "OR", "NE", "UD", "RD"};

// The chosen race is tried before the played one, so a pick that is not exactly one of the four
// flags falls through to the race he played. Index 4 is left when neither matches.
int RaceIndex(const PlayerRecord& player)
{
    for (uint32_t race : {player.race, player.playedRace}) {
        switch (race) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: break;
        }
    }
    return 4;
}

// The players' teams, team number -> the players on it. A file with slots
// counts the players of used slots; one without (official replays, s = 0)
// alternates its players between two teams in the table's order, as those
// replays lay them out.
std::map<uint32_t, std::vector<const PlayerRecord*>> Teams(const std::vector<const PlayerRecord*>& records)
{
    bool slots = std::any_of(records.begin(), records.end(), [](const PlayerRecord* p) { return p->hasSlot; });
    std::map<uint32_t, std::vector<const PlayerRecord*>> teams;
    uint32_t next = 0;
    for (const PlayerRecord* player : records) {
        if (ObservesGame(player) || (slots && !player->hasSlot))
            continue;
        // next advances only for players who pass the filter above, so an observer between two
        // players does not shift the alternation: A, observer, B, C gives team 0 A and C, team 1
        // B.
        teams[slots ? player->team : next++ % 2].push_back(player);
    }
    return teams;
}

void TellTeams(GameFacts* facts, const GameInfo& info)
{
    // The map iterates by ascending team number, which keeps shape and matchup in the same order.
    // A team exists only once a player was added to it, so none is empty here.
    auto teams = Teams(Records(info));
    bool allSingle = true;
    bool computerTeam = false, humanTeam = false;
    std::string shape, matchup;
    for (const auto& team : teams) {
        const std::vector<const PlayerRecord*>& players = team.second;
        allSingle = allSingle && players.size() == 1;
        // One human makes the whole team count as human; a mixed team never sets computerTeam.
        bool computers = std::all_of(players.begin(), players.end(), [](const PlayerRecord* p) { return p->computer; });
        computerTeam = computerTeam || computers;
        humanTeam = humanTeam || !computers;
        shape += (shape.empty() ? "" : "v") + std::to_string(players.size());
        std::vector<int> races;
        for (const PlayerRecord* player : players)
            races.push_back(RaceIndex(*player));
        // Sorted indices make the matchup independent of the order of players within a team:
        // Undead then Night Elf (3, 2) becomes "NE+UD".
        std::sort(races.begin(), races.end());
        matchup += matchup.empty() ? "" : " v ";
        for (size_t i = 0; i < races.size(); ++i)
            matchup += (i == 0 ? "" : "+") + std::string(kRaceCodes[races[i]]);
    }
    // Two teams keep their sizes, as in "2v1", and so do three or more teams when one of them has
    // several players.
    if (teams.size() == 1)
        shape = "1 team";
    else if (teams.size() > 2 && allSingle)
        shape = "FFA";
    facts->teamShape = shape;
    facts->matchup = matchup;
    facts->vsComputer = computerTeam && humanTeam;
}

// Whether path lies under the folder top/sub, told by either separator and in any case.
bool UnderFolder(const char* path, const char* top, const char* sub)
{
    if (path == nullptr)
        return false;
    // Each successful call moves path past the folder and its separator, so the second call tests
    // the next level. Names must be given in lowercase, since only the path's characters are
    // lowered. A path that ends early fails on its terminating NUL before anything behind it is
    // read.
    auto folder = [&path](const char* name) {
        size_t length = strlen(name);
        for (size_t i = 0; i < length; ++i)
            if (tolower(static_cast<unsigned char>(path[i])) != name[i])
                return false;
        if (path[length] != '\\' && path[length] != '/')
            return false;
        path += length + 1;
        return true;
    };
    return folder(top) && folder(sub);
}

bool HostIs(const GameInfo& info, const char* host)
{
    return info.trailingText != nullptr && strcmp(info.trailingText, host) == 0;
}

// The first rule that matches wins, so the container and the map folder outrank the game type and
// the host name.
const char* Platform(const GameInfo& info, const ReplayFormat& format)
{
    // The NetEase client wraps the replay in its own container.
    if (format.signature && format.signatureOffset != 0)
        return "netease";
    if (UnderFolder(info.mapPath, "maps", "w3champions") || HostIs(info, "FLO"))
        return "w3champions";
    if (UnderFolder(info.mapPath, "maps", "w3arena"))
        return "w3arena";
    if (strstr(GameTypeName(&info), "ladder") != nullptr)
        return "battle.net ladder";
    if (HostIs(info, "Battle.net"))
        return "battle.net";
    return "lan or custom";
}

void AppendBytes(std::string& text, const char* bytes)
{
    // A null string is written like an empty one, "0:". The length in front keeps a name with
    // spaces or line breaks from being read as further fields: "a b" becomes "3:a b".
    const char* shown = bytes != nullptr ? bytes : "";
    text += std::to_string(strlen(shown)) + ":" + shown;
}

void Tell(GameFacts* facts, const GameInfo& info, const ReplayFormat& format)
{
    TellTeams(facts, info);
    facts->platform = Platform(info, format);
    // Some platforms leave the SHA-1 zero: no hash of any map.
    if (info.hasMapSha1 && std::any_of(info.mapSha1, info.mapSha1 + sizeof info.mapSha1, [](uint8_t b) { return b != 0; }))
        facts->mapSha1 = Hex(info.mapSha1, sizeof info.mapSha1);
    if (info.hasMapChecksum && info.mapChecksum != kNoChecksum)
        facts->mapChecksum = Hex32(info.mapChecksum);
    // The id is taken from the header's values as stored, not from the facts filled above, so an
    // all-zero SHA-1 still enters the text as forty zeros.
    std::string text = GameIdText(info);
    Sha256 hash;
    hash.Add(text.data(), text.size());
    uint8_t digest[32];
    hash.Finish(digest);
    // Only 16 of the 32 digest bytes are kept, which gives 32 digits.
    facts->gameId = Hex(digest, 16);
}

}  // namespace

std::string GameIdText(const GameInfo& info)
{
    std::string text = "vesmark game 1\nseed ";
    text += info.hasRandomSeed ? std::to_string(info.randomSeed) : "-";
    text += "\nmap ";
    AppendBytes(text, info.mapPath);
    text += "\nsha1 ";
    text += info.hasMapSha1 ? Hex(info.mapSha1, sizeof info.mapSha1) : "-";
    text += "\nchecksum ";
    text += info.hasMapChecksum ? Hex32(info.mapChecksum) : "-";
    text += '\n';
    std::vector<const PlayerRecord*> records = Records(info);
    // No two records share a slot or an id: the order is total.
    std::sort(records.begin(), records.end(), [](const PlayerRecord* a, const PlayerRecord* b) {
        // Records with a slot come first, by slot; the rest follow by id. The sort makes the text
        // independent of the order of the player table.
        if (a->hasSlot != b->hasSlot)
            return a->hasSlot;
        return a->hasSlot && a->slot != b->slot ? a->slot < b->slot : a->id < b->id;
    });
    for (const PlayerRecord* player : records) {
        text += "player ";
        text += player->hasSlot ? std::to_string(player->slot) : "-";
        // A computer's id is written as 0, so its stored id has no influence on the hash.
        text += ' ' + std::to_string(player->computer ? 0 : player->id);
        text += player->computer ? " 1 " : " 0 ";
        text += std::to_string(player->team) + ' ' + std::to_string(player->race) + ' ';
        AppendBytes(text, player->name);
        text += '\n';
    }
    return text;
}

bool TellGameFacts(GameFacts* facts, const GameInfo& info, const ReplayFormat& format)
{
    *facts = GameFacts();
    // Tell fills the fields one after another, so running out of memory midway would leave some of
    // them set; the handler clears them all. Other exceptions are not caught here.
    try {
        Tell(facts, info, format);
        return true;
    } catch (const std::bad_alloc&) {
        *facts = GameFacts();
        return false;
    }
}
