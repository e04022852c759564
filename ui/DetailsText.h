// The texts of the Game details window, as the wide strings Windows shows. The
// game's bytes are read by the one text rule (UTF-8, else Windows-1252). No
// platform header here.
#pragma once

#include <cstdint>
#include <string>

#include "story/Story.h"

struct PlayerRecord;
struct Replay;

// The bytes as text; the empty text for null.
std::wstring Wide(const char* bytes);
std::wstring Wide(const std::string& bytes);

// "00:01:23", as the actions list shows a time.
std::wstring GameTimeText(uint32_t timeMs);

// "Win", "Loss", "Draw", "Left" or "Unknown".
std::wstring ResultText(GameResult result);
// Whom a message went to: "All", "Allies", "Observers" or "Private (to Moon)",
// the player in the slot it names; "Private (slot 3)" where no player holds it,
// the slot counted from 1 as the lobby shows it (the story's `to` 2).
std::wstring ChannelText(const Replay& replay, const ChatMessage& message);
// A player by id: his name, or "Player 7" when the table has no such player.
std::wstring PlayerName(const Replay& replay, uint32_t playerId);
// A step's verb with a capital: "train" -> "Train".
std::wstring VerbText(const char* verb);
// "Peasant (hpea)", or the code alone when no source names it.
std::wstring ObjectText(const std::string& name, const char* code);

// Who won and who played whom, as every view says it (present/Glance.h).
std::wstring ResultLineText(const Replay& replay, const GameStory& story);
// One line of the settings the game was played with; empty when none is known.
std::wstring SettingsText(const GameSettings& settings);

// Which game it was: "2v2, HU+OR v NE+UD on battle.net ladder; seed 2933741167"
// ("against computers" behind the shape where it is so).
std::wstring MatchText(const Replay& replay);
// What identifies it: "Game id 25b8...; map SHA-1 38f9...; map checksum 6de4b897",
// each hash where the replay tells it.
std::wstring IdentityText(const Replay& replay);
// The player's start spot, his slot counted from 1 as the lobby shows it; empty
// without a slot.
std::wstring StartSpotText(const PlayerRecord* player);

// The player's team as shown: "1" for the file's team 0; "-" for observers.
std::wstring TeamText(const PlayerRecord* player);
