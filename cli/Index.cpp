#include "Index.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Batch.h"
#include "Views.h"
#include "Output.h"
#include "base/Diagnostics.h"
#include "base/Sha256.h"

#ifndef VESMARK_VERSION
#define VESMARK_VERSION "unknown"
#endif

#include "archive_sql.inc"

namespace fs = std::filesystem;

namespace {

// PRAGMA user_version: raised with every change of docs/archive.sql.
const int kSchemaVersion = 1;
// PRAGMA application_id ("VSMK"): an archive is told from another database,
// which --index never rebuilds.
const int kApplicationId = 0x56534D4B;
// Files a transaction: a kill loses at most these, and readers see progress.
const int kFilesPerTransaction = 64;

bool IsUtf8(const std::string& text)
{
    size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > n || (length == 2 && c < 0xC2))
            return false;
        uint32_t point = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = point << 6 | (next & 0x3F);
        }
        if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point < 0xE000))) ||
            (length == 4 && (point < 0x10000 || point > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            statement_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }

    Statement& Bind(int index, const std::string& text)
    {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // A path as text, or as a blob of its bytes when they are no UTF-8, so that
    // every client reads the text ones and no name is changed.
    Statement& BindPath(int index, const std::string& path)
    {
        if (IsUtf8(path))
            return Bind(index, path);
        sqlite3_bind_blob(statement_, index, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, sqlite3_int64 value)
    {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Statement& BindNull(int index)
    {
        sqlite3_bind_null(statement_, index);
        return *this;
    }

    // Runs to the end; false on an error.
    bool Run()
    {
        int step;
        while ((step = sqlite3_step(statement_)) == SQLITE_ROW) {
        }
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        return step == SQLITE_DONE;
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

struct Known {
    sqlite3_int64 fileId = 0;
    sqlite3_int64 size = 0;
    sqlite3_int64 mtime = 0;
    std::string sha256;
    std::string program;
    sqlite3_int64 schema = 0;
    bool vanished = false;
    std::string gameId;
};

std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(fs::u8path(path), error);
    return error ? path : absolute.lexically_normal().u8string();
}

bool StatOf(const std::string& path, sqlite3_int64* size, sqlite3_int64* mtime)
{
    struct stat about;
    if (stat(path.c_str(), &about) != 0)
        return false;
    *size = static_cast<sqlite3_int64>(about.st_size);
    *mtime = static_cast<sqlite3_int64>(about.st_mtim.tv_sec) * 1000000000 + about.st_mtim.tv_nsec;
    return true;
}

// The SHA-256 of a regular file's bytes in hexadecimal; empty when it cannot be read.
std::string HashOf(const std::string& path)
{
    struct stat about;
    if (stat(path.c_str(), &about) != 0 || !S_ISREG(about.st_mode))
        return "";
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "";
    Sha256 hash;
    std::vector<unsigned char> chunk(1 << 16);
    size_t got;
    while ((got = fread(chunk.data(), 1, chunk.size(), file)) > 0)
        hash.Add(chunk.data(), got);
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed)
        return "";
    uint8_t digest[32];
    hash.Finish(digest);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

class Archive {
public:
    explicit Archive(const std::string& path) : path_(path) {}
    ~Archive() { sqlite3_close(db_); }

    // Opens or creates the archive in the current schema; false said on stderr.
    bool Open()
    {
        if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return Fail("cannot open");
        sqlite3_busy_timeout(db_, 10000);
        sqlite3_int64 objects = 0, application = 0, schema = 0;
        if (!Single("SELECT count(*) FROM sqlite_master", &objects) ||
            !Single("PRAGMA application_id", &application) || !Single("PRAGMA user_version", &schema))
            return Fail("cannot read");
        if (objects > 0 && application != kApplicationId) {
            fprintf(stderr, "vesmark-cli: %s: not a vesmark archive (left as it is)\n", path_.c_str());
            return false;
        }
        if (objects == 0 || schema != kSchemaVersion) {
            if (objects > 0)
                fprintf(stderr, "vesmark-cli: %s: schema %lld rebuilt as %d\n", path_.c_str(),
                        static_cast<long long>(schema), kSchemaVersion);
            if (!Create())
                return Fail("cannot create");
        }
        // WAL: readers query while the index is written, and a kill leaves the
        // last committed transaction.
        if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL") ||
            !Exec("PRAGMA foreign_keys=OFF"))
            return Fail("cannot set up");
        return true;
    }

    bool Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    bool Fail(const char* what)
    {
        fprintf(stderr, "vesmark-cli: %s: %s: %s\n", path_.c_str(), what,
                db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }

    sqlite3* db() const { return db_; }
    const std::string& Path() const { return path_; }

    bool Single(const char* sql, sqlite3_int64* value)
    {
        Statement statement(db_, sql);
        if (!statement.Ok() || sqlite3_step(statement.get()) != SQLITE_ROW)
            return false;
        *value = sqlite3_column_int64(statement.get(), 0);
        return true;
    }

private:
    // The schema anew in one transaction: every table of an older schema goes.
    bool Create()
    {
        if (!Exec("BEGIN IMMEDIATE"))
            return false;
        std::vector<std::pair<std::string, std::string>> objects;
        {
            Statement list(db_, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
            if (!list.Ok())
                return Rollback();
            while (sqlite3_step(list.get()) == SQLITE_ROW)
                objects.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)),
                                     reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 1)));
        }
        for (const auto& object : objects) {
            if (object.first != "table" && object.first != "view")
                continue;  // an index or trigger goes with its table
            std::string drop = "DROP " + std::string(object.first == "table" ? "TABLE" : "VIEW") + " IF EXISTS \"";
            for (char c : object.second)
                drop += c == '"' ? std::string("\"\"") : std::string(1, c);
            drop += '"';
            if (!Exec(drop.c_str()))
                return Rollback();
        }
        std::string version = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
        std::string application = "PRAGMA application_id=" + std::to_string(kApplicationId);
        if (!Exec(kArchiveSql) || !Exec(version.c_str()) || !Exec(application.c_str()) || !Exec("COMMIT"))
            return Rollback();
        return true;
    }

    bool Rollback()
    {
        Exec("ROLLBACK");
        return false;
    }

    std::string path_;
    sqlite3* db_ = nullptr;
};

// What a worker found of a file beside its line.
struct Read {
    std::string sha256;
    bool unchanged = false;  // the bytes of the row held: the line is empty
};

// A file's rows from its --json document (?1) under its file_id (?2).
const char* const kFileRows[] = {
    ("UPDATE files SET game_id = json_extract(?1, '$.gameId'), version = json_extract(?1, '$.version'),"
    " map = json_extract(?1, '$.map'), map_path = json_extract(?1, '$.mapPath'),"
    " map_sha1 = json_extract(?1, '$.mapSha1'), map_checksum = json_extract(?1, '$.mapChecksum'),"
    " game_type = json_extract(?1, '$.gameTypeName'), team_shape = json_extract(?1, '$.teamShape'),"
    " matchup = json_extract(?1, '$.matchup'), platform = json_extract(?1, '$.platform'),"
    " duration_ms = json_extract(?1, '$.durationMs'), winner_team = json_extract(?1, '$.winner.team'),"
    " winner_rule = json_extract(?1, '$.winner.rule') WHERE file_id = ?2"),
    ("INSERT INTO players SELECT ?2, p.key, json_extract(p.value, '$.id'), json_extract(p.value, '$.name'),"
    " json_extract(p.value, '$.team'), json_extract(p.value, '$.colour'), json_extract(p.value, '$.startSpot'),"
    " json_extract(p.value, '$.race'),"
    " CASE WHEN json_extract(p.value, '$.race') LIKE 'Random (%)'"
    " THEN substr(json_extract(p.value, '$.race'), 9, length(json_extract(p.value, '$.race')) - 9)"
    " ELSE json_extract(p.value, '$.race') END,"
    " json_extract(p.value, '$.raceFlags'), json_extract(p.value, '$.result'), json_extract(p.value, '$.leftMs'),"
    " json_extract(p.value, '$.leaveReason'), json_extract(p.value, '$.actions'), json_extract(p.value, '$.apm'),"
    " json_extract(p.value, '$.counted'), json_extract(p.value, '$.apmPresent')"
    " FROM json_each(?1, '$.players') AS p"),
    ("INSERT INTO chat SELECT ?2, c.key, 0, json_extract(c.value, '$.timeMs'), json_extract(c.value, '$.playerId'),"
    " json_extract(c.value, '$.player'), json_extract(c.value, '$.channel'), json_extract(c.value, '$.text')"
    " FROM json_each(?1, '$.chat') AS c"),
    ("INSERT INTO chat SELECT ?2, c.key, 1, json_extract(c.value, '$.timeMs'), json_extract(c.value, '$.playerId'),"
    " json_extract(c.value, '$.player'), json_extract(c.value, '$.channel'), json_extract(c.value, '$.text')"
    " FROM json_each(?1, '$.lobbyChat') AS c"),
    ("INSERT INTO build_orders SELECT ?2, json_extract(p.value, '$.id'), b.key, json_extract(b.value, '$.timeMs'),"
    " json_extract(b.value, '$.verb'), json_extract(b.value, '$.object'), json_extract(b.value, '$.objectName')"
    " FROM json_each(?1, '$.players') AS p, json_each(p.value, '$.buildOrder') AS b"),
    ("INSERT INTO heroes SELECT ?2, json_extract(p.value, '$.id'), h.key, json_extract(h.value, '$.timeMs'),"
    " json_extract(h.value, '$.object'), json_extract(h.value, '$.objectName')"
    " FROM json_each(?1, '$.players') AS p, json_each(p.value, '$.heroes') AS h"),
    ("INSERT INTO skills SELECT ?2, json_extract(p.value, '$.id'), h.key, s.key, json_extract(s.value, '$.timeMs'),"
    " json_extract(s.value, '$.object'), json_extract(s.value, '$.objectName'), json_extract(s.value, '$.level')"
    " FROM json_each(?1, '$.players') AS p, json_each(p.value, '$.heroes') AS h,"
    " json_each(h.value, '$.skills') AS s"),
    ("INSERT INTO apm_minutes SELECT ?2, json_extract(p.value, '$.id'), m.key, m.value"
    " FROM json_each(?1, '$.players') AS p, json_each(p.value, '$.apmTimeline') AS m"),
};
const char* const kActionRows[] = {
    ("INSERT INTO actions SELECT ?2, a.key, json_extract(a.value, '$.timeMs'), json_extract(a.value, '$.playerId'),"
    " json_extract(a.value, '$.blockType'), json_extract(a.value, '$.actionId'), json_extract(a.value, '$.action'),"
    " json_extract(a.value, '$.parameters') FROM json_each(?1, '$.actions') AS a"),
    ("INSERT INTO action_parts SELECT ?2, a.key, t.key, json_extract(t.value, '$.actionId'),"
    " json_extract(t.value, '$.action'), json_extract(t.value, '$.text'), json_extract(t.value, '$.object'),"
    " json_extract(t.value, '$.objectName'), json_extract(t.value, '$.orderId'), json_extract(t.value, '$.x'),"
    " json_extract(t.value, '$.y'), t.value"
    " FROM json_each(?1, '$.actions') AS a, json_each(a.value, '$.parts') AS t"),
};
const char* const kChildTables[] = {"players", "chat", "build_orders", "heroes", "skills",
                                    "apm_minutes", "actions", "action_parts"};

class Indexer {
public:
    Indexer(Archive& archive, const IndexOptions& options) : archive_(archive), db_(archive.db()), options_(options)
    {
        view_.withActions = options.withActions;
        view_.lenient = options.lenient;
    }

    bool Prepare()
    {
        Statement rows(db_, "SELECT file_id, path, size, mtime_ns, sha256, program_version, schema_version, vanished,"
                            " game_id FROM files");
        if (!rows.Ok())
            return archive_.Fail("cannot read");
        while (sqlite3_step(rows.get()) == SQLITE_ROW) {
            Known known;
            known.fileId = sqlite3_column_int64(rows.get(), 0);
            std::string path(static_cast<const char*>(sqlite3_column_blob(rows.get(), 1)),
                             static_cast<size_t>(sqlite3_column_bytes(rows.get(), 1)));
            known.size = sqlite3_column_int64(rows.get(), 2);
            known.mtime = sqlite3_column_int64(rows.get(), 3);
            known.sha256 = Text(rows.get(), 4);
            known.program = Text(rows.get(), 5);
            known.schema = sqlite3_column_int64(rows.get(), 6);
            known.vanished = sqlite3_column_int64(rows.get(), 7) != 0;
            known.gameId = Text(rows.get(), 8);
            known_.emplace(std::move(path), std::move(known));
        }
        for (const char* sql : kFileRows)
            fileRows_.emplace_back(new Statement(db_, sql));
        if (options_.withActions)
            for (const char* sql : kActionRows)
                fileRows_.emplace_back(new Statement(db_, sql));
        for (const char* table : kChildTables)
            deletes_.emplace_back(new Statement(db_, (std::string("DELETE FROM ") + table + " WHERE file_id = ?1").c_str()));
        deletes_.emplace_back(new Statement(db_, "DELETE FROM files WHERE file_id = ?1"));
        insert_.reset(new Statement(db_, "INSERT INTO files (path, size, mtime_ns, sha256, program_version,"
                                         " schema_version, error) VALUES (?1, ?2, ?3, ?4, ?5, ?6,"
                                         " json_extract(?7, '$.error'))"));
        touch_.reset(new Statement(db_, "UPDATE files SET size = ?2, mtime_ns = ?3, vanished = 0 WHERE path = ?1"));
        vanish_.reset(new Statement(db_, "UPDATE files SET vanished = 1 WHERE path = ?1"));
        dropGame_.reset(new Statement(db_, "DELETE FROM games WHERE game_id = ?1"));
        game_.reset(new Statement(db_,
            "INSERT INTO games SELECT game_id, file_id, (SELECT count(*) FROM files WHERE game_id = ?1), version,"
            " map, map_path, map_sha1, map_checksum, game_type, team_shape, matchup, platform, duration_ms,"
            " winner_team, winner_rule FROM files WHERE game_id = ?1 ORDER BY duration_ms DESC, CAST(path AS BLOB) LIMIT 1"));
        bool ready = insert_->Ok() && touch_->Ok() && vanish_->Ok() && dropGame_->Ok() && game_->Ok();
        for (const auto& statement : fileRows_)
            ready = ready && statement->Ok();
        for (const auto& statement : deletes_)
            ready = ready && statement->Ok();
        return ready || archive_.Fail("cannot prepare");
    }

    int Run(const std::vector<std::string>& arguments)
    {
        std::vector<BatchInput> found = BatchInputs(arguments);
        std::set<std::string> seen;
        for (BatchInput& input : found) {
            std::string path = AbsolutePath(input.path);
            if (!seen.insert(path).second)
                continue;  // named twice: one row
            sqlite3_int64 size = 0, mtime = 0;
            bool there = StatOf(path, &size, &mtime);
            auto known = known_.find(path);
            if (there && known != known_.end() && !known->second.vanished && known->second.size == size &&
                known->second.mtime == mtime && Current(known->second)) {
                ++held_;
                continue;
            }
            input.path = path;
            inputs_.push_back(input);
            sizes_.push_back(size);
            mtimes_.push_back(mtime);
        }
        reads_.assign(inputs_.size(), Read());

        if (!archive_.Exec("BEGIN IMMEDIATE"))
            return archive_.Fail("cannot write"), 1;
        int status = 0;
        if (!inputs_.empty()) {
            BatchOptions batch;
            batch.jobs = options_.jobs;
            batch.progress = options_.progress;
            sink_.notices = stderr;
            sink_.quiet = true;
            sink_.fileProblemsTold = true;
            batch.render = [this](size_t i, std::string* line) { return Render(i, line); };
            batch.deliver = [this](size_t i, std::string& line, bool failed) { return Deliver(i, line, failed); };
            status = RunBatch(inputs_, batch);
        }
        if (!failed_)
            MarkVanished(seen);
        if (failed_ || !archive_.Exec("COMMIT")) {
            if (!failed_)
                archive_.Fail("cannot write");
            archive_.Exec("ROLLBACK");
            return 1;
        }
        archive_.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        fprintf(stderr, "vesmark-cli: %s: %zu read, %zu checked unchanged, %zu held, %zu vanished\n",
                archive_.Path().c_str(), read_, checked_, held_, vanished_);
        return status;
    }

private:
    static std::string Text(sqlite3_stmt* statement, int column)
    {
        const unsigned char* text = sqlite3_column_text(statement, column);
        return text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }

    // Read by this program in this schema: an older one's rows are read again.
    static bool Current(const Known& known)
    {
        return known.program == VESMARK_VERSION && known.schema == kSchemaVersion;
    }

    // On a worker: the file's hash first, and its document only when the bytes
    // differ from the row held.
    bool Render(size_t i, std::string* line)
    {
        const BatchInput& input = inputs_[i];
        Read& read = reads_[i];
        read.sha256 = input.error.empty() ? HashOf(input.path) : "";
        auto known = known_.find(input.path);
        if (!read.sha256.empty() && known != known_.end() && known->second.sha256 == read.sha256 &&
            Current(known->second)) {
            read.unchanged = true;
            line->clear();
            return true;
        }
        return RenderJson(input, view_, &sink_, line);
    }

    // On the calling thread, in input order.
    bool Deliver(size_t i, std::string& line, bool failed)
    {
        bool done = reads_[i].unchanged
                        ? touch_->BindPath(1, inputs_[i].path).Bind(2, sizes_[i]).Bind(3, mtimes_[i]).Run()
                        : Replace(i, line, failed);
        ++(reads_[i].unchanged ? checked_ : read_);
        if (!done) {
            archive_.Fail("cannot write");
            failed_ = true;
            return false;
        }
        if (++inTransaction_ >= kFilesPerTransaction) {
            inTransaction_ = 0;
            if (!archive_.Exec("COMMIT") || !archive_.Exec("BEGIN IMMEDIATE")) {
                archive_.Fail("cannot write");
                failed_ = true;
                return false;
            }
        }
        return true;
    }

    // The file's rows in place of those held of its path, and its games anew.
    bool Replace(size_t i, const std::string& line, bool failed)
    {
        const std::string& path = inputs_[i].path;
        std::set<std::string> games;
        auto known = known_.find(path);
        if (known != known_.end()) {
            for (const auto& statement : deletes_)
                if (!statement->Bind(1, known->second.fileId).Run())
                    return false;
            if (!known->second.gameId.empty())
                games.insert(known->second.gameId);
        }
        insert_->BindPath(1, path).Bind(2, sizes_[i]).Bind(3, mtimes_[i]);
        if (reads_[i].sha256.empty())
            insert_->BindNull(4);
        else
            insert_->Bind(4, reads_[i].sha256);
        insert_->Bind(5, std::string(VESMARK_VERSION)).Bind(6, kSchemaVersion);
        if (failed)
            insert_->Bind(7, line);
        else
            insert_->BindNull(7);
        if (!insert_->Run())
            return false;
        sqlite3_int64 fileId = sqlite3_last_insert_rowid(db_);
        if (!failed) {
            for (const auto& statement : fileRows_)
                if (!statement->Bind(1, line).Bind(2, fileId).Run())
                    return false;
        }
        Statement gameOf(db_, "SELECT game_id FROM files WHERE file_id = ?1");
        gameOf.Bind(1, fileId);
        std::string gameId;
        if (sqlite3_step(gameOf.get()) == SQLITE_ROW)
            gameId = Text(gameOf.get(), 0);
        if (!gameId.empty())
            games.insert(gameId);
        for (const std::string& game : games)
            if (!dropGame_->Bind(1, game).Run() || !game_->Bind(1, game).Run())
                return false;
        return true;
    }

    // A file held and gone from disk stays, marked; named again, it is read.
    void MarkVanished(const std::set<std::string>& seen)
    {
        for (const auto& [path, known] : known_) {
            if (known.vanished || seen.count(path) != 0)
                continue;
            struct stat about;
            if (stat(path.c_str(), &about) == 0 || (errno != ENOENT && errno != ENOTDIR))
                continue;
            ++vanished_;
            if (!vanish_->BindPath(1, path).Run()) {
                archive_.Fail("cannot write");
                failed_ = true;
                return;
            }
        }
    }

    Archive& archive_;
    sqlite3* db_;
    const IndexOptions& options_;
    ViewOptions view_;
    DiagnosticSink sink_;
    std::map<std::string, Known> known_;
    std::vector<BatchInput> inputs_;
    std::vector<sqlite3_int64> sizes_;
    std::vector<sqlite3_int64> mtimes_;
    std::vector<Read> reads_;
    std::vector<std::unique_ptr<Statement>> fileRows_;
    std::vector<std::unique_ptr<Statement>> deletes_;
    std::unique_ptr<Statement> insert_, touch_, vanish_, dropGame_, game_;
    int inTransaction_ = 0;
    size_t read_ = 0, checked_ = 0, held_ = 0, vanished_ = 0;
    bool failed_ = false;
};

}  // namespace

int RunIndex(const std::string& archivePath, const std::vector<std::string>& arguments, const IndexOptions& options)
{
    Archive archive(archivePath);
    if (!archive.Open())
        return 1;
    Indexer indexer(archive, options);
    if (!indexer.Prepare())
        return 1;
    return indexer.Run(arguments);
}

namespace {

// The cell as text: NULL empty, a blob in hexadecimal, text shown safely.
std::string Cell(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return "";
    case SQLITE_BLOB: {
        const unsigned char* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
        int size = sqlite3_column_bytes(statement, column);
        static const char kHex[] = "0123456789abcdef";
        std::string text;
        for (int i = 0; i < size; ++i) {
            text += kHex[bytes[i] >> 4];
            text += kHex[bytes[i] & 15];
        }
        return text;
    }
    default: {
        const unsigned char* text = sqlite3_column_text(statement, column);
        return text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
    }
}

// The rows under their column names, columns two spaces apart; numbers right-aligned.
void PrintTable(Output& out, const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& rows,
                const std::vector<bool>& numeric)
{
    std::vector<size_t> widths(names.size(), 0);
    auto widen = [&](const std::vector<std::string>& row) {
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], ShownWidth(row[c].c_str()));
    };
    widen(names);
    for (const auto& row : rows)
        widen(row);
    auto print = [&](const std::vector<std::string>& row) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            size_t width = ShownWidth(row[c].c_str());
            size_t pad = widths[c] - width;
            bool last = c + 1 == row.size();
            if (c > 0)
                line += "  ";
            if (numeric[c])
                line.append(pad, ' ');
            AppendShown(line, row[c].c_str());
            if (!numeric[c] && !last)
                line.append(pad, ' ');
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        line += '\n';
        out.Buffer() += line;
    };
    print(names);
    for (const auto& row : rows)
        print(row);
}

}  // namespace

int RunQuery(const std::string& archivePath, const std::string& sql)
{
    sqlite3* db = nullptr;
    // Read-only, and no file is created: --query never changes the archive.
    if (sqlite3_open_v2(archivePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        fprintf(stderr, "vesmark-cli: %s: cannot open: %s\n", archivePath.c_str(),
                db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return 1;
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    Output out;
    int status = 0;
    const char* rest = sql.c_str();
    bool first = true;
    while (*rest != '\0') {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, rest, -1, &statement, &tail) != SQLITE_OK) {
            out.Flush();
            fprintf(stderr, "vesmark-cli: %s\n", sqlite3_errmsg(db));
            status = 1;
            break;
        }
        rest = tail;
        if (statement == nullptr)
            continue;  // only white space or a comment
        int columns = sqlite3_column_count(statement);
        std::vector<std::string> names;
        for (int c = 0; c < columns; ++c)
            names.push_back(sqlite3_column_name(statement, c));
        std::vector<bool> numeric(columns, true);
        std::vector<std::vector<std::string>> rows;
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < columns; ++c) {
                int type = sqlite3_column_type(statement, c);
                if (type != SQLITE_INTEGER && type != SQLITE_FLOAT && type != SQLITE_NULL)
                    numeric[c] = false;
                row.push_back(Cell(statement, c));
            }
            rows.push_back(std::move(row));
        }
        if (step != SQLITE_DONE) {
            out.Flush();
            fprintf(stderr, "vesmark-cli: %s\n", sqlite3_errmsg(db));
            sqlite3_finalize(statement);
            status = 1;
            break;
        }
        sqlite3_finalize(statement);
        if (columns == 0)
            continue;
        if (!first)
            out.Put('\n');
        first = false;
        PrintTable(out, names, rows, numeric);
        out.Flow();
        if (!OutputGoesOn(out, &status))
            break;
    }
    out.Close();
    OutputGoesOn(out, &status);
    sqlite3_close(db);
    return status;
}
