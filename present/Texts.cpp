/*
 * Derives display texts and lookups from a replay, turning what is absent into an empty text or a
 * null pointer. The std::string results are the caller's own, while the map and player names and
 * the format, damage and story pointers lead into the replay's data and last only as long as it
 * does.
 */
#include "Texts.h"

#include <cstdio>
#include <cstring>

#include "Readings.h"
#include "Replay.h"
#include "TextRules.h"
#include "base/Text.h"

const char* ShownFileName(const char* path)
{
    return FileNamePart(path, "/\\");
}

std::string ReplayTitle(const Replay& replay, const char* path)
{
    const char* name = ShownFileName(path);
    const char* type = GameTypeName(&replay);
    // Sized for the whole name, so that nothing is cut.
    std::string title(strlen(name) + strlen(type) + sizeof kTitleFormat, '\0');
    // snprintf returns the length without the terminator, so the resize drops the unused tail; a
    // failure gives an empty title.
    int length = snprintf(&title[0], title.size(), kTitleFormat, name, type);
    title.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return title;
}

const char* MapName(const Replay& replay)
{
    return replay.mapName != nullptr ? replay.mapName : "";
}

std::string GameTime(uint32_t timeMs)
{
    char text[kGameTimeTextSize];
    FormatGameTime(timeMs, text);
    return text;
}

const ReplayFormat* OwnFormat(const Replay& replay)
{
    // The null test comes first because the reading is chosen by the file's format.
    if (replay.file == nullptr || !ReadingOf(replay.file->format.range).ownLayout)
        return nullptr;
    return &replay.file->format;
}

// "1.28" from 28, "1.32" from 10032, "2.00" from 10100; empty for a patch field
// that holds no patch number.
static std::string PatchText(uint32_t patch)
{
    // Stays empty for 100 to 9999 and above 19999. In the upper range the hundreds past 10000
    // count from major version 1: 10103 gives 103 / 100 + 1 = 2 and 10103 % 100 = 3, so "2.03".
    char text[32] = "";
    if (patch <= 99)
        snprintf(text, sizeof text, "1.%02u", patch);
    else if (patch >= 10000 && patch <= 19999)
        snprintf(text, sizeof text, "%u.%02u", (patch - 10000) / 100 + 1, patch % 100);
    return text;
}

std::string VersionText(const ReplayFormat& format)
{
    // Each separator depends on whether anything stands before it: with no product, patch 500 and
    // build 7 the text starts "build 7 (". The raw patch number at the end still shows a value
    // that PatchText leaves out.
    std::string text = format.product;
    std::string patch = PatchText(format.patch);
    if (!patch.empty())
        text += (text.empty() ? "" : " ") + patch;
    text += (text.empty() ? "build " : ", build ") + std::to_string(format.build);
    text += " (header " + std::to_string(format.headerVersion) + ", patch " + std::to_string(format.patch) + ")";
    return text;
}

const Damage* DamageOf(const Replay& replay)
{
    return replay.file != nullptr && replay.file->damage.kind != DamageKind::None ? &replay.file->damage : nullptr;
}

const char* NameOfPlayer(const Replay& replay, uint32_t id)
{
    const PlayerRecord* record = FindPlayer(&replay, id);
    return record != nullptr && record->name != nullptr ? record->name : "";
}

const PlayerStory* StoryOf(const GameStory& story, uint32_t id)
{
    // The first player with the id wins.
    for (const PlayerStory& player : story.players)
        if (player.playerId == id)
            return &player;
    return nullptr;
}

const PlayerStory* StoryOf(const Replay& replay, uint32_t id)
{
    return StoryOf(replay.story, id);
}

const char* ChannelWords(ChatChannel channel)
{
    // All leaves the switch for the final return, which also answers a value outside the
    // enumeration.
    switch (channel) {
    case ChatChannel::Allies: return "Allies";
    case ChatChannel::Observers: return "Observers";
    case ChatChannel::Private: return "Private";
    case ChatChannel::All: break;
    }
    return "All";
}

// The code must not be null, as both branches build a string from it.
std::string ObjectText(const char* code, const std::string& name)
{
    return name.empty() ? std::string(code) : name + " (" + code + ")";
}
