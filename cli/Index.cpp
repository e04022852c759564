#include "Index.h"

#include <sqlite3.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveMemory.h"
#include "ArchiveRows.h"
#include "Batch.h"
#include "Views.h"
#include "Output.h"
#include "Document.h"
#include "base/Compat.h"
#include "base/Unicode.h"
#include "base/Diagnostics.h"
#include "base/Sha256.h"

#ifndef VESMARK_VERSION
#define VESMARK_VERSION "unknown"
#endif

#include "archive_sql.inc"

namespace fs = std::filesystem;

namespace {

// PRAGMA user_version: raised with every change of docs/archive.sql.
const int kSchemaVersion = 2;
// PRAGMA application_id ("VSMK"): an archive is told from another database,
// which --index never rebuilds.
const int kApplicationId = 0x56534D4B;
// A transaction ends after this many files or once the rows written reach
// kBytesPerTransaction: a kill loses at most these, and readers see progress.
// Fewer files a transaction wrote the pages of the indexes on random keys (the
// game ids) over again at each commit.
const int kFilesPerTransaction = 256;
const size_t kBytesPerTransaction = size_t(16) << 20;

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
        if (IsValidUtf8(path))
            return Bind(index, path);
        sqlite3_bind_blob(statement_, index, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Text that outlives the statement's run.
    Statement& BindStatic(int index, const char* text, size_t size)
    {
        sqlite3_bind_text(statement_, index, text, static_cast<int>(size), SQLITE_STATIC);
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

// Absolute and lexically normal already: no empty, "." or ".." part and no
// separator at the end (what a walk of such a folder finds).
bool PlainAbsolute(const std::string& path)
{
#ifdef _WIN32
    (void)path;
    return false;
#else
    if (path.size() < 2 || path[0] != '/' || path.back() == '/')
        return false;
    for (size_t part = 1; part < path.size();) {
        size_t end = std::min(path.find('/', part), path.size());
        size_t length = end - part;
        if (length == 0 || (length == 1 && path[part] == '.') || (length == 2 && path.compare(part, 2, "..") == 0))
            return false;
        part = end + 1;
    }
    return true;
#endif
}

std::string AbsolutePath(const std::string& path)
{
    if (PlainAbsolute(path))
        return path;
    std::error_code error;
    fs::path absolute = fs::absolute(fs::u8path(path), error);
    return error ? path : absolute.lexically_normal().u8string();
}

#ifdef _WIN32
std::wstring Wide(const std::string& utf8)
{
    std::u16string wide = TextToUtf16(utf8.c_str(), utf8.size());
    return std::wstring(wide.begin(), wide.end());
}

// The size and the time of the last write (in nanoseconds since 1970, to the
// 100 ns that Windows keeps), by the UTF-16 name so that any name is found.
bool StatOf(const std::string& path, sqlite3_int64* size, sqlite3_int64* mtime)
{
    WIN32_FILE_ATTRIBUTE_DATA about;
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &about))
        return false;
    *size = static_cast<sqlite3_int64>(static_cast<uint64_t>(about.nFileSizeHigh) << 32 | about.nFileSizeLow);
    uint64_t ticks = static_cast<uint64_t>(about.ftLastWriteTime.dwHighDateTime) << 32 | about.ftLastWriteTime.dwLowDateTime;
    *mtime = (static_cast<sqlite3_int64>(ticks) - 116444736000000000LL) * 100;
    return true;
}

// Gone: no such file or folder (another failure may pass).
bool Gone(const std::string& path)
{
    if (GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}
#else
bool StatOf(const std::string& path, sqlite3_int64* size, sqlite3_int64* mtime)
{
    struct stat about;
    if (stat(path.c_str(), &about) != 0)
        return false;
    *size = static_cast<sqlite3_int64>(about.st_size);
    *mtime = static_cast<sqlite3_int64>(about.st_mtim.tv_sec) * 1000000000 + about.st_mtim.tv_nsec;
    return true;
}

bool Gone(const std::string& path)
{
    struct stat about;
    return stat(path.c_str(), &about) != 0 && (errno == ENOENT || errno == ENOTDIR);
}
#endif

// Writes a file's bytes through to the disk; false (errno set) when that failed.
bool SyncFile(const std::string& path)
{
#ifdef _WIN32
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EIO;
        return false;
    }
    bool synced = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    if (!synced)
        errno = EIO;
    return synced;
#else
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    int failure = errno;
    close(fd);
    errno = failure;
    return synced;
#endif
}

// The SHA-256 of a regular file's bytes in hexadecimal into hex (its buffer
// kept); empty when it cannot be read.
void HashOf(const std::string& path, std::string* hex)
{
    hex->clear();
    long long size = 0;
    bool notRegular = false;
    int fd = OpenRegularFile(path.c_str(), &size, &notRegular);
    if (fd < 0)
        return;
    Sha256 hash;
    // On the stack: a block this large from the heap, freed, makes glibc
    // consolidate its free lists under the lock every worker waits for.
    unsigned char chunk[1 << 14];
    int got;
    while ((got = _read(fd, chunk, sizeof chunk)) > 0)
        hash.Add(chunk, static_cast<size_t>(got));
    _close(fd);
    if (got < 0)
        return;
    uint8_t digest[32];
    hash.Finish(digest);
    AppendHexBytes(*hex, reinterpret_cast<const char*>(digest), sizeof digest);
}

class Archive {
public:
    explicit Archive(const std::string& path) : path_(path) {}
    ~Archive() { sqlite3_close(db_); }

    // Opens or creates the archive in the current schema; false said on stderr.
    bool Open()
    {
        std::error_code error;
        if (!fs::exists(fs::u8path(path_), error) && !error && !Made())
            return false;
        if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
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
        // The schema first: a new file holds it or nothing, whenever it is killed.
        if (objects == 0 || schema != kSchemaVersion) {
            if (objects > 0)
                fprintf(stderr, "vesmark-cli: %s: schema %lld rebuilt as %d\n", path_.c_str(),
                        static_cast<long long>(schema), kSchemaVersion);
            if (!Create())
                return Fail("cannot create");
        }
        // WAL: readers query while the index is written, and a kill leaves the
        // last committed transaction. The games' rebuild sorts in memory, not
        // in temporary files made and removed for each transaction.
        if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL") ||
            !Exec("PRAGMA foreign_keys=OFF") || !Exec("PRAGMA temp_store=MEMORY"))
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
    // A new archive is made whole beside its name and moved there: a run killed
    // before leaves no empty database under the name.
    bool Made()
    {
        std::string made = path_ + ".new";
        std::error_code error;
        for (const char* end : {"", "-journal", "-wal", "-shm"})  // of a run killed while making it
            fs::remove(fs::u8path(made + end), error);
        if (sqlite3_open_v2(made.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return Fail("cannot create");
        // Unsynced while it is made, and the file synced once before it takes
        // the name: SQLite syncs each of its transactions some four times.
        bool created = Exec("PRAGMA synchronous=OFF") && Create() && Exec("PRAGMA journal_mode=WAL");
        if (!created)
            Fail("cannot create");
        sqlite3_close(db_);
        db_ = nullptr;
        if (created && !SyncFile(made))
            error = std::error_code(errno, std::generic_category());
        if (created && !error)
            fs::rename(fs::u8path(made), fs::u8path(path_), error);
        if (!created || error) {
            if (created)
                fprintf(stderr, "vesmark-cli: %s: cannot create: %s\n", path_.c_str(), error.message().c_str());
            fs::remove(fs::u8path(made), error);
            return false;
        }
        return true;
    }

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

// Binds cells from column first on. The cells outlive the statement's run.
void BindCells(sqlite3_stmt* statement, int first, const Cells& rows, size_t from, int count)
{
    for (int c = 0; c < count; ++c) {
        const Cell& cell = rows.cells[from + static_cast<size_t>(c)];
        int index = first + c;
        switch (cell.type) {
        case Cell::Integer:
            sqlite3_bind_int64(statement, index, cell.integer);
            break;
        case Cell::Real:
            sqlite3_bind_double(statement, index, cell.real);
            break;
        case Cell::Text:
            sqlite3_bind_text(statement, index, rows.bytes.data() + cell.integer, static_cast<int>(cell.size),
                              SQLITE_STATIC);
            break;
        case Cell::Null:
            sqlite3_bind_null(statement, index);
            break;
        }
    }
}

// What a worker made of a file.
struct Read {
    std::string sha256;
    bool unchanged = false;  // the bytes of the row held: nothing else made
    bool made = true;        // false: the line was no JSON
    Cells file;                // the files row from error on
    std::vector<Cells> tables;  // kArchiveTables' rows

    // The bytes of the rows, about.
    size_t Size() const
    {
        size_t size = file.cells.size() * sizeof(Cell) + file.bytes.size();
        for (const Cells& rows : tables)
            size += rows.cells.size() * sizeof(Cell) + rows.bytes.size();
        return size;
    }
    size_t Held() const
    {
        size_t held = file.cells.capacity() * sizeof(Cell) + file.bytes.capacity();
        for (const Cells& rows : tables)
            held += rows.cells.capacity() * sizeof(Cell) + rows.bytes.capacity();
        return held;
    }
};

// Objects handed between threads and kept for the next file, with the memory
// they grew: every thread shares one heap and its lock, and freeing and growing
// them again for each file held the workers and the writer up on it.
template <typename T>
class Kept {
public:
    std::unique_ptr<T> Take()
    {
        {
            std::lock_guard<std::mutex> held(lock_);
            if (!free_.empty()) {
                std::unique_ptr<T> item = std::move(free_.back());
                free_.pop_back();
                return item;
            }
        }
        return std::unique_ptr<T>(new T());
    }

    void Give(std::unique_ptr<T> item)
    {
        std::lock_guard<std::mutex> held(lock_);
        free_.push_back(std::move(item));
    }

    // One for as long as the holder lives.
    class Held {
    public:
        explicit Held(Kept& pool) : pool_(pool), item_(pool.Take()) {}
        ~Held() { pool_.Give(std::move(item_)); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        T* operator->() const { return item_.get(); }

    private:
        Kept& pool_;
        std::unique_ptr<T> item_;
    };

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<T>> free_;
};

// A read that grew past this is freed once written instead of kept, so that
// what is kept stays small beside the files in flight.
const size_t kKeptRead = size_t(64) << 10;

// What a worker renders a file with: the document's buffer and the rows'
// parser. From a pool rather than kept a thread (thread-local objects with
// destructors corrupted the heap in the Windows build).
struct Workspace {
    Output document{false};
    RowParser rows;
};

// Appends text to a JSON array's text (without its brackets), for json_each().
void AppendJsonString(std::string* list, const char* text, size_t size)
{
    if (!list->empty())
        *list += ',';
    *list += '"';
    for (size_t i = 0; i < size; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            *list += '\\';
            *list += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char kDigits[] = "0123456789abcdef";
            *list += "\\u00";
            *list += kDigits[c >> 4];
            *list += kDigits[c & 15];
        } else {
            *list += static_cast<char>(c);
        }
    }
    *list += '"';
}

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
        // The writer's inserts, one value a column of the rows the workers make.
        tables_ = kArchiveTableCount - (options_.withActions ? 0 : kArchiveActionTables);
        for (size_t t = 0; t < tables_; ++t) {
            std::string sql = std::string("INSERT INTO ") + kArchiveTables[t].table + " VALUES (?1";
            for (int c = 0; c < kArchiveTables[t].columns; ++c)
                sql += ", ?" + std::to_string(c + 2);
            sql += ')';
            fileRows_.emplace_back(new Statement(db_, sql.c_str()));
        }
        // Every per-file table, the action tables too: a file read again without
        // them loses those it had.
        for (size_t t = 0; t < kArchiveTableCount; ++t)
            deletes_.emplace_back(new Statement(
                db_, (std::string("DELETE FROM ") + kArchiveTables[t].table + " WHERE file_id = ?1").c_str()));
        deletes_.emplace_back(new Statement(db_, "DELETE FROM files WHERE file_id = ?1"));
        insert_.reset(new Statement(db_, "INSERT INTO files (path, size, mtime_ns, sha256, program_version,"
                                         " schema_version, error, game_id, version, map, map_path, map_sha1,"
                                         " map_checksum, game_type, team_shape, matchup, platform, duration_ms,"
                                         " winner_team, winner_rule) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9,"
                                         " ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)"));
        touch_.reset(new Statement(db_, "UPDATE files SET size = ?2, mtime_ns = ?3, vanished = 0 WHERE path = ?1"));
        vanish_.reset(new Statement(db_, "UPDATE files SET vanished = 1 WHERE path = ?1"));
        // The games of a transaction's files anew at its end, all at once: ?1
        // is a JSON array of their ids.
        dropGame_.reset(new Statement(db_, "DELETE FROM games WHERE game_id IN (SELECT value FROM json_each(?1))"));
        game_.reset(new Statement(db_,
            "INSERT INTO games SELECT game_id, file_id, perspectives, version, map, map_path, map_sha1, map_checksum,"
            " game_type, team_shape, matchup, platform, duration_ms, winner_team, winner_rule FROM"
            " (SELECT *, count(*) OVER game AS perspectives, row_number() OVER"
            " (game ORDER BY duration_ms DESC, CAST(path AS BLOB)) AS pick"
            " FROM files WHERE game_id IN (SELECT value FROM json_each(?1)) WINDOW game AS (PARTITION BY game_id))"
            " WHERE pick = 1"));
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
        std::unordered_set<std::string> seen;
        for (BatchInput& input : found) {
            std::string path = AbsolutePath(input.path);
            if (!seen.insert(path).second)
                continue;  // named twice: one row
            // A file held is looked at here, to pass it by when it is as held;
            // another one on its worker.
            sqlite3_int64 size = 0, mtime = 0;
            auto known = known_.find(path);
            if (known != known_.end() && StatOf(path, &size, &mtime) && !known->second.vanished &&
                known->second.size == size && known->second.mtime == mtime && Current(known->second)) {
                ++held_;
                continue;
            }
            input.path = path;
            inputs_.push_back(input);
            sizes_.push_back(size);
            mtimes_.push_back(mtime);
            looked_.push_back(known != known_.end());
        }
        reads_.resize(inputs_.size());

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
            batch.deliver = [this](size_t i, std::string&, bool) { return Hand(i); };
            std::thread writer([this] { Write(); });
            status = RunBatch(inputs_, batch);
            {
                std::lock_guard<std::mutex> held(lock_);
                handedAll_ = true;
            }
            handed_.notify_all();
            writer.join();
        }
        if (!failed_)
            MarkVanished(seen);
        if (!failed_ && !Games()) {
            archive_.Fail("cannot write");
            failed_ = true;
        }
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
    // differ from the row held; the document becomes the rows here, so that the
    // writer only binds them.
    bool Render(size_t i, std::string* line)
    {
        const BatchInput& input = inputs_[i];
        reads_[i] = keptReads_.Take();
        Read& read = *reads_[i];
        read.unchanged = false;
        read.made = true;
        if (!looked_[i])
            StatOf(input.path, &sizes_[i], &mtimes_[i]);
        read.sha256.clear();  // no hash: the file could not be listed
        if (input.error.empty())
            HashOf(input.path, &read.sha256);
        auto known = known_.find(input.path);
        if (!read.sha256.empty() && known != known_.end() && known->second.sha256 == read.sha256 &&
            Current(known->second)) {
            read.unchanged = true;
            line->clear();
            return true;
        }
        // The document goes into a buffer kept for the next file: a new one
        // grown by doubling for each file held every worker up on the heap's
        // one lock. A file that does not load gets its error line as --jsonl
        // writes it.
        Kept<Workspace>::Held space(workspaces_);
        Output& document = space->document;
        std::string& text = document.Buffer();
        text.clear();
        bool loaded = RenderJson(input, view_, &sink_, document);
        read.made = space->rows.Rows(text, !loaded, tables_, &read.file, &read.tables);
        line->clear();
        if (text.capacity() > kKeptDocument)
            std::string().swap(text);
        return loaded;
    }

    static const size_t kKeptDocument = size_t(1) << 20;

    // On the calling thread, in input order: the file goes to the writer's
    // queue, so that the runner hands out the next files while it writes.
    // Waits while the queue is full, which bounds the rows held. The writer is
    // woken for kWake files at once: one wake a file cost this thread, which
    // hands every file out, a system call each.
    bool Hand(size_t i)
    {
        std::unique_lock<std::mutex> held(lock_);
        room_.wait(held, [&] { return queue_.size() < kQueued || failed_; });
        if (failed_)
            return false;
        queue_.push_back(i);
        if (queue_.size() == kWake)
            handed_.notify_one();
        return true;
    }

    // The writer's thread: the files in the order handed, until all are.
    void Write()
    {
        std::vector<size_t> taken;
        for (;;) {
            {
                std::unique_lock<std::mutex> held(lock_);
                handed_.wait(held, [&] { return queue_.size() >= kWake || handedAll_; });
                if (queue_.empty())
                    return;
                taken.assign(queue_.begin(), queue_.end());
                queue_.clear();
            }
            room_.notify_one();
            for (size_t i : taken) {
                if (!Deliver(i)) {
                    std::lock_guard<std::mutex> held(lock_);
                    failed_ = true;
                    queue_.clear();
                    room_.notify_all();
                    return;
                }
            }
        }
    }

    // On the writer's thread.
    bool Deliver(size_t i)
    {
        bool unchanged = reads_[i]->unchanged;
        bool done = unchanged ? touch_->BindPath(1, inputs_[i].path).Bind(2, sizes_[i]).Bind(3, mtimes_[i]).Run()
                              : Replace(i);
        ++(unchanged ? checked_ : read_);
        bytesInTransaction_ += reads_[i]->Size();
        if (reads_[i]->Held() <= kKeptRead)
            keptReads_.Give(std::move(reads_[i]));
        reads_[i].reset();
        if (!done)
            return archive_.Fail("cannot write");
        if (++inTransaction_ >= kFilesPerTransaction || bytesInTransaction_ >= kBytesPerTransaction) {
            inTransaction_ = 0;
            bytesInTransaction_ = 0;
            if (!Games() || !archive_.Exec("COMMIT") || !archive_.Exec("BEGIN IMMEDIATE"))
                return archive_.Fail("cannot write");
        }
        return true;
    }

    // The games of the files written since the last call anew, their facts
    // from the longest perspective.
    bool Games()
    {
        if (games_.empty())
            return true;
        games_.insert(games_.begin(), '[');
        games_ += ']';
        bool done = dropGame_->BindStatic(1, games_.data(), games_.size()).Run() &&
                    game_->BindStatic(1, games_.data(), games_.size()).Run();
        games_.clear();
        return done;
    }

    // The file's rows in place of those held of its path; its games are
    // rebuilt at the end of the transaction.
    bool Replace(size_t i)
    {
        const std::string& path = inputs_[i].path;
        auto known = known_.find(path);
        if (known != known_.end()) {
            for (const auto& statement : deletes_)
                if (!statement->Bind(1, known->second.fileId).Run())
                    return false;
            if (!known->second.gameId.empty())
                AppendJsonString(&games_, known->second.gameId.data(), known->second.gameId.size());
        }
        Read& read = *reads_[i];
        if (!read.made)
            return false;
        insert_->BindPath(1, path).Bind(2, sizes_[i]).Bind(3, mtimes_[i]);
        if (read.sha256.empty())
            insert_->BindNull(4);
        else
            insert_->Bind(4, read.sha256);
        insert_->BindStatic(5, VESMARK_VERSION, strlen(VESMARK_VERSION)).Bind(6, kSchemaVersion);
        BindCells(insert_->get(), 7, read.file, 0, static_cast<int>(read.file.cells.size()));
        if (!insert_->Run())
            return false;
        sqlite3_int64 fileId = sqlite3_last_insert_rowid(db_);
        for (size_t t = 0; t < read.tables.size(); ++t) {
            Statement& insert = *fileRows_[t];
            const Cells& rows = read.tables[t];
            int columns = kArchiveTables[t].columns;
            for (size_t at = 0; at < rows.cells.size(); at += static_cast<size_t>(columns)) {
                insert.Bind(1, fileId);
                BindCells(insert.get(), 2, rows, at, columns);
                if (!insert.Run())
                    return false;
            }
        }
        const Cell& gameId = read.file.cells[1];
        if (gameId.type == Cell::Text && gameId.size > 0)
            AppendJsonString(&games_, read.file.bytes.data() + gameId.integer, gameId.size);
        return true;
    }

    // A file held and gone from disk stays, marked; named again, it is read.
    void MarkVanished(const std::unordered_set<std::string>& seen)
    {
        for (const auto& [path, known] : known_) {
            if (known.vanished || seen.count(path) != 0)
                continue;
            if (!Gone(path))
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
    std::vector<char> looked_;  // the size and time taken before the run
    std::vector<std::unique_ptr<Read>> reads_;  // from Render to Deliver
    Kept<Read> keptReads_;
    Kept<Workspace> workspaces_;
    std::string games_;  // the transaction's game ids, for json_each()
    size_t tables_ = 0;         // of kArchiveTables, those written
    std::vector<std::unique_ptr<Statement>> fileRows_;
    std::vector<std::unique_ptr<Statement>> deletes_;
    std::unique_ptr<Statement> insert_, touch_, vanish_, dropGame_, game_;
    // The files handed to the writer and not yet taken (lock_).
    static const size_t kQueued = 64;
    static const size_t kWake = 16;
    std::mutex lock_;
    std::condition_variable handed_, room_;
    std::deque<size_t> queue_;
    bool handedAll_ = false;
    int inTransaction_ = 0;
    size_t bytesInTransaction_ = 0;
    size_t read_ = 0, checked_ = 0, held_ = 0, vanished_ = 0;
    bool failed_ = false;
};

}  // namespace

int RunIndex(const std::string& archivePath, const std::vector<std::string>& arguments, const IndexOptions& options)
{
    UseArchiveMemory();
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
std::string CellText(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return "";
    case SQLITE_BLOB: {
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return HexBytes(bytes, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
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
    UseArchiveMemory();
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
                row.push_back(CellText(statement, c));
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
