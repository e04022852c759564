#include "Views.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Readings.h"
#include "Replay.h"
#include "TextRules.h"
#include "base/Text.h"
#include "names/BlockActions.h"
#include "names/EntryTexts.h"

const char* CliFileName(const char* path)
{
    return FileNamePart(path, "/\\");
}

static std::string Title(const Replay& replay, const char* path)
{
    const char* name = CliFileName(path);
    const char* type = GameTypeName(&replay);
    // Sized for the whole name, so that nothing is cut.
    std::string title(strlen(name) + strlen(type) + sizeof kTitleFormat, '\0');
    int length = snprintf(&title[0], title.size(), kTitleFormat, name, type);
    title.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return title;
}

static const char* MapName(const Replay& replay)
{
    return replay.mapName != nullptr ? replay.mapName : "";
}

static std::string Duration(const Replay& replay)
{
    char text[kGameTimeTextSize];
    FormatGameTime(replay.durationMs, text);
    return text;
}

// The version facts of a file read in the layout of its own version; the classic
// reading shows what it always showed.
static const ReplayFormat* OwnFormat(const Replay& replay)
{
    if (replay.file == nullptr || !ReadingOf(replay.file->format.range).ownLayout)
        return nullptr;
    return &replay.file->format;
}

// "1.28" from 28, "1.32" from 10032, "2.00" from 10100; empty for a patch field
// that holds no patch number.
static std::string PatchText(uint32_t patch)
{
    char text[32] = "";
    if (patch <= 99)
        snprintf(text, sizeof text, "1.%02u", patch);
    else if (patch >= 10000 && patch <= 19999)
        snprintf(text, sizeof text, "%u.%02u", (patch - 10000) / 100 + 1, patch % 100);
    return text;
}

static std::string VersionText(const ReplayFormat& format)
{
    std::string text = format.product;
    std::string patch = PatchText(format.patch);
    if (!patch.empty())
        text += (text.empty() ? "" : " ") + patch;
    text += (text.empty() ? "build " : ", build ") + std::to_string(format.build);
    text += " (header " + std::to_string(format.headerVersion) + ", patch " + std::to_string(format.patch) + ")";
    return text;
}

template <typename Visit>
static void ForEachPlayer(const Replay& replay, Visit visit)
{
    for (int32_t i = 0; i < replay.playerCount; ++i)
        if (replay.players[i] != nullptr)
            visit(*replay.players[i]);
}

// ---- terminal ----

static void Pad(std::string& out, size_t width, size_t used)
{
    if (used < width)
        out.append(width - used, ' ');
}

static std::string Unsigned(uint32_t value)
{
    return std::to_string(value);
}

static void ShowPlayers(Output& out, const Replay& replay)
{
    const char* headings[] = {"Player", "Race", "Actions", "APM"};
    size_t width[4];
    for (int c = 0; c < 4; ++c)
        width[c] = strlen(headings[c]);
    ForEachPlayer(replay, [&](const PlayerRecord& player) {
        width[0] = std::max(width[0], ShownWidth(player.name));
        width[1] = std::max(width[1], strlen(RaceText(&player)));
        width[2] = std::max(width[2], Unsigned(player.actionCount).size());
        width[3] = std::max(width[3], Unsigned(player.apm).size());
    });

    std::string& line = out.Buffer();
    line += headings[0];
    Pad(line, width[0] + 2, strlen(headings[0]));
    line += headings[1];
    Pad(line, width[1] + 2, strlen(headings[1]));
    Pad(line, width[2], strlen(headings[2]));
    line += headings[2];
    Pad(line, width[3] + 2, strlen(headings[3]));
    line += headings[3];
    line += '\n';
    ForEachPlayer(replay, [&](const PlayerRecord& player) {
        Pad(line, width[0] + 2, AppendShown(line, player.name));
        const char* race = RaceText(&player);
        line += race;
        Pad(line, width[1] + 2, strlen(race));
        std::string actions = Unsigned(player.actionCount);
        Pad(line, width[2], actions.size());
        line += actions;
        std::string apm = Unsigned(player.apm);
        Pad(line, width[3] + 2, apm.size());
        line += apm;
        line += '\n';
    });
}

static void ShowActions(Output& out, const Replay& replay)
{
    const char* headings[] = {"Time", "Player", "Action", "Parameters"};
    const int count = replay.actions.count;
    char time[kGameTimeTextSize];
    EntryText cell;
    size_t width[3];
    for (int c = 0; c < 3; ++c)
        width[c] = strlen(headings[c]);
    ForEachPlayer(replay, [&](const PlayerRecord& player) { width[1] = std::max(width[1], ShownWidth(player.name)); });
    // The time text only grows with the time: the largest one sets the width.
    uint32_t latest = 0;
    for (int row = 0; row < count; ++row) {
        latest = std::max(latest, replay.actions.entries[row].timeMs);
        width[2] = std::max(width[2], ShownWidth(ActionCellFullText(&replay, row, 2, &cell)));
    }
    if (count > 0) {
        FormatGameTime(latest, time);
        width[0] = std::max(width[0], strlen(time));
    }

    std::string& line = out.Buffer();
    for (int c = 0; c < 3; ++c) {
        line += headings[c];
        Pad(line, width[c] + 2, strlen(headings[c]));
    }
    line += headings[3];
    line += '\n';
    for (int row = 0; row < count; ++row) {
        for (int c = 0; c < 3; ++c)
            Pad(line, width[c] + 2, AppendShown(line, ActionCellFullText(&replay, row, c, &cell)));
        AppendShown(line, ActionCellFullText(&replay, row, 3, &cell));
        // No trailing blanks when the parameters are empty.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        line += '\n';
        out.Flow();
    }
}

void ShowHuman(Output& out, const Replay& replay, const char* path, const ViewOptions& options)
{
    std::string& text = out.Buffer();
    AppendShown(text, Title(replay, path).c_str());
    text += "\nMap:";
    if (MapName(replay)[0] != '\0') {
        text += "      ";
        AppendShown(text, MapName(replay));
    }
    text += "\nDuration: ";
    text += Duration(replay);
    if (const ReplayFormat* format = OwnFormat(replay)) {
        text += "\nVersion:  ";
        text += VersionText(*format);
    }
    text += "\n\n";
    ShowPlayers(out, replay);
    if (options.withActions) {
        out.Put('\n');
        ShowActions(out, replay);
    }
    out.Flow();
}

// ---- tab-separated ----

static void TsvLine(std::string& out, const char* kind, std::initializer_list<const char*> fields)
{
    out += kind;
    for (const char* field : fields) {
        out += '\t';
        AppendTsvField(out, field);
    }
    out += '\n';
}

void ShowTsv(Output& out, const Replay& replay, const char* path, const ViewOptions& options)
{
    std::string& text = out.Buffer();
    TsvLine(text, "title", {Title(replay, path).c_str()});
    TsvLine(text, "map", {MapName(replay)});
    TsvLine(text, "duration", {Duration(replay).c_str()});
    ForEachPlayer(replay, [&](const PlayerRecord& player) {
        TsvLine(text, "player", {player.name, RaceText(&player), Unsigned(player.actionCount).c_str(), Unsigned(player.apm).c_str()});
    });
    if (!options.withActions)
        return;
    EntryText cell;
    for (int row = 0; row < replay.actions.count; ++row) {
        text += "action";
        for (int c = 0; c < 4; ++c) {
            text += '\t';
            AppendTsvField(text, ActionCellFullText(&replay, row, c, &cell));
        }
        text += '\n';
        out.Flow();
    }
}

// ---- JSON ----

// Uppercase hexadecimal without leading zeros, as "%X" writes it.
static void AppendUpperHex(TextOut& out, uint32_t value)
{
    char digits[8];
    char* end = digits + sizeof digits;
    char* at = end;
    do {
        *--at = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0);
    out.append(at, static_cast<size_t>(end - at));
}

// The parts array's members, gathered while the entry's texts are made.
struct JsonParts {
    TextOut text;
    bool any = false;
};

// One object per action of a command block, with the fields that apply.
static void JsonPart(const ActionPart& part, void* context)
{
    JsonParts& parts = *static_cast<JsonParts*>(context);
    TextOut& text = parts.text;
    if (parts.any)
        text += ',';
    parts.any = true;
    AppendLiteral(text, "{\"actionId\":");
    AppendDecimal(text, static_cast<uint32_t>(part.actionId));
    AppendLiteral(text, ",\"action\":");
    JsonTextValue(text, "action", part.action);
    if (part.hasOrder) {
        AppendLiteral(text, ",\"orderId\":");
        AppendDecimal(text, part.orderId);
        if (part.order != nullptr) {
            AppendLiteral(text, ",\"order\":");
            JsonTextValue(text, "order", part.order);
        }
    }
    if (part.hasObject) {
        char code[5];
        ObjectCodeText(part.object, code);
        AppendLiteral(text, ",\"object\":");
        JsonTextValue(text, "object", code);
        if (part.objectName != nullptr) {
            AppendLiteral(text, ",\"objectName\":");
            JsonTextValue(text, "objectName", part.objectName);
        }
    }
    if (part.hasPoint) {
        text += ",\"x\":";
        AppendDecimal(text, part.x);
        text += ",\"y\":";
        AppendDecimal(text, part.y);
    }
    if (part.hasTarget) {
        if (part.target == 0xFFFFFFFFu) {
            text += ",\"target\":null";
        } else {
            text += ",\"target\":\"";
            AppendUpperHex(text, part.target);
            text += '"';
        }
    }
    if (part.text[0] != '\0') {
        AppendLiteral(text, ",\"text\":");
        JsonTextValue(text, "text", part.text);
    }
    if (part.rawLength > 0) {
        static const char kDigits[] = "0123456789abcdef";
        text += ",\"raw\":\"";
        for (int32_t i = 0; i < part.rawLength; ++i) {
            text += kDigits[part.raw[i] >> 4];
            text += kDigits[part.raw[i] & 15];
        }
        text += '"';
    }
    text += '}';
}

// FormatGameTime's text, without printf: it is written for every entry.
static void AppendGameTime(TextOut& out, uint32_t timeMs)
{
    uint32_t s = timeMs / 1000;
    uint32_t hours = s / 3600;
    uint32_t minutes = s % 3600 / 60;
    uint32_t seconds = s % 60;
    if (hours < 10)
        out += '0';
    AppendDecimal(out, hours);
    char rest[6] = {':', static_cast<char>('0' + minutes / 10), static_cast<char>('0' + minutes % 10),
                    ':', static_cast<char>('0' + seconds / 10), static_cast<char>('0' + seconds % 10)};
    out.append(rest, sizeof rest);
}

void ShowJson(Output& out, const Replay& replay, const char* path, const ViewOptions& options)
{
    const bool ownLayout = replay.file != nullptr && ReadingOf(replay.file->format.range).ownLayout;
    std::string& text = out.Buffer();
    text += '{';
    JsonText(text, "file", path);
    text += ',';
    JsonText(text, "title", Title(replay, path).c_str());
    text += ',';
    JsonText(text, "map", MapName(replay));
    text += ',';
    JsonText(text, "mapPath", replay.mapPath != nullptr ? replay.mapPath : "");
    text += ',';
    JsonNumber(text, "gameType", replay.gameType);
    text += ',';
    JsonText(text, "gameTypeName", GameTypeName(&replay));
    text += ',';
    JsonNumber(text, "version", static_cast<uint32_t>(replay.version));
    text += ',';
    JsonNumber(text, "durationMs", replay.durationMs);
    text += ',';
    JsonText(text, "duration", Duration(replay).c_str());
    if (const ReplayFormat* format = OwnFormat(replay)) {
        text += ",\"format\":{";
        JsonText(text, "reading", FormatRangeName(format->range));
        text += ',';
        JsonNumber(text, "headerVersion", format->headerVersion);
        text += ',';
        JsonText(text, "product", format->product);
        text += ',';
        JsonNumber(text, "patch", format->patch);
        text += ',';
        JsonNumber(text, "build", format->build);
        text += ',';
        JsonNumber(text, "blockHeaderSize", format->blockHeaderSize);
        text += ',';
        JsonKey(text, "renumbered");
        text += format->actions == ActionSet::Renumbered ? "true" : "false";
        text += ',';
        JsonKey(text, "customMap");
        text += replay.actions.PlaysCustomMap() ? "true" : "false";
        text += '}';
    }
    text += ",\"players\":[";
    bool first = true;
    ForEachPlayer(replay, [&](const PlayerRecord& player) {
        text += first ? "{" : ",{";
        first = false;
        JsonNumber(text, "id", player.id);
        text += ',';
        JsonText(text, "name", player.name);
        text += ',';
        JsonText(text, "race", RaceText(&player));
        text += ',';
        JsonNumber(text, "raceFlags", player.race);
        if (const char* played = PlayedRaceText(&player)) {
            text += ',';
            JsonText(text, "playedRace", played);
        }
        text += ',';
        JsonNumber(text, "team", player.team);
        text += ',';
        JsonNumber(text, "colour", player.colour);
        text += ',';
        JsonNumber(text, "actions", player.actionCount);
        text += ',';
        JsonNumber(text, "apm", player.apm);
        text += '}';
    });
    text += ']';
    if (options.withActions) {
        text += ",\"actions\":[";
        EntryText name, parameters;
        JsonParts parts;
        TextOut entryText;
        std::string& whole = text;
        for (int row = 0; row < replay.actions.count; ++row) {
            TextOut& text = entryText;
            text.clear();
            const ActionEntry& entry = replay.actions.entries[row];
            const bool withParts = ownLayout && entry.blockType == 0x1F;
            PartTexts texts = {&name, &parameters, nullptr, nullptr};
            parts.text.clear();
            parts.any = false;
            EntryTextsAndParts(&entry, &texts, withParts ? JsonPart : nullptr, &parts);
            // The time is digits and colons: it needs no escaping.
            if (row != 0)
                text += ',';
            AppendLiteral(text, "{\"time\":\"");
            AppendGameTime(text, entry.timeMs);
            AppendLiteral(text, "\",\"timeMs\":");
            AppendDecimal(text, entry.timeMs);
            AppendLiteral(text, ",\"playerId\":");
            AppendDecimal(text, static_cast<uint32_t>(entry.playerId));
            AppendLiteral(text, ",\"player\":");
            const PlayerRecord* player = FindPlayer(&replay, entry.playerId);
            JsonTextValue(text, "player", player != nullptr && player->name != nullptr ? player->name : "");
            AppendLiteral(text, ",\"blockType\":");
            AppendDecimal(text, static_cast<uint32_t>(entry.blockType));
            AppendLiteral(text, ",\"actionId\":");
            AppendDecimal(text, static_cast<uint32_t>(entry.actionId));
            AppendLiteral(text, ",\"action\":");
            JsonTextValue(text, "action", texts.name);
            AppendLiteral(text, ",\"parameters\":");
            JsonTextValue(text, "parameters", texts.parameters);
            if (withParts) {
                AppendLiteral(text, ",\"parts\":[");
                text.append(parts.text.data(), parts.text.size());
                text += ']';
            }
            text += '}';
            whole.append(text.data(), text.size());
            out.Flow();
        }
        text += ']';
    }
    text += "}\n";
    out.Flow();
}
