#include "Html.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "Replay.h"
#include "TextRules.h"
#include "Views.h"
#include "actions/ActionTable.h"
#include "base/Text.h"
#include "base/Unicode.h"
#include "names/EntryTexts.h"

namespace {

#include "kPageCss.inc"
#include "kPageScript.inc"

// Nothing is fetched: the page's own style and script run, nothing from outside.
const char kHead[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<meta name=\"generator\" content=\"vesmark-cli\">\n";

// Strings once each, rows as their indices.
class StringTable {
public:
    uint32_t Index(const char* text)
    {
        auto found = index_.find(text);
        if (found != index_.end())
            return found->second;
        uint32_t index = static_cast<uint32_t>(strings_.size());
        strings_.emplace_back(text);
        index_.emplace(strings_.back(), index);
        return index;
    }
    const std::vector<std::string>& Strings() const { return strings_; }

private:
    std::vector<std::string> strings_;
    std::unordered_map<std::string, uint32_t> index_;
};

void AppendNumbers(std::string& out, const char* key, const std::vector<uint32_t>& values)
{
    out += ",\"";
    out += key;
    out += "\":[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(values[i]);
    }
    out += ']';
}

// {"n": rows, "s": [strings], "t": [timeMs], "i": [playerId], "p", "a", "q": [the
// Player, Action and Parameters cells as indices into s]}.
std::string ActionRows(const Replay& replay)
{
    const int count = replay.actions.count;
    StringTable strings;
    std::vector<uint32_t> time, id, player, action, parameters;
    time.reserve(count);
    id.reserve(count);
    player.reserve(count);
    action.reserve(count);
    parameters.reserve(count);
    EntryText cell, name, told;
    BlockParts parts;
    for (int row = 0; row < count; ++row) {
        const ActionEntry& entry = replay.actions.entries[row];
        time.push_back(entry.timeMs);
        id.push_back(entry.playerId);
        player.push_back(strings.Index(ActionCellFullText(&replay, row, 1, &cell)));
        PartTexts texts = {&name, &told, nullptr, nullptr};
        EntryTextsAndParts(&entry, &texts, nullptr, nullptr, &parts);  // the entry told once
        action.push_back(strings.Index(texts.name));
        parameters.push_back(strings.Index(texts.parameters));
    }
    std::string json = "{";
    JsonNumber(json, "n", static_cast<uint32_t>(count));
    json += ",\"s\":[";
    for (size_t i = 0; i < strings.Strings().size(); ++i) {
        if (i > 0)
            json += ',';
        AppendJsonString(json, strings.Strings()[i].c_str());
    }
    json += ']';
    AppendNumbers(json, "t", time);
    AppendNumbers(json, "i", id);
    AppendNumbers(json, "p", player);
    AppendNumbers(json, "a", action);
    AppendNumbers(json, "q", parameters);
    json += '}';
    return json;
}

}  // namespace

void AppendScriptJson(std::string& out, const std::string& json)
{
    static const char kHex[] = "0123456789abcdef";
    auto escape = [&out](uint32_t unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(unit >> shift) & 15];
    };
    out.reserve(out.size() + json.size());
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(json.data());
    for (size_t i = 0; i < json.size();) {
        unsigned char c = bytes[i];
        if (c == '<' || c == '>' || c == '&') {
            escape(c);
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // Text beyond ASCII as escapes too: the page's data stays ASCII, which
            // the browser parses several times faster than wider text.
            uint32_t point = 0;
            i += DecodeCharacter(bytes + i, json.size() - i, &point);
            if (point >= 0x10000) {
                point -= 0x10000;
                escape(0xD800 + (point >> 10));
                escape(0xDC00 + (point & 0x3FF));
            } else {
                escape(point);
            }
        }
    }
}

void AppendHtmlText(std::string& out, const std::string& text)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = bytes[i];
        if (c >= 0x80) {
            // As a character reference, so the page is ASCII throughout.
            uint32_t point = 0;
            i += DecodeCharacter(bytes + i, text.size() - i, &point);
            char reference[16];
            snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(point));
            out += reference;
            continue;
        }
        ++i;
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += static_cast<char>(c);
        }
    }
}

void ShowHtml(Output& out, const Replay& replay, const char* path)
{
    // The game's data is the --json document without its actions.
    Output game(false);
    ViewOptions summary;
    summary.withActions = false;
    ShowJson(game, replay, path, summary);
    std::string& gameJson = game.Buffer();
    while (!gameJson.empty() && gameJson.back() == '\n')
        gameJson.pop_back();

    std::string& text = out.Buffer();
    text += kHead;
    // The script sets the same title from the data; this one is there before it runs.
    text += "<title>";
    std::string title = ReplayTitle(replay, path);
    AppendHtmlText(text, TextToUtf8(title.data(), title.size()));
    text += " &#x2013; Vesmark</title>\n<style>\n";
    text += kPageCss;
    text += "</style>\n</head>\n<body>\n"
            "<noscript><p>This page draws the replay with its script; allow scripts to see it.</p></noscript>\n"
            "<script type=\"application/json\" id=\"game\">";
    AppendScriptJson(text, gameJson);
    text += "</script>\n<script type=\"application/json\" id=\"actions\">";
    out.Flow();
    AppendScriptJson(text, ActionRows(replay));
    out.Flow();
    text += "</script>\n<script>\n";
    text += kPageScript;
    text += "</script>\n</body>\n</html>\n";
    out.Flow();
}
