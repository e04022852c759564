// What the load tells of the players from their actions, once the entries are
// listed and counted.
#pragma once

#include <cstdint>

struct ActionEntry;
struct ActionList;
struct BlockParts;
struct GameInfo;

// Gives each player of info who picked Random (a race value other than exactly 1,
// 2, 4 or 8, off the observer team) the race he played, in playedRace: the race
// of most of the units, buildings and heroes his orders make, taken from the
// first part of his command blocks in actions (ability and point orders,
// command-card sources) whose order is a four-character object code of the names
// table. 0 when no such object is found, when two races have as many, or when
// codes the table does not know (a custom map's own objects) are as many as the
// most of one race. For readings of a file's own layout only; the caller decides.
void TellPlayedRaces(GameInfo* info, const ActionList& actions);

// The same counted from parts that another walk decodes (the story's): Add each
// listed command-block entry's parts, then Tell.
class PlayedRaces {
public:
    static const int kRaceCount = 4;

    explicit PlayedRaces(const GameInfo& info);
    // Whether a player picked Random: else nothing is counted.
    bool Wanted() const { return any_; }
    void Add(const ActionEntry& entry, const BlockParts& parts);
    // Add as a walk's callback, races a PlayedRaces.
    static void AddEach(const ActionEntry& entry, const BlockParts& parts, void* races);
    // Decodes and adds the entries of the players who picked Random.
    void Walk(const ActionList& actions);
    void Tell(GameInfo* info) const;

private:
    uint32_t counts_[256][kRaceCount + 1] = {};  // by player id; the last: a map's own objects
    bool random_[256] = {};
    bool any_ = false;
};
