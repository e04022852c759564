// What a player looks for in his game beyond the action list: the chat, who left
// when and who won, the game's settings, and per player the actions he counted,
// his APM over the game, his build order, heroes, items and the map's W3MMD
// statistics. Told once from the game header and the entries (TellStory).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class ChatChannel { All,
                         Allies,
                         Observers,
                         Private };

struct ChatMessage {
    uint32_t timeMs = 0;
    uint8_t playerId = 0;
    ChatChannel channel = ChatChannel::All;
    uint8_t to = 0;    // the slot a private message goes to
    std::string text;  // the file's bytes
};

enum class GameResult { Unknown,
                        Win,
                        Loss,
                        Draw,
                        Left };

// The actions a player issues, by kind; they add up to PlayerStory::counted.
struct ActionBreakdown {
    uint32_t rightClick = 0;
    uint32_t select = 0;
    uint32_t hotkeyAssign = 0;
    uint32_t hotkeySelect = 0;
    uint32_t ability = 0;
    uint32_t build = 0;
    uint32_t train = 0;
    uint32_t research = 0;
    uint32_t item = 0;
    uint32_t other = 0;
};

// One object a player ordered: a train, build or research, an item, a skill.
struct ObjectStep {
    uint32_t timeMs = 0;
    const char* verb = "";   // "train", "build", "research", ...
    char object[5] = {};     // the four-character id, "hpea"
    std::string objectName;  // "Peasant"; empty when no source names it
    uint32_t level = 0;      // a hero skill's level, counted per hero; a levelled upgrade's level
    uint32_t orders = 1;     // a build-order step: the orders of it given within 3 s of each other
};

struct HeroStory {
    char object[5] = {};
    std::string objectName;
    uint32_t timeMs = 0;  // summoned; a hero the map gives: his first skill
    std::vector<ObjectStep> skills;  // the learns that took effect
    std::vector<uint32_t> retrainings;  // when a Tome of Retraining unlearnt his skills
    uint32_t skillPoints = 0;  // spent since the last retraining, at most 10
};

// How a player's game ended for him, whatever its result: he left (his leave
// record at leftMs), his connection was lost, his own game saved the replay as he
// left, or he stayed to the end of the replay.
enum class LeaveHow { Stayed,
                      Left,
                      Disconnected,
                      Saver };

struct PlayerStory {
    uint32_t playerId = 0;
    bool observer = false;  // no result is told of him
    bool left = false;
    uint32_t leftMs = 0;
    LeaveHow leave = LeaveHow::Stayed;
    std::string leaveReason;       // the leave record's result in words: "won", "lost", ...
    uint32_t leaveReasonCode = 0;  // the leave record's reason and result as stored
    uint32_t leaveResultCode = 0;
    GameResult result = GameResult::Unknown;
    uint32_t counted = 0;
    uint32_t apmPresent = 0;            // counted actions per minute of the time he stayed
    std::vector<uint32_t> apmTimeline;  // counted actions in each minute of game time
    ActionBreakdown breakdown;
    std::vector<ObjectStep> buildOrder;  // every train, build and research; each hero's first summon
    std::vector<HeroStory> heroes;
    std::vector<ObjectStep> items;
};

struct GameSettings {
    std::string speed;       // "slow", "normal", "fast"
    std::string visibility;  // "default", "hide terrain", "map explored", "always visible"
    std::string observers;   // "none", "on defeat", "full", "referees"
    bool teamsTogether = false;
    bool lockTeams = false;
    bool sharedControl = false;
    bool randomRaces = false;
    bool randomHero = false;
    std::string host;   // the host's name, as the file's bytes
    std::string saver;  // who saved the replay; empty when not told
};

struct Winner {
    bool known = false;
    uint32_t team = 0;
    const char* rule = "";  // "leave results", "w3mmd", ...; "conflicting" (not known) where two teams won
};

// W3MMD: the map's own statistics, sent through the game cache "MMD.Dat".
struct MmdEvent {
    uint32_t timeMs = 0;
    std::string name;
    std::vector<std::string> args;
};

struct MmdStory {
    std::map<std::string, std::string> variables;                   // name -> type
    std::map<uint32_t, std::map<std::string, std::string>> values;  // player id -> name -> value
    std::vector<MmdEvent> events;
    std::map<uint32_t, std::string> flags;  // player id -> "winner", "loser", ...
};

struct GameStory {
    std::vector<ChatMessage> chat;
    std::vector<ChatMessage> lobbyChat;
    Winner winner;
    GameSettings settings;
    MmdStory mmd;
    std::vector<PlayerStory> players;  // in the order of the replay's player table
    // For each entry of the action list, whether it holds an action its player
    // counted (a command he gave, not a record the game writes for him).
    std::vector<bool> commandEntries;
};
