#include "Views.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Colours.h"
#include "Glance.h"
#include "Readings.h"
#include "Replay.h"
#include "TextRules.h"
#include "actions/ActionTable.h"
#include "base/Text.h"
#include "names/BlockActions.h"
#include "names/EntryTexts.h"
#include "story/TellStory.h"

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

std::string ReplayTitle(const Replay& replay, const char* path)
{
    return Title(replay, path);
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

// The main window's figures: its heading says they count the recorded entries,
// not the APM that every other view shows.
static void ShowPlayers(Output& out, const Replay& replay)
{
    const char* headings[] = {"Player", "Race", "Actions", "Rec/min"};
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

// Cuts the shown text behind `from` in line to at most columns, between whole
// characters (AppendShown wrote valid UTF-8); a character wider than the room
// left goes whole.
static void CutToColumns(std::string& line, size_t from, size_t columns)
{
    size_t used = 0;
    for (size_t at = from; at < line.size();) {
        unsigned char lead = static_cast<unsigned char>(line[at]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t i = 1; i < length && at + i < line.size(); ++i)
            code = code << 6 | (static_cast<unsigned char>(line[at + i]) & 0x3F);
        size_t width = static_cast<size_t>(DisplayWidth(code));
        if (used + width > columns) {
            line.resize(at);
            return;
        }
        used += width;
        at += length;
    }
}

static void ShowActions(Output& out, const Replay& replay, size_t columns)
{
    const char* headings[] = {"Time", "Player", "Action", "Parameters"};
    const int count = replay.actions.count;
    char time[kGameTimeTextSize];
    EntryText cell;
    size_t width[3];
    for (int c = 0; c < 3; ++c)
        width[c] = strlen(headings[c]);
    ForEachPlayer(replay, [&](const PlayerRecord& player) { width[1] = std::max(width[1], ShownWidth(player.name)); });
    // Each entry is told once: its Action and Parameters texts wait here, each
    // behind its NUL-ended Action, for the rows that follow the widths.
    std::string told;
    std::vector<size_t> at(static_cast<size_t>(count > 0 ? count : 0));
    EntryText name, parameters;
    BlockParts parts;
    // The time text only grows with the time: the largest one sets the width.
    uint32_t latest = 0;
    for (int row = 0; row < count; ++row) {
        const ActionEntry& entry = replay.actions.entries[row];
        latest = std::max(latest, entry.timeMs);
        PartTexts texts = {&name, &parameters, nullptr, nullptr};
        EntryTextsAndParts(&entry, &texts, nullptr, nullptr, &parts);
        width[2] = std::max(width[2], ShownWidth(texts.name));
        at[row] = told.size();
        told.append(texts.name).append(1, '\0').append(texts.parameters).append(1, '\0');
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
        const char* action = told.c_str() + at[row];
        const size_t start = line.size();
        for (int c = 0; c < 2; ++c)
            Pad(line, width[c] + 2, AppendShown(line, ActionCellFullText(&replay, row, c, &cell)));
        Pad(line, width[2] + 2, AppendShown(line, action));
        AppendShown(line, action + strlen(action) + 1);
        if (columns > 0)
            CutToColumns(line, start, columns);
        // No trailing blanks when the parameters are empty.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        line += '\n';
        out.Flow();
    }
}

// ---- the story's sections ----

static std::string GameTime(uint32_t ms)
{
    char text[kGameTimeTextSize];
    FormatGameTime(ms, text);
    return text;
}

static const char* NameOf(const Replay& replay, uint32_t id)
{
    const PlayerRecord* record = FindPlayer(&replay, id);
    return record != nullptr && record->name != nullptr ? record->name : "";
}

// "Peon (opeo)", or the code alone when nothing names it.
static std::string ObjectText(const char* code, const std::string& name)
{
    return name.empty() ? std::string(code) : name + " (" + code + ")";
}

static std::string ChannelText(const ChatMessage& message)
{
    switch (message.channel) {
    case ChatChannel::Allies: return "[Allies]";
    case ChatChannel::Observers: return "[Observers]";
    case ChatChannel::Private: return "[Private, slot " + std::to_string(message.to + 1) + "]";
    default: return "[All]";
    }
}

// A private message by the person it goes to, where his slot is known.
static std::string ChatChannelShown(const Replay& replay, const ChatMessage& message)
{
    const char* to = message.channel == ChatChannel::Private ? ChatRecipient(replay, message.to) : nullptr;
    return to != nullptr ? std::string("[Private, to ") + to + "]" : ChannelText(message);
}

static void ShowChat(std::string& text, const Replay& replay)
{
    const std::vector<ChatMessage>& chat = replay.story.chat;
    if (chat.empty())
        return;
    size_t width[3] = {0, 0, 0};
    for (const ChatMessage& message : chat) {
        width[0] = std::max(width[0], GameTime(message.timeMs).size());
        width[1] = std::max(width[1], ShownWidth(NameOf(replay, message.playerId)));
        width[2] = std::max(width[2], ShownWidth(ChatChannelShown(replay, message).c_str()));
    }
    text += "\nChat\n";
    for (const ChatMessage& message : chat) {
        std::string time = GameTime(message.timeMs);
        text += time;
        Pad(text, width[0] + 2, time.size());
        Pad(text, width[1] + 2, AppendShown(text, NameOf(replay, message.playerId)));
        Pad(text, width[2] + 2, AppendShown(text, ChatChannelShown(replay, message).c_str()));
        AppendShown(text, message.text.c_str());
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        text += '\n';
    }
}

// The players by team, each with his colour, race, result, when he left and his
// APM; the observers on a line of their own; then the winner.
static void ShowResults(std::string& text, const Replay& replay)
{
    const GameStory& story = replay.story;
    bool told = false;
    for (const PlayerStory& player : story.players)
        told = told || player.left || player.result != GameResult::Unknown || player.counted > 0;
    if (!told)
        return;
    const PlayerGroups groups = GroupPlayers(replay);
    const int kColumns = 9;
    const char* headings[kColumns] = {"Team", "Player", "Colour", "Race", "Result", "Left", "Leave", "Counted", "APM"};
    std::vector<std::vector<std::string>> rows;
    for (const TeamOfPlayers& team : groups.teams) {
        for (const PlayerRecord* record : team.players) {
            const PlayerStory* player = StoryOfPlayer(replay, record->id);
            if (player == nullptr)
                continue;
            // How he left, beside the result: the leave record's own words may say
            // the opposite of what the rules tell.
            rows.push_back({std::to_string(team.team + 1), record->name != nullptr ? record->name : "",
                            PlayerColourName(record->colour), RaceText(record), GameResultName(player->result),
                            player->left ? GameTime(player->leftMs) : "-", LeaveHowName(player->leave),
                            std::to_string(player->counted), std::to_string(player->apmPresent)});
        }
    }
    size_t width[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        width[c] = strlen(headings[c]);
        for (const auto& row : rows)
            width[c] = std::max(width[c], c == 1 ? ShownWidth(row[1].c_str()) : row[c].size());
    }
    // The two counts stand right-aligned, the other columns left-aligned.
    const int kFirstNumber = 7;
    text += "\nResults\n";
    for (int c = 0; c < kColumns; ++c) {
        if (c >= kFirstNumber)
            Pad(text, width[c], strlen(headings[c]));
        text += headings[c];
        if (c < kFirstNumber)
            Pad(text, width[c] + 2, strlen(headings[c]));
        else if (c + 1 < kColumns)
            text += "  ";
    }
    text += '\n';
    for (const auto& row : rows) {
        for (int c = 0; c < kColumns; ++c) {
            if (c >= kFirstNumber)
                Pad(text, width[c], row[c].size());
            size_t used = c == 1 ? AppendShown(text, row[c].c_str()) : (text += row[c], row[c].size());
            if (c < kFirstNumber)
                Pad(text, width[c] + 2, used);
            else if (c + 1 < kColumns)
                text += "  ";
        }
        text += '\n';
    }
    if (!groups.observers.empty()) {
        text += "Observers: ";
        for (size_t i = 0; i < groups.observers.size(); ++i) {
            if (i > 0)
                text += ", ";
            AppendShown(text, groups.observers[i]->name != nullptr ? groups.observers[i]->name : "");
        }
        text += '\n';
    }
    if (story.winner.known)
        text += "Winner: team " + std::to_string(story.winner.team + 1) + " (" + story.winner.rule + ")\n";
    else if (story.winner.rule[0] != '\0')
        text += std::string("Winner: not told (") + story.winner.rule + ")\n";
    else
        text += "Winner: not told\n";
}

static void ShowBuildOrders(std::string& text, const Replay& replay)
{
    bool any = false;
    for (const PlayerStory& player : replay.story.players)
        any = any || !player.buildOrder.empty();
    if (!any)
        return;
    text += "\nBuild orders\n";
    for (const PlayerStory& player : replay.story.players) {
        if (player.buildOrder.empty())
            continue;
        AppendShown(text, NameOf(replay, player.playerId));
        text += '\n';
        for (const ObjectStep& step : player.buildOrder) {
            text += "  " + GameTime(step.timeMs) + "  ";
            text += step.verb;
            Pad(text, 10, strlen(step.verb));
            AppendShown(text, ObjectText(step.object, step.objectName).c_str());
            if (step.level > 0)
                text += ", level " + std::to_string(step.level);
            if (step.orders > 1)
                text += "  x" + std::to_string(step.orders);
            text += '\n';
        }
    }
}

static void ShowHeroes(std::string& text, const Replay& replay)
{
    bool any = false;
    for (const PlayerStory& player : replay.story.players)
        any = any || !player.heroes.empty();
    if (!any)
        return;
    text += "\nHeroes\n";
    for (const PlayerStory& player : replay.story.players) {
        if (player.heroes.empty())
            continue;
        AppendShown(text, NameOf(replay, player.playerId));
        text += '\n';
        for (const HeroStory& hero : player.heroes) {
            text += "  " + GameTime(hero.timeMs) + "  ";
            AppendShown(text, ObjectText(hero.object, hero.objectName).c_str());
            text += "  (" + std::to_string(hero.skillPoints) + " skill point" + (hero.skillPoints == 1 ? ")" : "s)");
            text += '\n';
            size_t retrained = 0;
            for (const ObjectStep& skill : hero.skills) {
                // A retraining stands before the learns that follow it.
                for (; retrained < hero.retrainings.size() && hero.retrainings[retrained] <= skill.timeMs; ++retrained)
                    text += "    " + GameTime(hero.retrainings[retrained]) + "  retrained\n";
                text += "    " + GameTime(skill.timeMs) + "  level " + std::to_string(skill.level) + "  ";
                AppendShown(text, ObjectText(skill.object, skill.objectName).c_str());
                text += '\n';
            }
            for (; retrained < hero.retrainings.size(); ++retrained)
                text += "    " + GameTime(hero.retrainings[retrained]) + "  retrained\n";
        }
    }
}

// The damage a lenient load read past; null when there is none.
static const Damage* DamageOf(const Replay& replay)
{
    return replay.file != nullptr && replay.file->damage.kind != DamageKind::None ? &replay.file->damage : nullptr;
}

static std::string DamageWarning(const Damage& damage)
{
    char text[96];
    DamageText(damage, text, sizeof text);
    if (damage.kind == DamageKind::NoSignature)
        return std::string(text) + "; read in the classic reading";
    return std::string("damaged: ") + text + "; shown as far as it reads";
}

// The lines of which game it was, behind the version.
static void ShowGameFacts(std::string& text, const Replay& replay)
{
    const GameFacts& facts = replay.facts;
    if (!facts.teamShape.empty()) {
        text += "\nGame:     " + facts.teamShape;
        if (facts.vsComputer)
            text += " against computers";
        text += ", " + facts.matchup;
    }
    text += "\nPlatform: ";
    text += facts.platform;
    if (replay.hasRandomSeed)
        text += "\nSeed:     " + std::to_string(replay.randomSeed);
    if (!facts.mapSha1.empty() || !facts.mapChecksum.empty()) {
        text += "\nMap hash: ";
        if (!facts.mapSha1.empty())
            text += "SHA-1 " + facts.mapSha1 + (facts.mapChecksum.empty() ? "" : ", ");
        if (!facts.mapChecksum.empty())
            text += "checksum " + facts.mapChecksum;
    }
    text += "\nGame id:  " + facts.gameId;
}

// Each player's slot, the start spot the lobby gave him, counted from 1.
static void ShowStartSpots(std::string& text, const Replay& replay)
{
    std::vector<const PlayerRecord*> players;
    ForEachPlayer(replay, [&](const PlayerRecord& player) {
        if (player.hasSlot)
            players.push_back(&player);
    });
    if (players.empty())
        return;
    std::sort(players.begin(), players.end(), [](const PlayerRecord* a, const PlayerRecord* b) {
        return a->slot != b->slot ? a->slot < b->slot : a->id < b->id;
    });
    size_t width[2] = {strlen("Spot"), strlen("Player")};
    for (const PlayerRecord* player : players) {
        width[0] = std::max(width[0], std::to_string(player->slot + 1).size());
        width[1] = std::max(width[1], ShownWidth(player->name));
    }
    text += "\nStart spots\nSpot";
    Pad(text, width[0] + 2, strlen("Spot"));
    text += "Player";
    Pad(text, width[1] + 2, strlen("Player"));
    text += "Team\n";
    for (const PlayerRecord* player : players) {
        std::string spot = std::to_string(player->slot + 1);
        text += spot;
        Pad(text, width[0] + 2, spot.size());
        Pad(text, width[1] + 2, AppendShown(text, player->name));
        text += strcmp(RaceText(player), "Observer") == 0 ? "-" : std::to_string(player->team + 1);
        text += '\n';
    }
}

void ShowHuman(Output& out, const Replay& replay, const char* path, const ViewOptions& options)
{
    std::string& text = out.Buffer();
    // Who won and who played whom first, so that the top of the page answers it.
    AppendShown(text, ResultLine(replay).c_str());
    text += '\n';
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
    if (const Damage* damage = DamageOf(replay)) {
        text += "\nWarning:  ";
        text += DamageWarning(*damage);
    }
    ShowGameFacts(text, replay);
    text += "\n\n";
    ShowPlayers(out, replay);
    if (options.withActions) {
        ShowStartSpots(text, replay);
        ShowResults(text, replay);
        ShowBuildOrders(text, replay);
        ShowHeroes(text, replay);
        ShowChat(text, replay);
        out.Put('\n');
        ShowActions(out, replay, options.columns);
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
    EntryText cell, name, parameters;
    BlockParts parts;
    for (int row = 0; row < replay.actions.count; ++row) {
        PartTexts texts = {&name, &parameters, nullptr, nullptr};
        EntryTextsAndParts(&replay.actions.entries[row], &texts, nullptr, nullptr, &parts);
        text += "action";
        for (int c = 0; c < 2; ++c) {
            text += '\t';
            AppendTsvField(text, ActionCellFullText(&replay, row, c, &cell));
        }
        text += '\t';
        AppendTsvField(text, texts.name);
        text += '\t';
        AppendTsvField(text, texts.parameters);
        text += '\n';
        out.Flow();
    }
}

// ---- JSON ----

// Uppercase hexadecimal without leading zeros, as "%X" writes it.
static void AppendUpperHex(InlineText& out, uint32_t value)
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
    InlineText text;
    bool any = false;
};

// One object per action of a command block, with the fields that apply.
static void JsonPart(const ActionPart& part, void* context)
{
    JsonParts& parts = *static_cast<JsonParts*>(context);
    InlineText& text = parts.text;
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
static void AppendGameTime(InlineText& out, uint32_t timeMs)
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

static const PlayerStory* StoryOf(const Replay& replay, uint32_t id)
{
    for (const PlayerStory& player : replay.story.players)
        if (player.playerId == id)
            return &player;
    return nullptr;
}

static const char* PlayerName(const Replay& replay, uint32_t id)
{
    const PlayerRecord* record = FindPlayer(&replay, id);
    return record != nullptr && record->name != nullptr ? record->name : "";
}

template <typename Item, typename Write>
static void JsonArray(std::string& text, const char* key, const std::vector<Item>& items, Write write)
{
    JsonKey(text, key);
    text += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ',';
        write(items[i]);
    }
    text += ']';
}

static void JsonBool(std::string& text, const char* key, bool value)
{
    JsonKey(text, key);
    text += value ? "true" : "false";
}

static void JsonChat(std::string& text, const Replay& replay, const char* key, const std::vector<ChatMessage>& chat)
{
    JsonArray(text, key, chat, [&](const ChatMessage& message) {
        text += '{';
        JsonNumber(text, "timeMs", message.timeMs);
        text += ',';
        JsonNumber(text, "playerId", message.playerId);
        text += ',';
        JsonText(text, "player", PlayerName(replay, message.playerId));
        text += ',';
        JsonText(text, "channel", ChatChannelName(message.channel));
        if (message.channel == ChatChannel::Private) {
            text += ',';
            JsonNumber(text, "to", message.to);
        }
        text += ',';
        JsonText(text, "text", message.text.c_str());
        text += '}';
    });
}

static void JsonStep(std::string& text, const ObjectStep& step, bool withVerb, bool withLevel)
{
    text += '{';
    JsonNumber(text, "timeMs", step.timeMs);
    if (withVerb) {
        text += ',';
        JsonText(text, "verb", step.verb);
    }
    text += ',';
    JsonText(text, "object", step.object);
    text += ',';
    JsonText(text, "objectName", step.objectName.c_str());
    if (withLevel) {
        text += ',';
        JsonNumber(text, "level", step.level);
    }
    text += '}';
}

// A build-order step: its verb, its orders and, for a levelled upgrade, its level.
static void JsonBuildStep(std::string& text, const ObjectStep& step)
{
    JsonStep(text, step, true, step.level > 0);
    text.pop_back();
    text += ',';
    JsonNumber(text, "orders", step.orders);
    text += '}';
}

// A JSON number as it stands, or null for what is none (a real's inf or nan).
static bool IsJsonNumber(const std::string& value)
{
    size_t i = 0;
    if (i < value.size() && value[i] == '-')
        ++i;
    size_t digits = i;
    while (i < value.size() && isdigit(static_cast<unsigned char>(value[i])))
        ++i;
    if (i == digits)
        return false;
    if (i < value.size() && value[i] == '.') {
        size_t fraction = ++i;
        while (i < value.size() && isdigit(static_cast<unsigned char>(value[i])))
            ++i;
        if (i == fraction)
            return false;
    }
    if (i < value.size() && (value[i] == 'e' || value[i] == 'E')) {
        ++i;
        if (i < value.size() && (value[i] == '+' || value[i] == '-'))
            ++i;
        size_t exponent = i;
        while (i < value.size() && isdigit(static_cast<unsigned char>(value[i])))
            ++i;
        if (i == exponent)
            return false;
    }
    return i == value.size();
}

// A member whose name is the map's own text (a W3MMD variable): the name
// escaped like any text.
static void JsonDataKey(std::string& text, const std::string& name)
{
    AppendJsonString(text, name.c_str());
    text += ':';
}

static void JsonMmd(std::string& text, const MmdStory& mmd)
{
    text += ",\"mmd\":{\"variables\":{";
    bool first = true;
    for (const auto& variable : mmd.variables) {
        text += first ? "" : ",";
        first = false;
        JsonDataKey(text, variable.first);
        AppendJsonString(text, variable.second.c_str());
    }
    text += "},\"values\":{";
    first = true;
    for (const auto& player : mmd.values) {
        text += first ? "" : ",";
        first = false;
        JsonKey(text, std::to_string(player.first).c_str());
        text += '{';
        bool firstValue = true;
        for (const auto& value : player.second) {
            text += firstValue ? "" : ",";
            firstValue = false;
            auto type = mmd.variables.find(value.first);
            bool number = type != mmd.variables.end() && (type->second == "int" || type->second == "real");
            JsonDataKey(text, value.first);
            if (number && IsJsonNumber(value.second))
                text += value.second;
            else
                AppendJsonString(text, value.second.c_str());
        }
        text += '}';
    }
    text += "},";
    JsonArray(text, "events", mmd.events, [&](const MmdEvent& event) {
        text += '{';
        JsonNumber(text, "timeMs", event.timeMs);
        text += ',';
        JsonText(text, "name", event.name.c_str());
        text += ',';
        JsonArray(text, "args", event.args, [&](const std::string& arg) { AppendJsonString(text, arg.c_str()); });
        text += '}';
    });
    text += ",\"flags\":{";
    first = true;
    for (const auto& flag : mmd.flags) {
        text += first ? "" : ",";
        first = false;
        JsonText(text, std::to_string(flag.first).c_str(), flag.second.c_str());
    }
    text += "}}";
}

static void JsonGameStory(std::string& text, const Replay& replay)
{
    const GameStory& story = replay.story;
    text += ',';
    JsonChat(text, replay, "chat", story.chat);
    text += ',';
    JsonChat(text, replay, "lobbyChat", story.lobbyChat);
    text += ',';
    JsonKey(text, "winner");
    if (story.winner.known) {
        text += '{';
        JsonNumber(text, "team", story.winner.team);
        text += ',';
        JsonText(text, "rule", story.winner.rule);
        text += '}';
    } else if (story.winner.rule[0] != '\0') {
        text += "{\"team\":null,";
        JsonText(text, "rule", story.winner.rule);
        text += '}';
    } else {
        text += "null";
    }
    const GameSettings& settings = story.settings;
    text += ",\"settings\":{";
    JsonText(text, "speed", settings.speed.c_str());
    text += ',';
    JsonText(text, "visibility", settings.visibility.c_str());
    text += ',';
    JsonText(text, "observers", settings.observers.c_str());
    text += ',';
    JsonBool(text, "teamsTogether", settings.teamsTogether);
    text += ',';
    JsonBool(text, "lockTeams", settings.lockTeams);
    text += ',';
    JsonBool(text, "sharedControl", settings.sharedControl);
    text += ',';
    JsonBool(text, "randomRaces", settings.randomRaces);
    text += ',';
    JsonBool(text, "randomHero", settings.randomHero);
    text += ',';
    JsonText(text, "host", settings.host.c_str());
    text += ',';
    JsonText(text, "saver", settings.saver.c_str());
    text += '}';
    JsonMmd(text, story.mmd);
}

// A text member, null when the text is empty (not told).
static void JsonTextOrNull(std::string& text, const char* key, const std::string& value)
{
    if (value.empty()) {
        JsonKey(text, key);
        text += "null";
    } else {
        JsonText(text, key, value.c_str());
    }
}

static void JsonGameFacts(std::string& text, const Replay& replay)
{
    const GameFacts& facts = replay.facts;
    text += ',';
    JsonTextOrNull(text, "teamShape", facts.teamShape);
    text += ',';
    JsonBool(text, "vsComputer", facts.vsComputer);
    text += ',';
    JsonTextOrNull(text, "matchup", facts.matchup);
    text += ',';
    JsonText(text, "platform", facts.platform);
    text += ",\"randomSeed\":";
    text += replay.hasRandomSeed ? std::to_string(replay.randomSeed) : "null";
    text += ',';
    JsonTextOrNull(text, "mapSha1", facts.mapSha1);
    text += ',';
    JsonTextOrNull(text, "mapChecksum", facts.mapChecksum);
    text += ',';
    JsonText(text, "gameId", facts.gameId.c_str());
}

static void JsonPlayerStory(std::string& text, const PlayerStory& player)
{
    text += ',';
    JsonKey(text, "leftMs");
    text += player.left ? std::to_string(player.leftMs) : "null";
    text += ',';
    if (player.left) {
        JsonText(text, "leaveReason", player.leaveReason.c_str());
    } else {
        JsonKey(text, "leaveReason");
        text += "null";
    }
    text += ",\"leave\":{";
    JsonText(text, "how", LeaveHowName(player.leave));
    text += ',';
    JsonKey(text, "timeMs");
    text += player.left ? std::to_string(player.leftMs) : "null";
    text += "},";
    if (player.observer) {
        JsonKey(text, "result");
        text += "null";
    } else {
        JsonText(text, "result", GameResultName(player.result));
    }
    text += ',';
    JsonNumber(text, "counted", player.counted);
    text += ',';
    JsonNumber(text, "apmPresent", player.apmPresent);
    text += ',';
    JsonArray(text, "apmTimeline", player.apmTimeline, [&](uint32_t count) { text += std::to_string(count); });
    const ActionBreakdown& b = player.breakdown;
    text += ",\"breakdown\":{";
    JsonNumber(text, "rightClick", b.rightClick);
    text += ',';
    JsonNumber(text, "select", b.select);
    text += ',';
    JsonNumber(text, "hotkeyAssign", b.hotkeyAssign);
    text += ',';
    JsonNumber(text, "hotkeySelect", b.hotkeySelect);
    text += ',';
    JsonNumber(text, "ability", b.ability);
    text += ',';
    JsonNumber(text, "build", b.build);
    text += ',';
    JsonNumber(text, "train", b.train);
    text += ',';
    JsonNumber(text, "research", b.research);
    text += ',';
    JsonNumber(text, "item", b.item);
    text += ',';
    JsonNumber(text, "other", b.other);
    text += "},";
    JsonArray(text, "buildOrder", player.buildOrder, [&](const ObjectStep& step) { JsonBuildStep(text, step); });
    text += ',';
    JsonArray(text, "heroes", player.heroes, [&](const HeroStory& hero) {
        text += '{';
        JsonText(text, "object", hero.object);
        text += ',';
        JsonText(text, "objectName", hero.objectName.c_str());
        text += ',';
        JsonNumber(text, "timeMs", hero.timeMs);
        text += ',';
        JsonArray(text, "skills", hero.skills, [&](const ObjectStep& step) { JsonStep(text, step, false, true); });
        text += ',';
        JsonArray(text, "retrainings", hero.retrainings, [&](uint32_t timeMs) {
            text += '{';
            JsonNumber(text, "timeMs", timeMs);
            text += '}';
        });
        text += ',';
        JsonNumber(text, "skillPoints", hero.skillPoints);
        text += '}';
    });
    text += ',';
    JsonArray(text, "items", player.items, [&](const ObjectStep& step) { JsonStep(text, step, false, false); });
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
    JsonGameFacts(text, replay);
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
    if (const Damage* damage = DamageOf(replay)) {
        text += ",\"damage\":{";
        JsonKey(text, "block");
        text += damage->block != 0 ? std::to_string(damage->block) : "null";
        text += ',';
        JsonText(text, "reason", DamageReason(damage->kind));
        char words[96];
        DamageText(*damage, words, sizeof words);
        text += ',';
        JsonText(text, "text", words);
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
        text += ",\"startSpot\":";
        text += player.hasSlot ? std::to_string(player.slot) : "null";
        text += ',';
        JsonNumber(text, "actions", player.actionCount);
        text += ',';
        JsonNumber(text, "apm", player.apm);
        if (const PlayerStory* story = StoryOf(replay, player.id))
            JsonPlayerStory(text, *story);
        text += '}';
    });
    text += ']';
    JsonGameStory(text, replay);
    if (options.withActions) {
        text += ",\"actions\":[";
        EntryText name, parameters;
        JsonParts parts;
        BlockParts decoded;
        InlineText entryText;
        std::string& whole = text;
        for (int row = 0; row < replay.actions.count; ++row) {
            InlineText& text = entryText;
            text.clear();
            const ActionEntry& entry = replay.actions.entries[row];
            const bool withParts = ownLayout && entry.blockType == 0x1F;
            PartTexts texts = {&name, &parameters, nullptr, nullptr};
            parts.text.clear();
            parts.any = false;
            EntryTextsAndParts(&entry, &texts, withParts ? JsonPart : nullptr, &parts, &decoded);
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
