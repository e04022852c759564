// What the load tells of the players from their actions, once the entries are
// listed and counted.
#pragma once

struct ActionList;
struct GameInfo;

// Gives each player of info who picked Random (a race value other than exactly 1,
// 2, 4 or 8, off the observer team) the race he played, in playedRace: the race
// of most of the units, buildings and heroes his orders make, taken from the
// first action of his command blocks in actions (ability and point orders,
// command-card sources) whose order is a four-character object code of the names
// table. 0 when no such object is found, when two races have as many, or when
// codes the table does not know (a custom map's own objects) are as many as the
// most of one race. For readings of a file's own layout only; the caller decides.
void TellPlayedRaces(GameInfo* info, const ActionList& actions);
