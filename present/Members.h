// The document's members: one list per record (game, format, damage, player, his
// story, chat message, settings, W3MMD, entry, part), in the order the document
// has them. Every front that builds the document walks these lists with its own
// writer: the JSON text (Document.cpp), Python's objects (python/_core.cpp). A
// member added here is seen by all of them; docs/vesmark.schema.json describes it
// (a test checks the two agree).
//
// A writer W has, for a member named by a string literal (a writer may keep
// per-name state by its address):
//   Text(name, bytes)              the game's text; beside it "<name>Bytes", the
//                                  bytes in hexadecimal, when they are not UTF-8
//   TextOrNull(name, bytes)        null for a null pointer
//   Number(name, uint32_t), Integer(name, int32_t), NumberOrNull(name, has, n)
//   Bool(name, b), Null(name), Clock(name, ms) ("00:01:23")
//   Object(name, members()), Array(name, items, members(item)) (objects),
//   Numbers(name, vector<uint32_t>), Strings(name, vector<string>) (plain texts)
//   Entries(name, count, members(row)): the actions, made one by one
//   Parts(name, parts): a command block's parts gathered by W::PartSink
// and, for the members whose names are the map's data (std::string names):
//   DataText(name, text, withBytes), DataNumber(name, digits), DataObject(name, members()).
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "Readings.h"
#include "Replay.h"
#include "TextRules.h"
#include "Texts.h"
#include "base/Text.h"
#include "names/BlockActions.h"
#include "names/EntryTexts.h"
#include "story/TellStory.h"

namespace members {

// A JSON number as it stands; a W3MMD value of a number type that is none (a
// real's inf or nan) is a text.
inline bool IsJsonNumber(const std::string& value)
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

// Uppercase hexadecimal without leading zeros, as "%X" writes it.
inline const char* UpperHex(uint32_t value, char (&text)[9])
{
    char* at = text + 8;
    *at = '\0';
    do {
        *--at = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0);
    return at;
}

// What one entry's members are made with, kept from entry to entry.
struct EntryWork {
    EntryText name, parameters;
    BlockParts decoded;
    std::string raw;
};

// One action of a command block, with the fields that apply.
template <typename W>
void Part(W& w, const ActionPart& part, std::string& raw)
{
    w.Number("actionId", part.actionId);
    w.Text("action", part.action);
    if (part.hasOrder) {
        w.Number("orderId", part.orderId);
        if (part.order != nullptr)
            w.Text("order", part.order);
    }
    if (part.hasObject) {
        char code[5];
        ObjectCodeText(part.object, code);
        w.Text("object", code);
        if (part.objectName != nullptr)
            w.Text("objectName", part.objectName);
    }
    if (part.hasPoint) {
        w.Integer("x", part.x);
        w.Integer("y", part.y);
    }
    if (part.hasTarget) {
        char target[9];
        w.TextOrNull("target", part.target == 0xFFFFFFFFu ? nullptr : UpperHex(part.target, target));
    }
    if (part.text[0] != '\0')
        w.Text("text", part.text);
    if (part.rawLength > 0) {
        static const char kDigits[] = "0123456789abcdef";
        raw.clear();
        for (int32_t i = 0; i < part.rawLength; ++i) {
            raw += kDigits[part.raw[i] >> 4];
            raw += kDigits[part.raw[i] & 15];
        }
        w.Text("raw", raw.c_str());
    }
}

// One entry of the action list: its four cells' facts, and the parts of a
// command block where the file is read in its own version's layout.
template <typename W>
void Entry(W& w, const Replay& replay, const ActionEntry& entry, bool ownLayout, EntryWork& work)
{
    const bool withParts = ownLayout && entry.blockType == 0x1F;
    typename W::PartList parts(w, work.raw);
    PartTexts texts = {&work.name, &work.parameters, nullptr, nullptr};
    // The entry is told once: its two texts and its parts.
    EntryTextsAndParts(&entry, &texts, withParts ? W::PartList::Sink : nullptr, &parts, &work.decoded);
    w.Clock("time", entry.timeMs);
    w.Number("timeMs", entry.timeMs);
    w.Number("playerId", entry.playerId);
    w.Text("player", NameOfPlayer(replay, entry.playerId));
    w.Number("blockType", entry.blockType);
    w.Number("actionId", entry.actionId);
    w.Text("action", texts.name);
    w.Text("parameters", texts.parameters);
    if (withParts)
        w.Parts("parts", parts);
}

template <typename W>
void Step(W& w, const ObjectStep& step, bool withVerb, bool withLevel)
{
    w.Number("timeMs", step.timeMs);
    if (withVerb)
        w.Text("verb", step.verb);
    w.Text("object", step.object);
    w.Text("objectName", step.objectName.c_str());
    if (withLevel)
        w.Number("level", step.level);
}

template <typename W>
void PlayerStoryMembers(W& w, const PlayerStory& player)
{
    w.NumberOrNull("leftMs", player.left, player.leftMs);
    w.TextOrNull("leaveReason", player.left ? player.leaveReason.c_str() : nullptr);
    w.Object("leave", [&] {
        w.Text("how", LeaveHowName(player.leave));
        w.NumberOrNull("timeMs", player.left, player.leftMs);
    });
    w.TextOrNull("result", player.observer ? nullptr : GameResultName(player.result));
    w.Number("counted", player.counted);
    w.Number("apmPresent", player.apmPresent);
    w.Numbers("apmTimeline", player.apmTimeline);
    const ActionBreakdown& b = player.breakdown;
    w.Object("breakdown", [&] {
        w.Number("rightClick", b.rightClick);
        w.Number("select", b.select);
        w.Number("hotkeyAssign", b.hotkeyAssign);
        w.Number("hotkeySelect", b.hotkeySelect);
        w.Number("ability", b.ability);
        w.Number("build", b.build);
        w.Number("train", b.train);
        w.Number("research", b.research);
        w.Number("item", b.item);
        w.Number("other", b.other);
    });
    // A build-order step: its verb, its orders and, for a levelled upgrade, its level.
    w.Array("buildOrder", player.buildOrder, [&](const ObjectStep& step) {
        Step(w, step, true, step.level > 0);
        w.Number("orders", step.orders);
    });
    w.Array("heroes", player.heroes, [&](const HeroStory& hero) {
        w.Text("object", hero.object);
        w.Text("objectName", hero.objectName.c_str());
        w.Number("timeMs", hero.timeMs);
        w.Array("skills", hero.skills, [&](const ObjectStep& step) { Step(w, step, false, true); });
        w.Array("retrainings", hero.retrainings, [&](uint32_t timeMs) { w.Number("timeMs", timeMs); });
        w.Number("skillPoints", hero.skillPoints);
    });
    w.Array("items", player.items, [&](const ObjectStep& step) { Step(w, step, false, false); });
}

template <typename W>
void Player(W& w, const Replay& replay, const PlayerRecord& player)
{
    w.Number("id", player.id);
    w.Text("name", player.name);
    w.Text("race", RaceText(&player));
    w.Number("raceFlags", player.race);
    if (const char* played = PlayedRaceText(&player))
        w.Text("playedRace", played);
    w.Number("team", player.team);
    w.Number("colour", player.colour);
    w.NumberOrNull("startSpot", player.hasSlot, player.slot);
    w.Number("actions", player.actionCount);
    w.Number("apm", player.apm);
    if (const PlayerStory* story = StoryOf(replay, player.id))
        PlayerStoryMembers(w, *story);
}

template <typename W>
void Chat(W& w, const Replay& replay, const ChatMessage& message)
{
    w.Number("timeMs", message.timeMs);
    w.Number("playerId", message.playerId);
    w.Text("player", NameOfPlayer(replay, message.playerId));
    w.Text("channel", ChatChannelName(message.channel));
    if (message.channel == ChatChannel::Private)
        w.Number("to", message.to);
    w.Text("text", message.text.c_str());
}

// W3MMD: the map's own names and values, as the map sent them.
template <typename W>
void Mmd(W& w, const MmdStory& mmd)
{
    w.Object("variables", [&] {
        for (const auto& variable : mmd.variables)
            w.DataText(variable.first, variable.second.c_str(), false);
    });
    w.Object("values", [&] {
        for (const auto& player : mmd.values) {
            w.DataObject(std::to_string(player.first), [&] {
                for (const auto& value : player.second) {
                    auto type = mmd.variables.find(value.first);
                    bool number = type != mmd.variables.end() && (type->second == "int" || type->second == "real");
                    if (number && IsJsonNumber(value.second))
                        w.DataNumber(value.first, value.second);
                    else
                        w.DataText(value.first, value.second.c_str(), false);
                }
            });
        }
    });
    w.Array("events", mmd.events, [&](const MmdEvent& event) {
        w.Number("timeMs", event.timeMs);
        w.Text("name", event.name.c_str());
        w.Strings("args", event.args);
    });
    w.Object("flags", [&] {
        for (const auto& flag : mmd.flags)
            w.DataText(std::to_string(flag.first), flag.second.c_str(), true);
    });
}

template <typename W>
void GameStoryMembers(W& w, const Replay& replay)
{
    const GameStory& story = replay.story;
    w.Array("chat", story.chat, [&](const ChatMessage& message) { Chat(w, replay, message); });
    w.Array("lobbyChat", story.lobbyChat, [&](const ChatMessage& message) { Chat(w, replay, message); });
    if (story.winner.known || story.winner.rule[0] != '\0') {
        w.Object("winner", [&] {
            w.NumberOrNull("team", story.winner.known, story.winner.team);
            w.Text("rule", story.winner.rule);
        });
    } else {
        w.Null("winner");
    }
    const GameSettings& settings = story.settings;
    w.Object("settings", [&] {
        w.Text("speed", settings.speed.c_str());
        w.Text("visibility", settings.visibility.c_str());
        w.Text("observers", settings.observers.c_str());
        w.Bool("teamsTogether", settings.teamsTogether);
        w.Bool("lockTeams", settings.lockTeams);
        w.Bool("sharedControl", settings.sharedControl);
        w.Bool("randomRaces", settings.randomRaces);
        w.Bool("randomHero", settings.randomHero);
        w.Text("host", settings.host.c_str());
        w.Text("saver", settings.saver.c_str());
    });
    w.Object("mmd", [&] { Mmd(w, story.mmd); });
}

// A text that is not told when empty.
inline const char* Told(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

template <typename W>
void GameFactsMembers(W& w, const Replay& replay)
{
    const GameFacts& facts = replay.facts;
    w.TextOrNull("teamShape", Told(facts.teamShape));
    w.Bool("vsComputer", facts.vsComputer);
    w.TextOrNull("matchup", Told(facts.matchup));
    w.Text("platform", facts.platform);
    w.NumberOrNull("randomSeed", replay.hasRandomSeed, replay.randomSeed);
    w.TextOrNull("mapSha1", Told(facts.mapSha1));
    w.TextOrNull("mapChecksum", Told(facts.mapChecksum));
    w.Text("gameId", facts.gameId.c_str());
}

// The game: the whole document, its actions where withActions.
template <typename W>
void Game(W& w, const Replay& replay, const char* path, bool withActions)
{
    w.Text("file", path);
    w.Text("title", ReplayTitle(replay, path).c_str());
    w.Text("map", MapName(replay));
    w.Text("mapPath", replay.mapPath != nullptr ? replay.mapPath : "");
    w.Number("gameType", replay.gameType);
    w.Text("gameTypeName", GameTypeName(&replay));
    w.Number("version", static_cast<uint32_t>(replay.version));
    w.Number("durationMs", replay.durationMs);
    w.Text("duration", GameTime(replay.durationMs).c_str());
    GameFactsMembers(w, replay);
    if (const ReplayFormat* format = OwnFormat(replay)) {
        w.Object("format", [&] {
            w.Text("reading", FormatRangeName(format->range));
            w.Number("headerVersion", format->headerVersion);
            w.Text("product", format->product);
            w.Number("patch", format->patch);
            w.Number("build", format->build);
            w.Number("blockHeaderSize", format->blockHeaderSize);
            w.Bool("renumbered", format->actions == ActionSet::Renumbered);
            w.Bool("customMap", replay.actions.PlaysCustomMap());
        });
    }
    if (const Damage* damage = DamageOf(replay)) {
        w.Object("damage", [&] {
            w.NumberOrNull("block", damage->block != 0, damage->block);
            w.Text("reason", DamageReason(damage->kind));
            char words[96];
            DamageText(*damage, words, sizeof words);
            w.Text("text", words);
        });
    }
    std::vector<const PlayerRecord*> players;
    ForEachPlayer(replay, [&](const PlayerRecord& player) { players.push_back(&player); });
    w.Array("players", players, [&](const PlayerRecord* player) { Player(w, replay, *player); });
    GameStoryMembers(w, replay);
    if (withActions) {
        const bool ownLayout = OwnFormat(replay) != nullptr;
        EntryWork work;
        w.Entries("actions", replay.actions.count, [&](int row) {
            Entry(w, replay, replay.actions.entries[row], ownLayout, work);
        });
    }
}

}  // namespace members
