// Texts shown by the dialog and the command line alike. No platform header here.
#pragma once

#include <cstdint>

struct EntryText;
struct PlayerRecord;
struct Replay;

// "Observer" on the observer team (12; 24 from 1.29 on), else "Human", "Orc",
// "Night Elf", "Undead" or "Random"; a Random pick whose played race the load told
// shows it beside: "Random (Orc)".
const char* RaceText(const PlayerRecord* player);

// The played race that the load told for a Random pick ("Orc"), or null.
const char* PlayedRaceText(const PlayerRecord* player);

// Room for the longest text, "1193:02:47", and its terminator.
const int kGameTimeTextSize = 16;
// "%02u:%02u:%02u" of hours, minutes and seconds of timeMs.
void FormatGameTime(uint32_t timeMs, char buffer[kGameTimeTextSize]);

// The text of one cell of the actions list: column 0 time, 1 player, 2 action,
// 3 parameters. Writes at most capacity - 1 characters and a terminator; nothing
// for capacity <= 0 or another column; the empty text for rows at or past count.
void ActionCellText(const Replay* replay, int row, int column, char* buffer, int capacity);

// The same cell as UTF-16, the game's text read by the one rule (base/Unicode.h):
// at most capacity - 1 units and a terminator, cut before a character that does
// not fit whole (no half of a surrogate pair); nothing for capacity <= 0 or
// another column. Returns the units written, -1 when nothing was. For the
// dialog's wide list view.
int ActionCellTextUtf16(const Replay* replay, int row, int column, char16_t* buffer, int capacity);

// The same cell's whole text, uncut, for callers with room for any length (the
// command line). It lies in the replay data, in a constant table or in *text,
// valid until *text is used again. The empty text for rows at or past count (and
// negative ones); otherwise null for a column other than 0-3.
const char* ActionCellFullText(const Replay* replay, int row, int column, EntryText* text);

// The title's format: file name, then GameTypeName.
const char kTitleFormat[] = "%s (%s)";
// The part of path behind its last separator (any character of separators), or the
// whole path when it has none. The dialog passes "\\", the command line "/\\".
const char* FileNamePart(const char* path, const char* separators);
