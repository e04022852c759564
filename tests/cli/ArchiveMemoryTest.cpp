// SQLite's allocator for the archive: what each request gets, blocks that
// keep their bytes when resized and are taken again once freed, several
// threads at once, and SQLite itself running on it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveMemory.h"

namespace {

// Blocks are filled with a pattern made from a seed and read back later, so a byte that was lost,
// or overwritten through another block, shows as a mismatch. The tests go from single requests,
// through one block resized across small and large sizes, to four threads that each fill and check
// blocks of their own. The last test puts SQLite on the allocator, which has to happen before the
// process first opens a database, and compares query results with sums worked out in C++.
void Fill(void* block, int bytes, unsigned char seed)
{
    unsigned char* at = static_cast<unsigned char*>(block);
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(seed + i * 7);
}

// Needs the seed given to Fill, but may check fewer bytes than were filled, which is how the start
// of a resized block is tested. With seed 9 the byte at index 2 must be 9 + 14 = 23; values wrap
// at 256.
bool Holds(const void* block, int bytes, unsigned char seed)
{
    const unsigned char* at = static_cast<const unsigned char*>(block);
    for (int i = 0; i < bytes; ++i)
        if (at[i] != static_cast<unsigned char>(seed + i * 7))
            return false;
    return true;
}

TEST(ArchiveMemory, EachRequestGetsItsRoundedSize)
{
    struct Row {
        int bytes;
        int rounded;
        const char* why;
    };
    // Above 128 the expected sizes step by a quarter of the power of two below: 4104 is past 4096,
    // so it gets 4096 + 1024 = 5120. Past 65536 they are whole 4096-byte pages less 8 bytes: 65537
    // + 8 needs 17 pages, 69632 bytes, which leaves 69624.
    const Row rows[] = {
        {1, 16, "the smallest class"},
        {16, 16, "a class exactly"},
        {17, 32, "the next one up"},
        {128, 128, "the last class of 16-byte steps"},
        {129, 160, "a quarter past 128"},
        {4096, 4096, "a page"},
        {4104, 5120, "a page and its cache header"},
        {65536, 65536, "the largest class"},
        {65537, 69624, "past it: pages of its own, less the header"},
        {1 << 20, (1 << 20) + 4088, "a megabyte"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The size predicted from the request alone must equal the size later read from the block
        // itself.
        EXPECT_EQ(ArchiveMemoryRoundup(row.bytes), row.rounded);
        void* block = ArchiveMemoryAllocate(row.bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
        EXPECT_EQ(ArchiveMemorySize(block), row.rounded);
        Fill(block, row.rounded, 3);  // every byte of it is usable
        EXPECT_TRUE(Holds(block, row.rounded, 3));
        ArchiveMemoryFree(block);
    }
    // Requests of zero or less give null, and null is accepted where a block is expected, with
    // size 0.
    EXPECT_EQ(ArchiveMemoryAllocate(0), nullptr);
    EXPECT_EQ(ArchiveMemoryAllocate(-5), nullptr);
    EXPECT_EQ(ArchiveMemorySize(nullptr), 0);
    ArchiveMemoryFree(nullptr);
}

TEST(ArchiveMemory, ResizedBlocksKeepTheirBytesAndFreedOnesAreTakenAgain)
{
    // 40 bytes round up to 48, so the resize to 48 below still fits and must return the same
    // pointer.
    void* block = ArchiveMemoryAllocate(40);
    Fill(block, 40, 9);
    EXPECT_EQ(ArchiveMemoryResize(block, 48), block);  // within its class: in place
    block = ArchiveMemoryResize(block, 3000);           // another class
    ASSERT_NE(block, nullptr);
    // Only the 40 bytes filled so far have a known value; the rest of the 3000 is unspecified
    // until the next Fill.
    EXPECT_TRUE(Holds(block, 40, 9));
    Fill(block, 3000, 11);
    block = ArchiveMemoryResize(block, 200000);  // large
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(Holds(block, 3000, 11));
    Fill(block, 200000, 13);
    // 150000 is still above 65536, the largest class, so the block stays a large one.
    EXPECT_EQ(ArchiveMemoryResize(block, 150000), block);  // a large block shrunk stays
    block = ArchiveMemoryResize(block, 100);               // small again: moved, its start kept
    ASSERT_NE(block, nullptr);
    // 100 rounds up to 112, the next multiple of 16.
    EXPECT_EQ(ArchiveMemorySize(block), 112);
    EXPECT_TRUE(Holds(block, 100, 13));
    ArchiveMemoryFree(block);

    // 700 and 680 both fall between 640 and 768, so both get 768 bytes and the second request can
    // take the block just freed.
    void* first = ArchiveMemoryAllocate(700);
    ArchiveMemoryFree(first);
    void* again = ArchiveMemoryAllocate(680);  // the same class
    EXPECT_EQ(again, first);
    ArchiveMemoryFree(again);
}

TEST(ArchiveMemory, ThreadsAtOnceKeepTheirOwnBytes)
{
    auto work = [](unsigned seed, bool* ok) {
        std::mt19937 random(seed);
        std::vector<std::pair<void*, int>> held;
        for (int step = 0; step < 20000; ++step) {
            // Two steps in three allocate until 64 blocks are held; at 64 a step can only free,
            // which bounds the memory in use.
            if (held.size() < 64 && random() % 3 != 0) {
                // Sizes are mostly 1 to 600, but about one in sixteen is drawn from up to 100000,
                // so blocks past the largest class are mixed in.
                int bytes = 1 + static_cast<int>(random() % (random() % 16 == 0 ? 100000 : 600));
                void* block = ArchiveMemoryAllocate(bytes);
                if (block == nullptr) {
                    *ok = false;
                    return;
                }
                // The seed is the low byte of the size, so the pair in held is enough to check the
                // block later: 600 bytes gives seed 88.
                Fill(block, bytes, static_cast<unsigned char>(bytes));
                held.emplace_back(block, bytes);
            } else if (!held.empty()) {
                size_t at = random() % held.size();
                if (!Holds(held[at].first, held[at].second, static_cast<unsigned char>(held[at].second)))
                    *ok = false;
                ArchiveMemoryFree(held[at].first);
                // The last entry fills the gap, so removal moves no other entries; order in held
                // does not matter.
                held[at] = held.back();
                held.pop_back();
            }
        }
        for (auto& block : held)
            ArchiveMemoryFree(block.first);
    };
    // Each thread writes only its own element, and the results are read after the joins, so no
    // lock is needed.
    bool ok[4] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(work, t + 1, &ok[t]);
    for (std::thread& thread : threads)
        thread.join();
    for (bool each : ok)
        EXPECT_TRUE(each);
}

// The only test here that uses SQLite: the allocator goes in before SQLite starts.
TEST(ArchiveMemory, SqliteRunsOnIt)
{
    ASSERT_TRUE(UseArchiveMemory());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EXPECT_FALSE(UseArchiveMemory());  // SQLite started: left as it is
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT);"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
                               " INSERT INTO t SELECT i, printf('%0*d', i % 300, i) FROM n;"
                               "CREATE INDEX tv ON t(v);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    // What the rows hold, counted here: v is i padded with zeros to i % 300 digits.
    sqlite3_int64 unpadded = 0, lengths = 0;
    for (int i = 1; i <= 20000; ++i) {
        int digits = static_cast<int>(std::to_string(i).size());
        // As text, a padded value starts with '0' and sorts below '1', while an unpadded one sorts
        // at or above it. 303 has width 3 and stays "303", which counts; 305 has width 5 and
        // becomes "00305", which does not.
        unpadded += i % 300 <= digits;
        lengths += std::max(digits, i % 300);
    }
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT (SELECT count(*) FROM t WHERE v >= '1'), sum(length(v)) FROM t", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(statement, 0), unpadded);
    EXPECT_EQ(sqlite3_column_int64(statement, 1), lengths);
    // The statement must go before the connection, since sqlite3_close refuses with SQLITE_BUSY
    // while one is open.
    sqlite3_finalize(statement);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

}  // namespace
