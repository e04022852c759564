/*
 * Turns replay records into the texts that views show: races, game times and the cells of the
 * actions list. ActionCellFullText chooses a cell's text, and two wrappers copy it into a caller's
 * buffer, one as bytes and one as UTF-16. Texts may live in the EntryText passed in, so that
 * object must outlast the returned pointer.
 */
#include "TextRules.h"

#include <cstdio>
#include <cstring>

#include "Replay.h"
#include "base/Text.h"
#include "base/Unicode.h"
#include "names/EntryTexts.h"

namespace {

// A race value that is one race; null for any other value (several flags set
// make a Random pick).
const char* SingleRace(uint32_t race)
{
    switch (race) {
    case 1: return "Human";
    case 2: return "Orc";
    case 4: return "Night Elf";
    case 8: return "Undead";
    default: return nullptr;
    }
}

}  // namespace

const char* RaceText(const PlayerRecord* player)
{
    // Tested first, so an observer is never shown with the race in his record.
    if (ObservesGame(player))
        return "Observer";
    // Whole-value comparisons: a value with several flags set is "Random".
    if (const char* race = SingleRace(player->race))
        return race;
    // Beside the pick, the race the load told from his actions (none in the classic reading).
    switch (player->playedRace) {
    case 1: return "Random (Human)";
    case 2: return "Random (Orc)";
    case 4: return "Random (Night Elf)";
    case 8: return "Random (Undead)";
    default: return "Random";
    }
}

const char* PlayedRaceText(const PlayerRecord* player)
{
    return SingleRace(player->playedRace);
}

void FormatGameTime(uint32_t timeMs, char buffer[kGameTimeTextSize])
{
    // Part seconds are dropped: 3,723,999 ms is 3723 s, shown as "01:02:03". Hours can outgrow two
    // digits, since %02u is only a minimum.
    uint32_t s = timeMs / 1000;
    snprintf(buffer, kGameTimeTextSize, "%02u:%02u:%02u", s / 3600, s % 3600 / 60, s % 60);
}

static bool HasEntry(const Replay* replay, int row)
{
    return replay != nullptr && row >= 0 && row < replay->actions.count;
}

// An absent row or player name gives "", an unknown column gives null, and the wrappers treat the
// two differently.
const char* ActionCellFullText(const Replay* replay, int row, int column, EntryText* text)
{
    if (!HasEntry(replay, row))
        return "";
    const ActionEntry* entry = &replay->actions.entries[row];
    const PlayerRecord* player = FindPlayer(replay, entry->playerId);
    switch (column) {
    case 0:
        static_assert(sizeof text->buffer >= kGameTimeTextSize, "room for a time");
        FormatGameTime(entry->timeMs, text->buffer);
        return text->buffer;
    case 1:
        return player != nullptr && player->name != nullptr ? player->name : "";
    case 2:
        return ActionName(entry, text);
    case 3:
        return FormatParameters(entry, text);
    default:
        return nullptr;
    }
}

void ActionCellText(const Replay* replay, int row, int column, char* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return;
    EntryText cell;
    // Null leaves the buffer untouched, while "" empties it.
    const char* text = ActionCellFullText(replay, row, column, &cell);
    if (text == nullptr)
        return;
    size_t length = strlen(text);
    // One byte is kept for the terminator: a capacity of 5 turns "Moonlight" into "Moon".
    size_t room = static_cast<size_t>(capacity) - 1;
    if (length > room)
        length = room;
    memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// Returns the units written without the terminator. 0 is an empty cell; -1 means nothing was
// written.
int ActionCellTextUtf16(const Replay* replay, int row, int column, char16_t* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return -1;
    EntryText cell;
    const char* text = ActionCellFullText(replay, row, column, &cell);
    if (text == nullptr)
        return -1;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t n = strlen(text);
    size_t room = static_cast<size_t>(capacity) - 1;
    size_t written = 0;
    for (size_t at = 0; at < n;) {
        uint32_t codePoint = 0;
        at += DecodeCharacter(bytes + at, n - at, &codePoint);
        size_t units = codePoint >= 0x10000 ? 2 : 1;
        // A pair that does not fit whole ends the text, so no half of it is left behind.
        if (written + units > room)
            break;
        if (units == 2) {
            // U+1F600 less 0x10000 is 0xF600, which gives the pair D83D DE00.
            buffer[written++] = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            buffer[written++] = static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            buffer[written++] = static_cast<char16_t>(codePoint);
        }
    }
    buffer[written] = u'\0';
    return static_cast<int>(written);
}

// Returns a pointer into path: all of it when no separator occurs, and the empty end after a
// trailing one.
const char* FileNamePart(const char* path, const char* separators)
{
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (strchr(separators, *p) != nullptr)
            name = p + 1;
    return name;
}
