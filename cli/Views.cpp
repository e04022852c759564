/*
 * Lays a loaded replay out as text, either as an aligned page for a person or as TAB-separated
 * records for scripts. Both entry points append to the buffer of the Output they are given, and
 * what they leave there goes out at a Flow point or a later flush. The page is built by section
 * helpers called in the order they appear on it; the tables among them go over their rows twice,
 * first to measure the columns and then to write. Long action lists call Flow after each finished
 * row, so output can leave in pieces, while the other sections gather whole in the buffer.
 */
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
#include "base/Unicode.h"
#include "names/BlockActions.h"
#include "names/EntryTexts.h"
#include "story/TellStory.h"
#include "Texts.h"

// ---- terminal ----

static void Pad(std::string& out, size_t width, size_t used)
{
    // The test also guards the subtraction: both sizes are unsigned, so a text wider than its
    // column would otherwise ask for a huge run of blanks. Such a text gets no blank behind it.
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
    // A first pass over the players widens each column from its heading to its widest cell. Names
    // are measured in terminal columns, the other cells in bytes.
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
    // The two number columns are right-aligned, so their blanks go in before the text: with a
    // width of 7, the count 1234 gets 3 blanks in front.
    Pad(line, width[2], strlen(headings[2]));
    line += headings[2];
    // The gap of 2 between the last two columns is part of this padding, so no line ends in
    // blanks.
    Pad(line, width[3] + 2, strlen(headings[3]));
    line += headings[3];
    line += '\n';
    ForEachPlayer(replay, [&](const PlayerRecord& player) {
        // AppendShown runs first, as an argument of Pad, and returns the columns it filled; the
        // name is thus already in the line when Pad adds its blanks.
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
        uint32_t code;
        size_t length =
            DecodeCharacter(reinterpret_cast<const unsigned char*>(line.data()) + at, line.size() - at, &code);
        size_t width = static_cast<size_t>(DisplayWidth(code));
        // With 80 columns and 79 used, a character 2 wide would make 81, so the line is cut in
        // front of it and ends at 79. A character of width 0 still fits when the line is exactly
        // full.
        if (used + width > columns) {
            line.resize(at);
            return;
        }
        used += width;
        at += length;
    }
}

// Writes the action table. The first loop works out the texts and widths, the second writes the
// rows; the Parameters column comes last and needs no width. A columns value of 0 means that rows
// are not cut.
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
    // A negative count is taken as 0 here, since the cast would turn it into an enormous size; the
    // loops below then do not run either.
    std::vector<size_t> at(static_cast<size_t>(count > 0 ? count : 0));
    EntryText name, parameters;
    BlockParts parts;
    // The time text only grows with the time: the largest one sets the width.
    uint32_t latest = 0;
    for (int row = 0; row < count; ++row) {
        const ActionEntry& entry = replay.actions.entries[row];
        latest = std::max(latest, entry.timeMs);
        // The texts point into name and parameters, which the next entry reuses, so they are
        // copied into told before the loop goes on.
        PartTexts texts = {&name, &parameters, nullptr, nullptr};
        EntryTextsAndParts(&entry, &texts, nullptr, nullptr, &parts);
        width[2] = std::max(width[2], ShownWidth(texts.name));
        // An offset is kept, not a pointer, because told may move as it grows. A first entry with
        // "Move" and "x" takes 4+1+1+1 = 7 bytes, so the second starts at 7.
        at[row] = told.size();
        told.append(texts.name).append(1, '\0').append(texts.parameters).append(1, '\0');
    }
    // Without entries the time buffer is never filled, so it must not be measured; the heading
    // alone then sets the width.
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
        // told no longer changes from here on, so pointers into it hold for the whole row.
        const char* action = told.c_str() + at[row];
        // Taken anew for each row, because the Flow at the end of the row before may have emptied
        // the buffer.
        const size_t start = line.size();
        // Both columns are made in the same cell, so the first one's text has to be in the line
        // before the second is asked for.
        for (int c = 0; c < 2; ++c)
            Pad(line, width[c] + 2, AppendShown(line, ActionCellFullText(&replay, row, c, &cell)));
        Pad(line, width[2] + 2, AppendShown(line, action));
        // Steps over the action and its NUL to the parameters stored behind it.
        AppendShown(line, action + strlen(action) + 1);
        if (columns > 0)
            CutToColumns(line, start, columns);
        // No trailing blanks when the parameters are empty.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        line += '\n';
        // Called only between whole rows: cutting and trimming work on the end of the buffer, so a
        // row must not go out half done.
        out.Flow();
    }
}

// ---- the story's sections ----

static std::string ChannelText(const ChatMessage& message)
{
    // Slots count from 0 in the message and from 1 on the page: a private message to slot 0 reads
    // "[Private words, slot 1]" with whatever ChannelWords gives in front.
    std::string text = std::string("[") + ChannelWords(message.channel);
    if (message.channel == ChatChannel::Private)
        text += ", slot " + std::to_string(message.to + 1);
    return text + "]";
}

// A private message by the person it goes to, where his slot is known.
static std::string ChatChannelShown(const Replay& replay, const ChatMessage& message)
{
    // A null recipient, or a message that is not private, falls back to the channel's own text.
    const char* to = message.channel == ChatChannel::Private ? ChatRecipient(replay, message.to) : nullptr;
    return to != nullptr ? std::string("[Private, to ") + to + "]" : ChannelText(message);
}

// Writes nothing, not even the heading, when there was no chat. The message text is the last
// column and goes unmeasured.
static void ShowChat(std::string& text, const Replay& replay)
{
    const std::vector<ChatMessage>& chat = replay.story.chat;
    if (chat.empty())
        return;
    size_t width[3] = {0, 0, 0};
    for (const ChatMessage& message : chat) {
        width[0] = std::max(width[0], GameTime(message.timeMs).size());
        width[1] = std::max(width[1], ShownWidth(NameOfPlayer(replay, message.playerId)));
        width[2] = std::max(width[2], ShownWidth(ChatChannelShown(replay, message).c_str()));
    }
    text += "\nChat\n";
    for (const ChatMessage& message : chat) {
        std::string time = GameTime(message.timeMs);
        text += time;
        Pad(text, width[0] + 2, time.size());
        Pad(text, width[1] + 2, AppendShown(text, NameOfPlayer(replay, message.playerId)));
        Pad(text, width[2] + 2, AppendShown(text, ChatChannelShown(replay, message).c_str()));
        AppendShown(text, message.text.c_str());
        // Trims the padding left by an empty message, and blanks a message itself ends with. The
        // newline of the line before stops the loop.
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
    // The table is worth showing once a single player has left, has a known result or has counted
    // actions; otherwise the whole section, winner line included, is dropped.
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
            // A player in a team but without a story has no result to show and gets no row.
            const PlayerStory* player = StoryOf(replay, record->id);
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
        // Column 1 is the name, the one cell measured and written as shown text; the others count
        // a byte as a column.
        for (const auto& row : rows)
            width[c] = std::max(width[c], c == 1 ? ShownWidth(row[1].c_str()) : row[c].size());
    }
    // The two counts stand right-aligned, the other columns left-aligned.
    const int kFirstNumber = 7;
    text += "\nResults\n";
    for (int c = 0; c < kColumns; ++c) {
        // Columns 7 and 8 are padded in front and separated by two plain blanks; the last one gets
        // nothing behind it, so the line has no trailing blanks.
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
            // Both branches append the cell and yield its width; the comma makes the plain cell go
            // in before its size is taken.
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
    // Three cases: a known winner with the rule that found him, an unknown one with the rule's
    // text as the reason, and an unknown one with no text. Teams count from 0 inside, so team 0 is
    // shown as team 1.
    if (story.winner.known)
        text += "Winner: team " + std::to_string(story.winner.team + 1) + " (" + story.winner.rule + ")\n";
    else if (story.winner.rule[0] != '\0')
        text += std::string("Winner: not told (") + story.winner.rule + ")\n";
    else
        text += "Winner: not told\n";
}

static void ShowBuildOrders(std::string& text, const Replay& replay)
{
    // Looks for one build order first, so that the heading never stands over nothing; players
    // without one are skipped below.
    bool any = false;
    for (const PlayerStory& player : replay.story.players)
        any = any || !player.buildOrder.empty();
    if (!any)
        return;
    text += "\nBuild orders\n";
    for (const PlayerStory& player : replay.story.players) {
        if (player.buildOrder.empty())
            continue;
        AppendShown(text, NameOfPlayer(replay, player.playerId));
        text += '\n';
        for (const ObjectStep& step : player.buildOrder) {
            text += "  " + GameTime(step.timeMs) + "  ";
            text += step.verb;
            // The verb fills a field of 10: one of 5 letters gets 5 blanks, one of 10 or more runs
            // straight into the object's name.
            Pad(text, 10, strlen(step.verb));
            AppendShown(text, ObjectText(step.object, step.objectName).c_str());
            if (step.level > 0)
                text += ", level " + std::to_string(step.level);
            // A count is shown only for repeated orders: 3 orders add "  x3", a single one adds
            // nothing. Likewise a level of 0 is left out above.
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
        AppendShown(text, NameOfPlayer(replay, player.playerId));
        text += '\n';
        for (const HeroStory& hero : player.heroes) {
            text += "  " + GameTime(hero.timeMs) + "  ";
            AppendShown(text, ObjectText(hero.object, hero.objectName).c_str());
            // The closing bracket belongs to the plural choice: 1 gives "(1 skill point)", while 0
            // and 2 give "(0 skill points)" and "(2 skill points)".
            text += "  (" + std::to_string(hero.skillPoints) + " skill point" + (hero.skillPoints == 1 ? ")" : "s)");
            text += '\n';
            // The first callback writes a learned skill, the second a retraining, which has only a
            // time. Both append to the same text, so the lines stand in the order ForEachHeroStep
            // calls them.
            ForEachHeroStep(
                hero,
                [&](const ObjectStep& skill) {
                    text += "    " + GameTime(skill.timeMs) + "  level " + std::to_string(skill.level) + "  ";
                    AppendShown(text, ObjectText(skill.object, skill.objectName).c_str());
                    text += '\n';
                },
                [&](uint32_t timeMs) { text += "    " + GameTime(timeMs) + "  retrained\n"; });
        }
    }
}

static std::string DamageWarning(const Damage& damage)
{
    char text[96];
    DamageText(damage, text, sizeof text);
    // A missing signature is worded apart from other damage: it names the reading used instead of
    // calling the replay damaged.
    if (damage.kind == DamageKind::NoSignature)
        return std::string(text) + "; read in the classic reading";
    return std::string("damaged: ") + text + "; shown as far as it reads";
}

// The lines of which game it was, behind the version.
static void ShowGameFacts(std::string& text, const Replay& replay)
{
    // Each fact begins with its own newline and leaves its line open, so an absent fact leaves no
    // gap. The caller has to end the last line.
    const GameFacts& facts = replay.facts;
    if (!facts.teamShape.empty()) {
        text += "\nGame:     " + facts.teamShape;
        if (facts.vsComputer)
            text += " against computers";
        text += ", " + facts.matchup;
    }
    text += "\nPlatform: ";
    text += facts.platform;
    // The flag decides, not the value, so a seed of 0 is still shown.
    if (replay.hasRandomSeed)
        text += "\nSeed:     " + std::to_string(replay.randomSeed);
    if (!facts.mapSha1.empty() || !facts.mapChecksum.empty()) {
        text += "\nMap hash: ";
        // The comma goes in only when a checksum follows, so either hash can stand alone.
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
    // Equal slots are ordered by id, because std::sort may leave equal elements in any order. Only
    // the pointers are sorted; the records stay where they are.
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
        // An observer gets a dash in place of a team number. This last column is not padded.
        text += ObservesGame(player) ? "-" : std::to_string(player->team + 1);
        text += '\n';
    }
}

void ShowHuman(Output& out, const Replay& replay, const char* path, const ViewOptions& options)
{
    // The same buffer that ShowPlayers and ShowActions reach through out, so mixing text and out
    // below keeps the order of the page.
    std::string& text = out.Buffer();
    // Who won and who played whom first, so that the top of the page answers it.
    AppendShown(text, ResultLine(replay).c_str());
    text += '\n';
    AppendShown(text, ReplayTitle(replay, path).c_str());
    text += "\nMap:";
    // The blanks behind the label are added only with a name, so a replay without a map name gets
    // a bare "Map:".
    if (MapName(replay)[0] != '\0') {
        text += "      ";
        AppendShown(text, MapName(replay));
    }
    text += "\nDuration: ";
    text += GameTime(replay.durationMs);
    if (const ReplayFormat* format = OwnFormat(replay)) {
        text += "\nVersion:  ";
        text += VersionText(*format);
    }
    if (const Damage* damage = DamageOf(replay)) {
        text += "\nWarning:  ";
        text += DamageWarning(*damage);
    }
    ShowGameFacts(text, replay);
    // The first newline ends the line the facts left open, the second makes a blank line before
    // the players table.
    text += "\n\n";
    ShowPlayers(out, replay);
    if (options.withActions) {
        ShowStartSpots(text, replay);
        ShowResults(text, replay);
        ShowBuildOrders(text, replay);
        ShowHeroes(text, replay);
        ShowChat(text, replay);
        // The sections above begin with a blank line of their own; ShowActions does not, so it is
        // added here.
        out.Put('\n');
        ShowActions(out, replay, options.columns);
    }
    out.Flow();
}

// ---- tab-separated ----

static void TsvLine(std::string& out, const char* kind, std::initializer_list<const char*> fields)
{
    // The TAB goes in front of each field, so an empty field still holds its place and later
    // fields keep their positions.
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
    // The temporary strings behind these c_str() calls live until the end of the statement, which
    // is long enough because TsvLine copies the fields into the buffer.
    TsvLine(text, "title", {ReplayTitle(replay, path).c_str()});
    TsvLine(text, "map", {MapName(replay)});
    TsvLine(text, "duration", {GameTime(replay.durationMs).c_str()});
    ForEachPlayer(replay, [&](const PlayerRecord& player) {
        TsvLine(text, "player", {player.name, RaceText(&player), Unsigned(player.actionCount).c_str(), Unsigned(player.apm).c_str()});
    });
    // Without actions the records end here and stay in the buffer until the output is flushed or
    // closed.
    if (!options.withActions)
        return;
    EntryText cell, name, parameters;
    BlockParts parts;
    for (int row = 0; row < replay.actions.count; ++row) {
        PartTexts texts = {&name, &parameters, nullptr, nullptr};
        EntryTextsAndParts(&replay.actions.entries[row], &texts, nullptr, nullptr, &parts);
        text += "action";
        // The first two fields share cell, so each is appended before the next is made. TsvLine,
        // which takes its fields together, would see the second text twice if both pointed into
        // cell.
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
