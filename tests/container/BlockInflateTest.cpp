// The blocks of the later versions: a block the data needs that is cut short or
// corrupted fails the load, whichever inflater reads it and on however many
// threads; what loads, loads the same everywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Replay.h"
#include "base/LittleEndian.h"
#include "container/BlockInflate.h"
#include "VersionWriter.h"

using namespace fixture;

namespace {

// Used to work out how many blocks a stream fills, and as the size from which the false sizes
// below deviate.
const size_t kBlockBytes = 8192;

// Two players and a chat of noise that no compression shrinks: about 25 blocks,
// enough for four threads.
Bytes GameStream(char range, size_t* blocks)
{
    // Returns the decompressed stream, header and data, and sets blocks to its length divided by
    // the block size, rounded up. The 800 messages of 240 bytes alone make 192000 bytes, more than
    // 23 blocks.
    VersionedReplayPlan plan = TwoPlayersPlan(range);
    VersionedDataWriter data;
    data.StartBlocks();
    uint32_t state = 11;
    for (int i = 0; i < 800; ++i) {
        std::string noise(240, ' ');
        for (char& c : noise) {
            // A linear congruential generator in wrapping 32-bit arithmetic from a fixed start, so
            // the noise and the block count are the same in each run.
            state = state * 1103515245u + 12345u;
            // Takes the upper bits, since the low ones of such a generator repeat after short
            // periods. The range 1 to 255 leaves out NUL, which would end the text early.
            c = static_cast<char>(1 + (state >> 16) % 255);
        }
        // One command per round, by players 1 and 2 in turn, which accounts for the 800 entries
        // that the test below expects.
        data.TimeSlot(0x1F, 100, {CommandBlock(1 + i % 2, {0x18, 0x01, 0x00})}).Chat(1, 0x10, 0, noise);
    }
    data.Raw({0x00});
    plan.data = data.Get();
    Bytes stream = VersionedHeaderBytes(plan.header);
    stream.insert(stream.end(), plan.data.begin(), plan.data.end());
    *blocks = (stream.size() + kBlockBytes - 1) / kBlockBytes;
    return stream;
}

// Where block k's header begins in a file of 68-byte container header.
size_t BlockStart(const Bytes& file, int headerSize, size_t k)
{
    size_t at = 68;
    // Walks over k blocks by the compressed size at the start of each header, 16 bits in the
    // 8-byte form and 32 bits in the 12-byte one. The file must therefore hold k whole blocks with
    // true sizes; k = 0 gives 68.
    for (size_t i = 0; i < k; ++i)
        at += headerSize + (headerSize == 8 ? ReadU16(&file[at]) : ReadU32(&file[at]));
    return at;
}

// The entries are recorded for a failed load too, so that a test can see whether it left any
// behind.
struct Outcome {
    bool loaded;
    int32_t entries;
    std::string errors;
};

Outcome LoadWith(const Bytes& bytes, Inflater inflater, unsigned threads)
{
    // The inflater and the thread count are settings outside the Replay, so they have to be set
    // before the load and put back below, or later tests would run with them.
    SetLoadInflater(inflater);
    SetInflateThreads(threads);
    Replay replay;
    testing::internal::CaptureStderr();
    bool loaded = LoadReplay(&replay, WriteTempFile(bytes, "inflate.w3g").c_str());
    // The members are filled from left to right after the load has returned. Fetching the captured
    // text also ends the capture, so it is done once per call.
    Outcome outcome{loaded, replay.actions.count, testing::internal::GetCapturedStderr()};
    SetLoadInflater(FastestInflater());
    SetInflateThreads(0);
    return outcome;
}

// ISA-L is listed only when it was built in; without it the tests still run with zlib.
std::vector<Inflater> Inflaters()
{
    std::vector<Inflater> kinds = {Inflater::Zlib};
    if (IsalBuilt())
        kinds.push_back(Inflater::Isal);
    return kinds;
}

}  // namespace

TEST(VersionedBlocks, CutOrCorruptedBlocksFailTheLoadWithEitherInflater)
{
    for (char range : {'E', 'F'}) {
        // The two formats differ in their block headers, which BlockStart needs to know to find
        // the cuts.
        int headerSize = range == 'E' ? 8 : 12;
        size_t blocks = 0;
        Bytes stream = GameStream(range, &blocks);
        VersionedReplayPlan plan = TwoPlayersPlan(range);
        // Each call starts from a new writer, so one case's change does not reach the next. The
        // change is applied after Stream because it refers to blocks by their index.
        auto fileWith = [&](auto change) {
            VersionedFileWriter file(1);
            file.Patch(plan.patch).BuildNumber(plan.build).Stream(stream);
            change(file);
            return file.Build();
        };
        // Takes its bytes by value and so leaves whole intact for the other cases.
        auto cut = [](Bytes bytes, size_t keep) {
            bytes.resize(keep);
            return bytes;
        };
        size_t last = blocks - 1;
        Bytes whole = fileWith([](VersionedFileWriter&) {});
        // Makes sure that the indexes edited below exist with blocks to spare behind them, and
        // that four threads have work to share.
        ASSERT_GT(blocks, 20u);

        // In a payload p[0] and p[1] are the zlib header, p[2] the first deflate byte. Setting
        // bits 1 and 2 of p[2] gives the reserved type 3. Flipping a bit of p[1] breaks the rule
        // that the header is a multiple of 31, whereas 0x78BB = 31 * 997 keeps it, so that case
        // fails for its dictionary flag alone. Flipping p.back() changes the Adler-32 and no data.
        // The sizes 0xFFFF and 0x7FFFFFFF suit the 16-bit and 32-bit fields.
        struct Case {
            const char* name;
            Bytes bytes;
            const char* error;  // null: it loads
        } cases[] = {
            {"whole", whole, nullptr},
            {"streams ended by a sync flush", fileWith([](VersionedFileWriter& f) { f.SyncFlush(); }), nullptr},
            {"an Adler-32 that does not match its stream's bytes",
             fileWith([](VersionedFileWriter& f) { f.EditPayload(3, [](Bytes& p) { p.back() ^= 0xFF; }); }),
             "corrupted"},
            {"bytes behind the last block", fileWith([](VersionedFileWriter& f) { f.Trailing(Bytes(40, 0x4E)); }),
             nullptr},
            {"cut inside the last block's stream", cut(whole, whole.size() - 10), "cut short"},
            {"cut inside a block header", cut(whole, BlockStart(whole, headerSize, 5) + 5), "cut short"},
            {"cut between two blocks", cut(whole, BlockStart(whole, headerSize, 5)), "cut short"},
            {"cut behind the container header", cut(whole, 68), "cut short"},
            {"a reserved deflate block type",
             fileWith([](VersionedFileWriter& f) { f.EditPayload(4, [](Bytes& p) { p[2] |= 0x06; }); }), "corrupted"},
            {"a zlib header whose check bits are wrong",
             fileWith([](VersionedFileWriter& f) { f.EditPayload(4, [](Bytes& p) { p[1] ^= 0x01; }); }), "corrupted"},
            {"a zlib header asking for a preset dictionary",
             fileWith([](VersionedFileWriter& f) { f.EditPayload(4, [](Bytes& p) { p[0] = 0x78, p[1] = 0xBB; }); }),
             "corrupted"},
            {"a stream cut inside, its lengths following",
             fileWith([](VersionedFileWriter& f) { f.EditPayload(6, [](Bytes& p) { p.resize(p.size() / 2); }); }),
             "corrupted"},
            {"a stream of fewer bytes than its block states",
             fileWith([](VersionedFileWriter& f) { f.DeclaredSize(6, kBlockBytes + 1); }), "corrupted"},
            {"the last block's stream ends before its stated size, behind the data's end",
             fileWith([&](VersionedFileWriter& f) { f.DeclaredSize(last, kBlockBytes + 64); }), "corrupted"},
            {"a block stating more than its stream could hold",
             fileWith([&](VersionedFileWriter& f) { f.DeclaredSize(2, range == 'E' ? 0xFFFF : 0x7FFFFFFF); }),
             "corrupted"},
        };
        // One plain run on the whole file sets the measure; the assertions stop the test here if
        // the input itself does not load.
        Outcome reference = LoadWith(whole, Inflater::Zlib, 1);
        ASSERT_TRUE(reference.loaded) << reference.errors;
        ASSERT_EQ(reference.entries, 800);
        for (const Case& c : cases) {
            for (Inflater inflater : Inflaters()) {
                for (unsigned threads : {1u, 4u}) {
                    SCOPED_TRACE(std::string(1, range) + ": " + c.name + (inflater == Inflater::Isal ? ", ISA-L" : ", zlib") +
                                 ", " + std::to_string(threads) + " threads");
                    Outcome outcome = LoadWith(c.bytes, inflater, threads);
                    // A file that loads must give as many entries as the reference, whichever
                    // inflater and thread count read it.
                    if (c.error == nullptr) {
                        EXPECT_TRUE(outcome.loaded) << outcome.errors;
                        EXPECT_EQ(outcome.entries, reference.entries);
                    } else {
                        EXPECT_FALSE(outcome.loaded);
                        // A failed load must not leave the entries of the blocks that came before
                        // the bad one.
                        EXPECT_EQ(outcome.entries, 0);
                        EXPECT_NE(outcome.errors.find(c.error), std::string::npos) << outcome.errors;
                    }
                }
            }
        }
    }
}

// The block a corrupted file names is the first that fails, wherever the threads
// come to it.
TEST(VersionedBlocks, TheFirstBadBlockIsNamed)
{
    size_t blocks = 0;
    Bytes stream = GameStream('F', &blocks);
    VersionedReplayPlan plan = TwoPlayersPlan('F');
    VersionedFileWriter file(1);
    file.Patch(plan.patch).BuildNumber(plan.build).Stream(stream);
    // The indexes count from 0 and the message from 1, so k = 7 is reported as block 8. The other
    // two bad blocks lie far enough behind for another thread to reach one of them first, and must
    // not be the ones named.
    for (size_t k : {7u, 15u, 16u})
        file.EditPayload(k, [](Bytes& p) { p[2] |= 0x06; });
    Bytes bytes = file.Build();
    for (Inflater inflater : Inflaters()) {
        for (unsigned threads : {1u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            Outcome outcome = LoadWith(bytes, inflater, threads);
            EXPECT_FALSE(outcome.loaded);
            // The total is part of the expected text, so the test also checks that the blocks are
            // counted as GameStream does.
            EXPECT_NE(outcome.errors.find("block 8 of " + std::to_string(blocks) + " is corrupted"), std::string::npos)
                << outcome.errors;
        }
    }
}

// A fixed-code block of eight bytes that ends on the last bit but one of a byte,
// then a block of one byte more: ISA-L reads the first block as the stream's
// last and ends it on the byte, so the rest must be read from the bit where it
// ended, by either inflater alike.
TEST(VersionedBlocks, AStreamIsWholeAtItsOwnLengthOnlyWithEitherInflater)
{
    const Bytes stream = {0x78, 0x9C, 0x0A, 0xFD, 0x01, 0x01, 0x00, 0x71, 0x00};
    // The stream holds 8 + 1 = 9 bytes. Stating 8 stops after the first block with data left over,
    // stating 10 asks for more than there is, and both must be refused.
    const struct {
        uint32_t stated;
        bool whole;
    } cases[] = {{8, false}, {9, true}, {10, false}};
    for (Inflater kind : {Inflater::Zlib, Inflater::Isal}) {
        if (kind == Inflater::Isal && !IsalBuilt())
            continue;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind == Inflater::Zlib ? "zlib" : "ISA-L") + ", stated " + std::to_string(c.stated));
            // A new inflater for each case, so nothing carries over from the one before; the test
            // owns it and releases it below.
            BlockInflater* inflater = NewBlockInflater(kind);
            ASSERT_NE(inflater, nullptr);
            // The output is exactly as large as the stated size, with no room for a byte beyond
            // it.
            Bytes in = stream, out(c.stated);
            // An expectation rather than an assertion, so that a mismatch still reaches the
            // release on the next line.
            EXPECT_EQ(InflateBlock(inflater, in.data(), static_cast<uint32_t>(in.size()), out.data(), c.stated), c.whole);
            ReleaseBlockInflater(inflater);
        }
    }
}
