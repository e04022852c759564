// The archive's rows of a --json document (docs/archive.sql), taken on the
// runner's workers so that the writer only binds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A value of a row, made on a worker and bound by the writer.
struct Cell {
    enum Type { Null, Integer, Real, Text };
    Type type = Null;
    int64_t integer = 0;  // an integer; a text's offset in its table's bytes
    double real = 0;
    size_t size = 0;      // a text's
};

// A table's rows, flat, their texts in one buffer: made on a worker and freed
// on the writer in a few blocks, not one a text.
struct Cells {
    std::vector<Cell> cells;
    std::string bytes;
    void clear()
    {
        cells.clear();
        bytes.clear();
    }
};

// The tables of a file's rows, each row's columns after file_id; with
// --with-actions only the last kArchiveActionTables.
struct TableColumns {
    const char* table;
    int columns;
};
extern const TableColumns kArchiveTables[];
extern const size_t kArchiveTableCount;
const size_t kArchiveActionTables = 2;
// The files row's columns from error on: error and the game's facts.
const int kFileRowColumns = 14;

// Reads line (a --json document, or the error line of a file that failed) into
// its files row and the rows of the first `tables` of kArchiveTables, with the
// values SQLite's JSON functions would give. False when line is no JSON.
bool ArchiveRows(const std::string& line, bool failed, size_t tables, Cells* file, std::vector<Cells>* rows);

// The same with a parser kept from one document to the next (its nodes reused
// within a bound): the heap is shared by every worker, and each allocation
// waits for it. One thread at a time uses a parser.
class RowParser {
public:
    RowParser();
    ~RowParser();
    RowParser(const RowParser&) = delete;
    RowParser& operator=(const RowParser&) = delete;
    bool Rows(const std::string& line, bool failed, size_t tables, Cells* file, std::vector<Cells>* rows);

private:
    struct State;
    std::unique_ptr<State> state_;
};
