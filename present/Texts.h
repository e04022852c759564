// The texts every front shows beside the text rules of ui/TextRules.h: a replay's
// title, map, duration and version, times, players by id, objects, and the facts
// the views tell by (an observer, a player's story). UTF-8 bytes as the game has
// them; each front escapes or widens them as it must.
#pragma once

#include <cstdint>
#include <string>

#include "Replay.h"
#include "story/Story.h"

struct Damage;
struct ReplayFormat;

// The file name part of a path: behind the last '/' or '\\'.
const char* ShownFileName(const char* path);
// The title line: the file name and the game type, "basic.w3g (1v1 or FFA)".
std::string ReplayTitle(const Replay& replay, const char* path);
// The map's name; empty when the header holds none.
const char* MapName(const Replay& replay);
// "00:01:23", as the actions list shows a time.
std::string GameTime(uint32_t timeMs);

// The version facts of a file read in the layout of its own version; null for the
// classic reading, which shows what it always showed.
const ReplayFormat* OwnFormat(const Replay& replay);
// "1.32, build 6105 (header 1, patch 10032)", with the product's code in front.
std::string VersionText(const ReplayFormat& format);
// The damage a lenient load read past; null when there is none.
const Damage* DamageOf(const Replay& replay);

// Each player of the table, in its order.
template <typename Visit>
void ForEachPlayer(const Replay& replay, Visit visit)
{
    for (int32_t i = 0; i < replay.playerCount; ++i)
        if (replay.players[i] != nullptr)
            visit(*replay.players[i]);
}

// A player by id: his name, or the empty text when the table has no such player.
const char* NameOfPlayer(const Replay& replay, uint32_t id);
// The story of the player with that id; null when the story tells none. The
// details window passes the story it borrows.
const PlayerStory* StoryOf(const GameStory& story, uint32_t id);
const PlayerStory* StoryOf(const Replay& replay, uint32_t id);

// Whom a message went to, in words: "All", "Allies", "Observers" or "Private"
// (each front adds the private message's slot in its own form).
const char* ChannelWords(ChatChannel channel);

// A hero's learns and retrainings in time order: a retraining stands before the
// learns that follow it. learnt(const ObjectStep&), retrained(uint32_t timeMs).
template <typename Learnt, typename Retrained>
void ForEachHeroStep(const HeroStory& hero, Learnt learnt, Retrained retrained)
{
    size_t next = 0;
    for (const ObjectStep& skill : hero.skills) {
        for (; next < hero.retrainings.size() && hero.retrainings[next] <= skill.timeMs; ++next)
            retrained(hero.retrainings[next]);
        learnt(skill);
    }
    for (; next < hero.retrainings.size(); ++next)
        retrained(hero.retrainings[next]);
}

// "Peon (opeo)", or the code alone when nothing names it.
std::string ObjectText(const char* code, const std::string& name);
