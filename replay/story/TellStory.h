// Tells a loaded game's story (Story.h) from its game header and entries.
#pragma once

#include "container/ReplayFormat.h"
#include "story/Story.h"

struct ActionEntry;
struct ActionList;
struct BlockParts;
struct GameInfo;

// Fills story from info and the scanned actions (their command blocks laid out
// as set says), replacing what it held. The classic reading's blocks are counted
// by their first action alone and tell no objects. False, with story emptied,
// when memory runs out.
//
// Counted actions: the orders (0x10-0x15), selections (a deselect followed by a
// select in the same block once), hotkeys, selecting a ground item, cancelling
// a revival, removing from a queue, ally options, transfers, escape, the hero
// and build menus and minimap signals; not the records the game writes beside
// them (subgroups, pre-subselections, the select-unit records of 1.14b on), nor
// game-cache, sync, trigger, frame, mouse, W3API or command-card records, nor
// pause, save, speed or leave.
//
// APM over time: minutes of game time, to the later of the time slots' clock
// and the header's duration (at most a day: later actions count in its last
// minute); a player who did not leave stayed as long.
//
// Results: a map's W3MMD flags (FlagP winner, loser, drawer, leaver) where it
// sends them; else the leave records' results (won 0x09, lost 0x07/0x08, draw
// 0x0A), spread to the team of a player told; the winner is the one team whose
// players won (Winner::rule tells which rule told it). Where a rule gives wins to
// players of two teams, no result is told (every one unknown) and the winner's
// rule is "conflicting". Observers get no result.
//
// How each player left (PlayerStory::leave): his leave record's result 0x01 a
// lost connection; the first record of reason 0x0C the saver's own leave, and
// those behind it of the players still in the game when his closed (they
// stayed); any other a leave; no record: he stayed.
//
// In a file's own layout each listed command block is decoded once; also (may be
// null) is handed each one's parts, and the walk tells the list whether the game
// is a custom map's when the list has not been asked yet.
typedef void (*EntryPartsSink)(const ActionEntry& entry, const BlockParts& parts, void* context);
bool TellStory(GameStory* story, const GameInfo& info, const ActionList& actions, ActionSet set,
               EntryPartsSink also = nullptr, void* context = nullptr);

// The W3MMD message of a game-cache key split into its words: a backslash takes
// the next character as it is ("\ " a space, "\\" a backslash), spaces separate.
void SplitMmdWords(const std::string& message, std::vector<std::string>* words);

// "win", "loss", "draw", "left", "unknown".
const char* GameResultName(GameResult result);
// "stayed", "left", "disconnected", "saver".
const char* LeaveHowName(LeaveHow how);
// "all", "allies", "observers", "private".
const char* ChatChannelName(ChatChannel channel);
