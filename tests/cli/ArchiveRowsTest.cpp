// The archive's rows of a document against SQLite's own reading of it: each
// value as json_extract gives it, of the same type.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "ArchiveRows.h"

namespace {

// Cells from the row parser and columns from SQLite are both turned into one comparable form, so a
// test can demand equal type and equal content. One helper decodes a cell, another runs
// json_extract on the same document in a database in memory, and the tests compare the two column
// by column. Further tests run one parser and its buffers over several files in turn against fresh
// ones, and feed in an error line and malformed JSON. Fields that do not belong to a value's type
// keep their defaults, which is what lets equality compare them all.
struct Value {
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string text;
    // Type counts too, so integer 1 and real 1.0 are different values here.
    bool operator==(const Value& other) const
    {
        return type == other.type && integer == other.integer && real == other.real && text == other.text;
    }
};

// Google Test uses this to print both sides when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Value& value)
{
    return out << "{type " << value.type << ", " << value.integer << ", " << value.real << ", \"" << value.text
               << "\"}";
}

Value Of(const Cells& rows, size_t at)
{
    // at() throws on an index past the end, so a row that is too short fails the test instead of
    // reading stray memory.
    const Cell& cell = rows.cells.at(at);
    Value value;
    switch (cell.type) {
    case Cell::Null:
        break;
    case Cell::Integer:
        value.type = SQLITE_INTEGER;
        value.integer = cell.integer;
        break;
    case Cell::Real:
        value.type = SQLITE_FLOAT;
        value.real = cell.real;
        break;
    case Cell::Text:
        value.type = SQLITE_TEXT;
        // For text, the cell's integer is an offset into the shared bytes and size is the length.
        // Copying by length keeps a NUL inside the text, as in the player name of kDocument.
        value.text = rows.bytes.substr(static_cast<size_t>(cell.integer), cell.size);
        break;
    }
    return value;
}

// json_extract(document, path) as SQLite gives it.
Value Extract(const std::string& document, const std::string& path)
{
    // Each call opens a database of its own, so no state passes from one extraction to the next.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT json_extract(?1, ?2)", -1, &statement, nullptr), SQLITE_OK);
    // SQLITE_STATIC means SQLite keeps the pointers without copying, so document and path must
    // outlive the statement; it is finalized before this function returns.
    sqlite3_bind_text(statement, 1, document.data(), static_cast<int>(document.size()), SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    Value value;
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The type is read before any value, because sqlite3_column_text may convert the column and
    // leave its type undefined. A path that finds nothing gives NULL, which leaves the other
    // fields at their defaults.
    value.type = sqlite3_column_type(statement, 0);
    if (value.type == SQLITE_INTEGER)
        value.integer = sqlite3_column_int64(statement, 0);
    else if (value.type == SQLITE_FLOAT)
        value.real = sqlite3_column_double(statement, 0);
    else if (value.type == SQLITE_TEXT)
        value.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                          static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
    // The text belongs to the statement, so it has to be copied into value before this.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// One player whose members hold every kind of value, each where a column takes
// a member as it is.
const std::string kDocument =
    "{\"gameId\":\"g\\u00e9\",\"version\":10032,\"map\":\"a\\\"b\\\\c\\/d\\n\\t\\b\\f\\r\",\"mapPath\":null,"
    "\"durationMs\":9223372036854775807,\"winner\":{\"team\":1,\"rule\":\"w3mmd\"},"
    "\"players\":[{\"id\":3,\"name\":\"\\ud83d\\ude00 \\u5c0f\\ud800x \\u0000y\",\"team\":99999999999999999999,"
    "\"colour\":-0.5,\"startSpot\":true,\"race\":\"random (Night Elf)\",\"raceFlags\":false,\"result\":null,"
    "\"leftMs\":1e3,\"leaveReason\":{\"a\":[1,\"\\u00e9\",{}],\"b\":[]},\"actions\":-7,\"apm\":2.5E-1,"
    "\"counted\":[true,null],\"apmPresent\":\"\"}],"
    "\"actions\":[{\"timeMs\":5,\"parts\":[{\"x\":-510,\"y\":12.25,\"text\":\"\\u00e9\"}]}]}\n";

TEST(ArchiveRows, EveryValueAsSqliteReadsIt)
{
    Cells file;
    std::vector<Cells> tables;
    ASSERT_TRUE(ArchiveRows(kDocument, false, kArchiveTableCount, &file, &tables));
    ASSERT_EQ(file.cells.size(), static_cast<size_t>(kFileRowColumns));
    EXPECT_EQ(Of(file, 0), Value());  // no error
    // Pairs of column index and path. The document has no mapSha1, so column 5 checks that a
    // missing member gives null, just as the explicit null of mapPath does.
    const std::pair<size_t, const char*> facts[] = {
        {1, "$.gameId"}, {2, "$.version"}, {3, "$.map"}, {4, "$.mapPath"}, {5, "$.mapSha1"},
        {11, "$.durationMs"}, {12, "$.winner.team"}, {13, "$.winner.rule"},
    };
    for (const auto& [at, path] : facts)
        EXPECT_EQ(Of(file, at), Extract(kDocument, path)) << path;

    const Cells& players = tables.at(0);
    // One player makes one row of 16 cells, so a cell's index is also its column.
    ASSERT_EQ(players.cells.size(), 16u);
    // Column 7 is left out because it has no member of its own; it is checked by hand below. The
    // team number is too big for 64 bits, so both sides must give a real, while durationMs is the
    // largest value that still fits as an integer.
    const std::pair<size_t, const char*> members[] = {
        {1, "id"},         {2, "name"},     {3, "team"},    {4, "colour"},      {5, "startSpot"},
        {6, "race"},       {8, "raceFlags"}, {9, "result"}, {10, "leftMs"},     {11, "leaveReason"},
        {12, "actions"},   {13, "apm"},     {14, "counted"}, {15, "apmPresent"},
    };
    for (const auto& [at, member] : members)
        EXPECT_EQ(Of(players, at), Extract(kDocument, std::string("$.players[0].") + member)) << member;
    Value played;
    // The expected text is the part of race inside the parentheses: "random (Night Elf)" gives
    // "Night Elf".
    played.type = SQLITE_TEXT;
    played.text = "Night Elf";  // LIKE is blind to case
    EXPECT_EQ(Of(players, 7), played);

    const Cells& parts = tables.at(7);
    ASSERT_EQ(parts.cells.size(), 11u);
    EXPECT_EQ(Of(parts, 8), Extract(kDocument, "$.actions[0].parts[0].x"));
    EXPECT_EQ(Of(parts, 9), Extract(kDocument, "$.actions[0].parts[0].y"));
    EXPECT_EQ(Of(parts, 10), Extract(kDocument, "$.actions[0].parts[0]"));  // the whole part
}

// Decoding to values leaves the text offsets out of the comparison, so two sets of rows are equal
// even if their bytes are laid out differently.
std::vector<Value> All(const Cells& rows)
{
    std::vector<Value> values;
    for (size_t at = 0; at < rows.cells.size(); ++at)
        values.push_back(Of(rows, at));
    return values;
}

// The writer hands a file's buffers back for the next file: what one file
// leaves in them never shows in the rows of the next.
TEST(ArchiveRows, AFileAfterAnotherGetsOnlyItsOwnRows)
{
    const std::string fewer =
        "{\"gameId\":\"other\",\"players\":[{\"id\":1,\"name\":\"b\",\"apmTimeline\":[4,5]}],\"chat\":[]}\n";
    const std::string failed = "{\"file\":\"x.w3g\",\"error\":\"cut short\"}\n";
    // The order puts a small file after a full one, an error after a small one, and a full one
    // after the error, so leftovers would show in each of these changes.
    const std::pair<std::string, bool> files[] = {
        {kDocument, false}, {fewer, false}, {failed, true}, {kDocument, false}, {fewer, false},
    };
    // One parser and one set of buffers for every file, as a worker keeps them.
    RowParser parser;
    Cells file;
    std::vector<Cells> tables;
    for (const auto& [line, isError] : files) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(parser.Rows(line, isError, kArchiveTableCount, &file, &tables));
        // Fresh buffers and a separate call give the expected rows, with nothing from earlier
        // files in them.
        Cells newFile;
        std::vector<Cells> newTables;
        ASSERT_TRUE(ArchiveRows(line, isError, kArchiveTableCount, &newFile, &newTables));
        EXPECT_EQ(All(file), All(newFile));
        // Must hold before the loop, which indexes both vectors by the same t.
        ASSERT_EQ(tables.size(), newTables.size());
        for (size_t t = 0; t < tables.size(); ++t)
            EXPECT_EQ(All(tables[t]), All(newTables[t])) << kArchiveTables[t].table;
    }
}

TEST(ArchiveRows, AnErrorLineAndNoJson)
{
    Cells file;
    // Starts with three tables so that the check for none at the end proves the call cleared them.
    std::vector<Cells> tables(3);
    ASSERT_TRUE(ArchiveRows("{\"file\":\"x.w3g\",\"error\":\"cut \\\"short\\\"\"}\n", true, 6, &file, &tables));
    ASSERT_EQ(file.cells.size(), static_cast<size_t>(kFileRowColumns));
    Value error;
    error.type = SQLITE_TEXT;
    // The escaped quotes of the line must arrive unescaped in the error column.
    error.text = "cut \"short\"";
    EXPECT_EQ(Of(file, 0), error);
    // With an error, every other column of the file's row is null.
    for (size_t at = 1; at < file.cells.size(); ++at)
        EXPECT_EQ(Of(file, at), Value());
    EXPECT_TRUE(tables.empty());

    // Each text breaks JSON in its own way: nothing at all, an object cut off, a missing value, a
    // trailing comma, text after the end, an open string, a cut literal and a missing colon. The
    // newline that ends the good lines above is accepted, but the x after a complete object is
    // not.
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "{\"a\":1}x", "\"open", "nul", "{\"a\" 1}"})
        EXPECT_FALSE(ArchiveRows(bad, false, 6, &file, &tables)) << bad;
}

}  // namespace
