/*
 * Turns a loaded replay, which it only reads, into two JSON strings for the report page. The
 * entries go out as columns: one pass over them fills six parallel vectors and a table of distinct
 * texts, and the table and columns are written once that pass is done. The game data is the
 * ordinary JSON document with its closing brace taken off, one more member appended and the brace
 * put back.
 */
#include "PageData.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Colours.h"
#include "Glance.h"
#include "Replay.h"
#include "TextRules.h"
#include "Document.h"
#include "Escapes.h"
#include "actions/ActionTable.h"
#include "base/Text.h"
#include "names/EntryTexts.h"

namespace {

// Strings once each, rows as their indices.
class StringTable {
public:
    // Gives a text its position in strings_, adding it on first sight, so "A", "B", "A" yield 0,
    // 1, 0. The text must not be null, since the lookup builds a std::string from it.
    uint32_t Index(const char* text)
    {
        auto found = index_.find(text);
        if (found != index_.end())
            return found->second;
        // Taken before the append, when the size is still the new string's position.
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

// Writes a leading comma, so a member must already stand before it; the key goes out unescaped.
// Key "t" with 0 and 250 gives ,"t":[0,250], and no values give an empty array.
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

}  // namespace

std::string PageActionRows(const Replay& replay)
{
    const int count = replay.actions.count;
    StringTable strings;
    std::vector<uint32_t> time, id, player, action, parameters, command;
    time.reserve(count);
    id.reserve(count);
    player.reserve(count);
    action.reserve(count);
    parameters.reserve(count);
    // Shared by all rows: the string table copies each text before the next row uses these again.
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
        // A row past the end of this vector counts as no command.
        const std::vector<bool>& commands = replay.story.commandEntries;
        // A leave stands among the commands: who left when.
        bool counted = static_cast<size_t>(row) < commands.size() && commands[static_cast<size_t>(row)];
        command.push_back(counted || entry.blockType == 0x17 ? 1 : 0);
    }
    std::string json = "{";
    JsonNumber(json, "n", static_cast<uint32_t>(count));
    json += ",\"s\":[";
    // Written in index order, so position k here is the string that Index numbered k.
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
    AppendNumbers(json, "c", command);
    json += '}';
    return json;
}

std::string PageGameJson(const Replay& replay, const char* path)
{
    KeptText game;
    ViewOptions summary;
    summary.withActions = false;
    WriteJsonDocument(game, replay, path, summary);
    std::string json = std::move(game.Buffer());
    // The closing brace must be the last character for the test below; a text that ends otherwise
    // is returned without the page member.
    while (!json.empty() && json.back() == '\n')
        json.pop_back();
    // What the page shows beside the document: the result line, the observers
    // (by id) and the players' colours.
    if (!json.empty() && json.back() == '}') {
        json.pop_back();
        json += ",\"page\":{";
        JsonText(json, "resultLine", ResultLine(replay).c_str());
        json += ",\"observers\":[";
        PlayerGroups groups = GroupPlayers(replay);
        for (size_t i = 0; i < groups.observers.size(); ++i)
            json += (i > 0 ? "," : "") + std::to_string(groups.observers[i]->id);
        json += "],\"colours\":[";
        for (uint32_t c = 0; c < kPlayerColourCount; ++c) {
            // Room for "#rrggbb" and its terminator.
            char hex[8];
            PlayerColourHex(c, hex);
            json += (c > 0 ? ",\"" : "\"") + std::string(hex) + "\"";
        }
        // Closes the colours, the page object and the document, whose own brace was removed above.
        json += "]}}";
    }
    return json;
}
