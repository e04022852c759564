/*
 * Turns one JSON document into cells ready for database rows: one row for the file and a list of
 * rows for each table in kArchiveTables. The text is parsed once into a flat array of nodes, and
 * FileRow and TableRows then look members up by name and append one cell for each column, with
 * NULL for a missing member. Rows carry no separators, so a reader splits the cells by the table's
 * column count, and the order and number of cells appended must stay in step with that count. Text
 * is copied into the rows' own byte buffer, so the rows do not depend on the document afterwards.
 * A parser reuses its node array between calls and therefore serves one call at a time.
 */
#include "ArchiveRows.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <initializer_list>

#include "base/Unicode.h"

// Each number is the count of cells TableRows appends for one row of that table: players has the
// slot, six members, the race played and eight more, which makes 16. A column added there must be
// counted here, or every later cell of the table shifts. The order matters too, because callers
// ask for the first so many tables, and actions and action_parts come last.
const TableColumns kArchiveTables[] = {
    {"players", 16}, {"chat", 7}, {"build_orders", 6}, {"heroes", 5}, {"skills", 7}, {"apm_minutes", 3},
    {"actions", 7}, {"action_parts", 11},
};
const size_t kArchiveTableCount = sizeof kArchiveTables / sizeof kArchiveTables[0];

namespace {

// A --json document read once into a flat tree, so that its rows are taken
// with the values SQLite's JSON functions would give (json_extract): true and
// false as 1 and 0, a number with a fraction or exponent as REAL, else INTEGER,
// a string unescaped, an object or array as its text.
class Json {
public:
    enum Kind { Null, False, True, Integer, Real, String, Array, Object };
    // Nodes lie in document order, each before its members, and an object's member is a key node
    // followed by its value. In {"a":[1,2],"b":3} the object is node 0, "a" is 1, the array 2, its
    // elements 3 and 4, "b" is 5 and the last 3 is node 6. The array's after is 5, so a whole
    // subtree is skipped in one step.
    struct Node {
        Kind kind = Null;
        size_t begin = 0, end = 0;  // the value's text
        size_t after = 0;           // the node past its members
    };
    // Stands for a node that is not there. Member, First and Put accept it, so lookups can be
    // chained without a check at each step.
    static const size_t kNone = static_cast<size_t>(-1);
    static const size_t kKeptNodes = 4096;

    // False when text is no JSON value.
    bool Parse(const std::string& text)
    {
        // Only the address is kept: nodes are offsets into this string, so it must stay alive and
        // unchanged until Release.
        text_ = &text;
        nodes_.clear();
        at_ = 0;
        // White space may follow the value, but anything else after it fails the whole parse.
        bool ok = Value(0) && (Space(), at_ == text.size());
        if (!ok)
            nodes_.clear();
        return ok;
    }
    bool Empty() const { return nodes_.empty(); }
    // Done with the text: the nodes of a large document are freed.
    void Release()
    {
        // Nodes of a small document stay allocated for the next Parse, but they must not be read
        // any more, as their text is gone.
        text_ = nullptr;
        if (nodes_.capacity() > kKeptNodes)
            std::vector<Node>().swap(nodes_);
    }
    const Node& operator[](size_t node) const { return nodes_[node]; }

    // The member's value node of an object (kNone when none or no object).
    size_t Member(size_t object, const char* name) const
    {
        if (object == kNone || nodes_[object].kind != Object)
            return kNone;
        size_t length = strlen(name);
        // A key is a string and so always a single node, which puts its value at key + 1 and the
        // next key at that value's after. With a name given twice, the first one wins.
        for (size_t key = object + 1; key < nodes_[object].after; key = nodes_[key + 1].after) {
            const Node& k = nodes_[key];
            // The key is compared as written between its quotes, hence the 2 added to the length.
            // A key spelled with escapes does not match.
            if (k.end - k.begin == length + 2 && text_->compare(k.begin + 1, length, name) == 0)
                return key + 1;
        }
        return kNone;
    }
    size_t Path(size_t object, const char* first, const char* second) const { return Member(Member(object, first), second); }
    // The elements of an array: the first (kNone when none), then Next.
    size_t First(size_t array) const
    {
        // An array whose after is the very next node has no elements.
        if (array == kNone || nodes_[array].kind != Array || nodes_[array].after == array + 1)
            return kNone;
        return array + 1;
    }
    size_t Next(size_t array, size_t element) const
    {
        // Steps over everything nested in the element. Reaching the array's own after means that
        // this was the last one.
        size_t next = nodes_[element].after;
        return next < nodes_[array].after ? next : kNone;
    }

    // The node's value as a cell of rows (kNone: NULL).
    void Put(size_t node, Cells* rows) const
    {
        // Exactly one cell is added whatever the node is, which keeps the columns aligned when a
        // member is missing.
        rows->cells.emplace_back();
        Cell& cell = rows->cells.back();
        if (node == kNone)
            return;
        const Node& n = nodes_[node];
        switch (n.kind) {
        case Null:
            break;
        case False:
        case True:
            cell.type = Cell::Integer;
            cell.integer = n.kind == True;
            break;
        case Integer: {
            // strtoll reports a value out of range only through errno and does not clear it on
            // success, so an earlier error would otherwise turn a good integer into a REAL.
            // 9223372036854775807 stays an integer, and one more becomes a REAL.
            errno = 0;
            char* end = nullptr;
            long long value = strtoll(text_->c_str() + n.begin, &end, 10);
            if (errno == 0) {
                cell.type = Cell::Integer;
                cell.integer = value;
                break;
            }
            cell.type = Cell::Real;  // too large for an integer: a REAL, as SQLite reads it
            cell.real = strtod(text_->c_str() + n.begin, nullptr);
            break;
        }
        case Real:
            cell.type = Cell::Real;
            cell.real = strtod(text_->c_str() + n.begin, nullptr);
            break;
        case String:
            cell.type = Cell::Text;
            // For text, integer is the offset in rows->bytes and size the length. An offset
            // survives the buffer being reallocated as later cells append to it, where a pointer
            // would not.
            cell.integer = static_cast<int64_t>(rows->bytes.size());
            Unescape(n, &rows->bytes);
            cell.size = rows->bytes.size() - static_cast<size_t>(cell.integer);
            break;
        case Array:
        case Object:
            // The document is written without white space: its text is what
            // SQLite renders of it.
            cell.type = Cell::Text;
            cell.integer = static_cast<int64_t>(rows->bytes.size());
            cell.size = n.end - n.begin;
            rows->bytes.append(*text_, n.begin, cell.size);
            break;
        }
    }
    void PutInteger(int64_t value, Cells* rows) const
    {
        rows->cells.emplace_back();
        rows->cells.back().type = Cell::Integer;
        rows->cells.back().integer = value;
    }
    // A string's unescaped text; empty for another value.
    std::string Text(size_t node) const
    {
        std::string text;
        if (node != kNone && nodes_[node].kind == String)
            Unescape(nodes_[node], &text);
        return text;
    }

private:
    void Space()
    {
        const std::string& t = *text_;
        while (at_ < t.size() && (t[at_] == ' ' || t[at_] == '\t' || t[at_] == '\n' || t[at_] == '\r'))
            ++at_;
    }

    bool Value(int depth)
    {
        const std::string& t = *text_;
        Space();
        // The limit on depth bounds the recursion, so deeply nested input fails instead of
        // exhausting the stack.
        if (at_ >= t.size() || depth > 1000)
            return false;
        // The node is reached by index throughout, because parsing the members grows nodes_ and
        // would leave a reference dangling.
        size_t self = nodes_.size();
        nodes_.emplace_back();
        nodes_[self].begin = at_;
        char c = t[at_];
        Kind kind;
        if (c == '{' || c == '[') {
            kind = c == '{' ? Object : Array;
            char close = c == '{' ? '}' : ']';
            ++at_;
            Space();
            if (at_ < t.size() && t[at_] == close) {
                ++at_;
            } else {
                for (;;) {
                    if (kind == Object) {
                        Space();
                        // The quote is checked first because Value would accept any kind of value
                        // as a key, while Member relies on keys being strings.
                        if (at_ >= t.size() || t[at_] != '"' || !Value(depth + 1))
                            return false;
                        Space();
                        if (at_ >= t.size() || t[at_] != ':')
                            return false;
                        ++at_;
                    }
                    if (!Value(depth + 1))
                        return false;
                    Space();
                    // After a comma another member is required: in [1,] the next Value meets the
                    // bracket and fails.
                    if (at_ < t.size() && t[at_] == ',') {
                        ++at_;
                        continue;
                    }
                    if (at_ < t.size() && t[at_] == close) {
                        ++at_;
                        break;
                    }
                    return false;
                }
            }
        } else if (c == '"') {
            kind = String;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. This also assures Unescape that a character follows each backslash before
            // the closing quote.
            for (++at_; at_ < t.size() && t[at_] != '"'; ++at_)
                if (t[at_] == '\\')
                    ++at_;
            if (at_ >= t.size())
                return false;
            ++at_;
        } else if (t.compare(at_, 4, "null") == 0 || t.compare(at_, 4, "true") == 0) {
            kind = c == 'n' ? Null : True;
            at_ += 4;
        } else if (t.compare(at_, 5, "false") == 0) {
            kind = False;
            at_ += 5;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            kind = Integer;
            // One dot or exponent makes the number Real for good: 12 is Integer, 1.5 and 1e3 are
            // Real. Conversion waits until Put, so numbers in members that are not asked for cost
            // nothing more.
            for (++at_; at_ < t.size(); ++at_) {
                char d = t[at_];
                if (d == '.' || d == 'e' || d == 'E')
                    kind = Real;
                else if (!((d >= '0' && d <= '9') || d == '+' || d == '-'))
                    break;
            }
        } else {
            return false;
        }
        nodes_[self].kind = kind;
        nodes_[self].end = at_;
        // Taken once all members have been appended, so it is the index past the whole subtree, or
        // self + 1 for a plain value.
        nodes_[self].after = nodes_.size();
        return true;
    }

    // The value of four hex digits in either case, or -1 when the text ends first or another
    // character is met. A string's closing quote is no hex digit, so a short escape cannot read on
    // into what follows the string.
    static int Hex4(const std::string& t, size_t at)
    {
        if (at + 4 > t.size())
            return -1;
        int value = 0;
        for (size_t i = at; i < at + 4; ++i) {
            char c = t[i];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return -1;
            value = value << 4 | digit;
        }
        return value;
    }

    // A surrogate pair is one code point; a lone surrogate is kept as SQLite
    // keeps it, in three bytes, and the text ends at a \u0000 as SQLite's does.
    void Unescape(const Node& n, std::string* out) const
    {
        const std::string& t = *text_;
        size_t end = n.end - 1;
        for (size_t i = n.begin + 1; i < end; ++i) {
            char c = t[i];
            if (c != '\\') {
                // Text up to the next backslash is appended in one piece. The index stops one
                // short of it because the loop then adds one.
                const void* slash = memchr(t.data() + i, '\\', end - i);
                size_t stop = slash != nullptr ? static_cast<size_t>(static_cast<const char*>(slash) - t.data()) : end;
                out->append(t, i, stop - i);
                i = stop - 1;
                continue;
            }
            char e = t[++i];
            switch (e) {
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case 'u': {
                int unit = Hex4(t, i + 1);
                // Without four hex digits the backslash and the u are dropped, and the characters
                // after them are copied as ordinary text.
                if (unit < 0)
                    break;
                if (unit == 0)
                    return;
                i += 4;
                uint32_t point = static_cast<uint32_t>(unit);
                if (point >= 0xD800 && point < 0xDC00 && i + 2 < end && t[i + 1] == '\\' && t[i + 2] == 'u') {
                    int low = Hex4(t, i + 3);
                    if (low >= 0xDC00 && low < 0xE000) {
                        point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
                        i += 6;
                    }
                }
                AppendUtf8(*out, point);
                break;
            }
            // The quote, the backslash and the slash stand for themselves.
            default: *out += e;
            }
        }
    }

    const std::string* text_ = nullptr;
    std::vector<Node> nodes_;
    size_t at_ = 0;
};

// The race played of a race as shown: "Random (Night Elf)" gives "Night Elf".
void PutPlayedRace(const Json& json, size_t race, Cells* rows)
{
    // The race is stored whole first and the cell then narrowed to a part of it, so a race that
    // was not random, or a missing one, needs no case of its own.
    json.Put(race, rows);
    Cell& cell = rows->cells.back();
    if (cell.type != Cell::Text || cell.size < 9)
        return;
    const char* text = rows->bytes.data() + cell.integer;
    static const char kRandom[] = "random (";
    for (size_t i = 0; i < 8; ++i)
        if (static_cast<char>(tolower(static_cast<unsigned char>(text[i]))) != kRandom[i])
            return;
    if (text[cell.size - 1] != ')')
        return;
    // Only the window on the bytes moves: 8 for the opening words and 1 more for the closing
    // bracket. "Random (Night Elf)" has 18 characters, which leaves 9 from offset 8.
    cell.integer += 8;
    cell.size -= 9;
}



// The files row's error and the game's facts as the file tells them.
void FileRow(const Json& json, bool failed, Cells* rows)
{
    rows->clear();
    const size_t root = 0;
    json.Put(failed ? json.Member(root, "error") : Json::kNone, rows);
    if (failed) {
        // A failed file has only its error, but its row is padded to the full width like any
        // other.
        rows->cells.resize(kFileRowColumns);
        return;
    }
    for (const char* name : {"gameId", "version", "map", "mapPath", "mapSha1", "mapChecksum", "gameTypeName",
                             "teamShape", "matchup", "platform", "durationMs"})
        json.Put(json.Member(root, name), rows);
    json.Put(json.Path(root, "winner", "team"), rows);
    json.Put(json.Path(root, "winner", "rule"), rows);
}

// Table t's rows of a document.
void TableRows(const Json& json, size_t t, Cells* rows)
{
    rows->clear();
    const size_t root = 0;
    auto members = [&](size_t node, std::initializer_list<const char*> names) {
        for (const char* name : names)
            json.Put(json.Member(node, name), rows);
    };
    std::string table = kArchiveTables[t].table;
    if (table == "chat") {
        for (int lobby = 0; lobby < 2; ++lobby) {
            size_t list = json.Member(root, lobby ? "lobbyChat" : "chat");
            // The count starts again for each list, so a chat row is told apart by seq together
            // with the lobby flag.
            int64_t seq = 0;
            for (size_t c = json.First(list); c != Json::kNone; c = json.Next(list, c)) {
                json.PutInteger(seq++, rows);
                json.PutInteger(lobby, rows);
                members(c, {"timeMs", "playerId", "player", "channel", "text"});
            }
        }
        return;
    }
    if (table == "actions" || table == "action_parts") {
        size_t list = json.Member(root, "actions");
        int64_t seq = 0;
        // seq advances for an action without parts as well, so a row of action_parts carries the
        // same seq as its action's row in actions.
        for (size_t a = json.First(list); a != Json::kNone; a = json.Next(list, a), ++seq) {
            if (table == "actions") {
                json.PutInteger(seq, rows);
                members(a, {"timeMs", "playerId", "blockType", "actionId", "action", "parameters"});
                continue;
            }
            size_t parts = json.Member(a, "parts");
            int64_t part = 0;
            for (size_t p = json.First(parts); p != Json::kNone; p = json.Next(parts, p)) {
                json.PutInteger(seq, rows);
                json.PutInteger(part++, rows);
                members(p, {"actionId", "action", "text", "object", "objectName", "orderId", "x", "y"});
                // The last column is the whole part as JSON text, which keeps members that have no
                // column of their own.
                json.Put(p, rows);
            }
        }
        return;
    }
    size_t players = json.Member(root, "players");
    int64_t slot = 0;
    for (size_t p = json.First(players); p != Json::kNone; p = json.Next(players, p), ++slot) {
        size_t id = json.Member(p, "id");
        if (table == "players") {
            json.PutInteger(slot, rows);
            members(p, {"id", "name", "team", "colour", "startSpot", "race"});
            PutPlayedRace(json, json.Member(p, "race"), rows);
            members(p, {"raceFlags", "result", "leftMs", "leaveReason", "actions", "apm", "counted", "apmPresent"});
            continue;
        }
        // heroes and skills both walk the heroes list. For skills, seq is therefore the hero's
        // place in that list and matches seq in the heroes table.
        const char* listName = table == "build_orders" ? "buildOrder" : table == "apm_minutes" ? "apmTimeline" : "heroes";
        size_t list = json.Member(p, listName);
        int64_t seq = 0;
        for (size_t e = json.First(list); e != Json::kNone; e = json.Next(list, e), ++seq) {
            if (table == "apm_minutes") {
                json.Put(id, rows);
                json.PutInteger(seq, rows);
                // The timeline's elements are put as they are, not as objects with members, and
                // seq is their place in it.
                json.Put(e, rows);
            } else if (table == "build_orders") {
                json.Put(id, rows);
                json.PutInteger(seq, rows);
                members(e, {"timeMs", "verb", "object", "objectName"});
            } else if (table == "heroes") {
                json.Put(id, rows);
                json.PutInteger(seq, rows);
                members(e, {"timeMs", "object", "objectName"});
            } else {
                size_t skills = json.Member(e, "skills");
                int64_t skill = 0;
                for (size_t s = json.First(skills); s != Json::kNone; s = json.Next(skills, s)) {
                    json.Put(id, rows);
                    json.PutInteger(seq, rows);
                    json.PutInteger(skill++, rows);
                    members(s, {"timeMs", "object", "objectName", "level"});
                }
            }
        }
    }
}

}  // namespace

// Holds the parser's working memory, so that Json stays private to this file.
struct RowParser::State {
    Json json;
};

RowParser::RowParser() : state_(new State()) {}

// Defined here, where State is a complete type and can be destroyed.
RowParser::~RowParser() = default;

bool ArchiveRows(const std::string& line, bool failed, size_t tables, Cells* file, std::vector<Cells>* rows)
{
    // A parser for this one call, so no node memory is carried over. For many documents, keep a
    // RowParser and call Rows on it.
    RowParser parser;
    return parser.Rows(line, failed, tables, file, rows);
}

// The caller keeps the parser, not a thread_local: thread-local objects with
// destructors on the runner's threads corrupted the Windows build's heap.
bool RowParser::Rows(const std::string& line, bool failed, size_t tables, Cells* file, std::vector<Cells>* rows)
{
    Json& json = state_->json;
    // When the line is not JSON, file and rows are left as they were, so the caller must look at
    // the result before using them.
    bool parsed = json.Parse(line);
    if (parsed) {
        FileRow(json, failed, file);
        if (failed) {
            rows->clear();
        } else {
            // tables must not exceed kArchiveTableCount, since each index below it is looked up in
            // kArchiveTables.
            rows->resize(tables);  // the rows' buffers kept, for a file after another
            for (size_t t = 0; t < tables; ++t)
                TableRows(json, t, &(*rows)[t]);
        }
    }
    // Done on every path, because the parser may outlive line and must not keep its address.
    json.Release();
    return parsed;
}
