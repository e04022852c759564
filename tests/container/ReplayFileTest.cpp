/*
 * Builds replay files in memory, loads them from disk with ReadReplayFile and compares what comes
 * back: the record, its data buffer, the messages and, outside Windows, where each decompression
 * was allowed to write. Table rows describe a file through a writer; ReadBytes then puts it in a
 * temporary file, empties the shared list of uncompress calls and loads it under Capture.
 * ExpectSlots reads that list afterwards, so it has to run after the load it judges and before the
 * next one. The Read object owns the loaded record and releases it even when an ASSERT leaves the
 * test early.
 */
#include "container/ReplayFile.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ReplayWriter.h"
#include "Support.h"
#include "VersionWriter.h"
#include "base/Diagnostics.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

// zlib is not built with the sanitizer, so a write past the data buffer inside
// uncompress would go unseen. This program's own uncompress records where each
// call may write and hands the work to zlib. (A static zlib, as on Windows,
// would clash with it.)
#if !defined(_WIN32)
#define VESMARK_RECORD_UNCOMPRESS 1
namespace {
// The arguments of one call as they stood on entry. The pointer is kept only to work out an offset
// later and is not read through.
struct UncompressCall {
    const Bytef* dest;
    uLong capacity;
    uLong sourceLen;
};
// Grows with each call in the whole program, so a test that looks at it has to start from an empty
// list.
std::vector<UncompressCall> uncompressCalls;
}  // namespace

// C linkage gives this the name zlib's own function has, so calls to uncompress from the code
// under test are bound here at link time.
extern "C" int uncompress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen)
{
    // Recorded before the work is done, because zlib overwrites *destLen with the number of bytes
    // it produced and the capacity would be lost.
    uncompressCalls.push_back({dest, *destLen, sourceLen});
    // uncompress2 takes the source length by pointer and stores the number of bytes consumed
    // there, so it gets a local copy.
    uLong length = sourceLen;
    return uncompress2(dest, destLen, source, &length);
}
#endif

using fixture::Block;
using fixture::Bytes;
using fixture::ReplayFileWriter;
using support::Capture;
using support::TempFile;

namespace {

// Takes the string's length, so no terminating zero ends up in the bytes.
Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Uses the payload as the compressed bytes without compressing it, and takes the declared
// decompressed size separately. The two can therefore disagree, which the rows for invalid,
// overlong and short streams depend on. Both sizes are 16 bits wide, so a payload may have at most
// 65535 bytes.
Block RawBlock(const Bytes& payload, uint16_t decompressedSize)
{
    Block block;
    block.payload = payload;
    block.compressedSize = static_cast<uint16_t>(payload.size());
    block.decompressedSize = decompressedSize;
    return block;
}

// The block header still declares the full compressed size; only the bytes that follow it are
// limited to keepBytes. With keepBytes 0 the file ends directly behind the block header.
Block CutBlock(const Bytes& decompressed, size_t keepBytes)
{
    Block block = RawBlock(fixture::Compress(decompressed), static_cast<uint16_t>(decompressed.size()));
    block.truncated = true;
    block.keepBytes = keepBytes;
    return block;
}

// Assigning a new record to file does not release the former one, so one object serves several
// loads only while the earlier ones gave null, as in the refusal test.
struct Read {
    ReplayFile* file = nullptr;
    support::Output output;
    ~Read() { ReleaseReplayFile(file); }
};

void ReadBytes(const Bytes& bytes, Read* read)
{
    // The file is removed when this function returns, so the tests examine the record after its
    // source is gone.
    TempFile temp(bytes);
#ifdef VESMARK_RECORD_UNCOMPRESS
    // Drops the calls of earlier rows and tests, which would otherwise be compared with the slots
    // of this load.
    uncompressCalls.clear();
#endif
    read->output = Capture([&] { read->file = ReadReplayFile(temp.path()); });
}

// Each call of uncompress as (offset of its slot in the data, capacity,
// compressed bytes), in call order; every slot must lie inside the buffer.
struct Slot {
    // Signed, so that a write position in front of the buffer shows as a negative offset instead
    // of a huge positive one.
    long offset;
    unsigned long capacity;
    unsigned long compressed;
    bool operator==(const Slot& other) const
    {
        return offset == other.offset && capacity == other.capacity && compressed == other.compressed;
    }
};

#ifdef VESMARK_RECORD_UNCOMPRESS
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Slot.
// It makes a failed comparison print the numbers instead of raw bytes.
void PrintTo(const Slot& slot, std::ostream* os)
{
    *os << "{" << slot.offset << ", " << slot.capacity << ", " << slot.compressed << "}";
}
#endif

// Needs a record whose data pointer is set, since offsets are measured from it. Without the
// recording uncompress it checks nothing, and the rows rest on the data comparison alone.
void ExpectSlots(const ReplayFile* file, const std::vector<Slot>& expected)
{
#ifdef VESMARK_RECORD_UNCOMPRESS
    std::vector<Slot> slots;
    for (const UncompressCall& call : uncompressCalls) {
        long offset = static_cast<long>(call.dest - file->data);
        EXPECT_GE(offset, 0);
        // Equality is allowed: a full last slot ends exactly at dataSize, and an empty slot may
        // start there, such as offset 8 with capacity 0 in a buffer of 8 bytes.
        EXPECT_LE(offset + static_cast<long>(call.capacity), static_cast<long>(file->header.dataSize));
        slots.push_back({offset, call.capacity, call.sourceLen});
    }
    // Comparing whole vectors also fixes the number and order of the calls, so a block that should
    // have been dropped shows up as an extra entry.
    EXPECT_EQ(slots, expected);
#else
    (void)file;
    (void)expected;
#endif
}

TEST(ReadReplayFile, RefusesWhatItCannotOpenOrHoldsNoWholeHeader)
{
    Read read;
    read.output = Capture([&] { read.file = ReadReplayFile(nullptr); });
    EXPECT_EQ(read.file, nullptr);
    EXPECT_EQ(read.output.err, "");

    read.output = Capture([&] { read.file = ReadReplayFile("/nonexistent/dir/none.w3g"); });
    EXPECT_EQ(read.file, nullptr);
    // Only the prefix is compared, because the system's own error text follows it.
    EXPECT_EQ(read.output.err.rfind("open: ", 0), 0u) << read.output.err;

    Bytes header = ReplayFileWriter().AddBlock(Text("abc")).Build();
    // The header takes 64 bytes, so 63 is the longest file that must still be refused for want of
    // a whole one.
    for (size_t size : {0, 1, 40, 63}) {
        SCOPED_TRACE(size);
        ReadBytes(Bytes(header.begin(), header.begin() + static_cast<long>(size)), &read);
        EXPECT_EQ(read.file, nullptr);
        EXPECT_EQ(read.output.err, size == 0 ? "read: empty file\n" : "read: cut short\n");
        // The first line break is also the last character, so exactly one line was written.
        EXPECT_EQ(read.output.err.find('\n'), read.output.err.size() - 1);
        EXPECT_EQ(read.output.out, "");
    }
}

// A sink that collects gets every message as the streams would, in the order
// made, and neither stream gets any: a worker's load hands them over as text.
TEST(ReadReplayFile, ACollectingSinkTakesTheMessagesAsText)
{
    std::string collected;
    DiagnosticSink sink;
    sink.collected = &collected;
    // Long enough to show that a formatted message reaches the collected text uncut.
    std::string longName(600, 'x');
    ReplayFile* file = nullptr;
    support::Output output = Capture([&] {
        file = ReadReplayFile("/nonexistent/dir/none.w3g", &sink);
        ReportNotice(&sink, "Too big - creating temp buffer!\n");
        ReportWarning(&sink, "Error - player %s\n", longName.c_str());
        // Set directly before the report, since the expected text ends with strerror of this value
        // and the calls before it may have changed errno.
        errno = ENOMEM;
        ReportError(&sink, "");
        // Set last, so the messages above are collected and only the one after it must be missing
        // from the text.
        sink.quiet = true;
        ReportWarning(&sink, "not said\n");
    });
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(output.err + output.out, "");
    EXPECT_EQ(collected, std::string("open: No such file or directory\nToo big - creating temp buffer!\n") +
                             "Error - player " + longName + "\n" + strerror(ENOMEM) + "\n");
}

// What is wrong with the file itself, told to a caller that says it itself:
// nothing reaches the diagnostics.
TEST(ReadReplayFile, TellsWhatIsWrongWithTheFile)
{
    DiagnosticSink told;
    told.fileProblemsTold = true;
    Bytes classic = ReplayFileWriter().AddBlock(Text("abc")).Build();
    Bytes signed_ = fixture::VersionedFileWriter().Patch(26).BuildNumber(6059).Stream(Bytes(100, 7)).Build();
    // The same content as the file above, but with a size field one greater than its real length,
    // so it counts as cut short although no block is damaged. That is why a record is still
    // expected.
    Bytes bigger = fixture::VersionedFileWriter()
                       .Patch(26)
                       .BuildNumber(6059)
                       .Stream(Bytes(100, 7))
                       .FileSizeField(static_cast<uint32_t>(signed_.size() + 1))
                       .Build();
    Bytes prefixed = Concat({fixture::GrbnPrefix(4096, 60000), signed_});
    struct Row {
        const char* name;
        Bytes bytes;
        FileProblem problem;
        bool record;  // a record comes back all the same
    } rows[] = {
        {"empty", {}, FileProblem::Empty, false},
        {"a header cut short", Bytes(classic.begin(), classic.begin() + 40), FileProblem::CutShort, false},
        {"classic, whole", classic, FileProblem::None, true},
        {"classic, blocks cut off: no declared size", Bytes(classic.begin(), classic.end() - 2), FileProblem::None,
         true},
        {"signed, whole", signed_, FileProblem::None, true},
        {"signed, a byte less than declared", bigger, FileProblem::CutShort, true},
        {"signed, cut inside its blocks", Bytes(signed_.begin(), signed_.end() - 5), FileProblem::CutShort, false},
        {"more bytes than declared", Concat({signed_, Bytes(9, 0)}), FileProblem::None, true},
        {"prefixed, whole", prefixed, FileProblem::None, true},
        {"prefixed, cut before the header", Bytes(prefixed.begin(), prefixed.begin() + 200), FileProblem::CutShort,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFile temp(row.bytes);
        FileOutcome outcome;
        // A value the reader must overwrite: the check for 0 below would prove nothing if the
        // field merely kept its initial state.
        outcome.systemError = 99;
        ReplayFile* file = nullptr;
        support::Output output = Capture([&] { file = ReadReplayFile(temp.path(), &told, &outcome); });
        EXPECT_EQ(outcome.problem, row.problem);
        EXPECT_EQ(outcome.systemError, 0);
        EXPECT_EQ(file != nullptr, row.record);
        EXPECT_EQ(output.err + output.out, "");
        // Released per row, as no Read object owns it here; the refused rows pass null.
        ReleaseReplayFile(file);
    }

    FileOutcome outcome;
    // Creating the file and removing it at once leaves a free path in the temporary folder, which
    // the directory made below then takes. On Windows no directory follows, so the path stays
    // missing.
    std::string folder = fixture::WriteTempFile({}, "folder.w3g");
    std::remove(folder.c_str());
    struct Path {
        const char* name;
        std::string path;
        FileProblem problem;
        int error;
    };
    std::vector<Path> paths = {{"missing", folder + "/none.w3g", FileProblem::CannotOpen, ENOENT}};
#if !defined(_WIN32)
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string fifo = folder + "/fifo.w3g", loop = folder + "/loop.w3g";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Following the link leads back to itself, so resolving the path fails with ELOOP rather than
    // ENOENT.
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    paths.push_back({"a folder", folder, FileProblem::NotRegularFile, 0});
    // Opening it would wait for a writer: it must not be opened at all.
    paths.push_back({"a FIFO", fifo, FileProblem::NotRegularFile, 0});
    paths.push_back({"a symbolic link to itself", loop, FileProblem::CannotOpen, ELOOP});
#endif
    for (const Path& row : paths) {
        SCOPED_TRACE(row.name);
        ReplayFile* file = nullptr;
        // The same outcome object serves all paths, so each load has to replace both the problem
        // and the error number left by the one before.
        support::Output output = Capture([&] { file = ReadReplayFile(row.path.c_str(), &told, &outcome); });
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(outcome.problem, row.problem);
        EXPECT_EQ(outcome.systemError, row.error);
        EXPECT_EQ(output.err + output.out, "");
    }
    // Else the reader says it, once, outcome or not.
    support::Output output = Capture([&] { EXPECT_EQ(ReadReplayFile(folder.c_str(), nullptr, &outcome), nullptr); });
#if !defined(_WIN32)
    EXPECT_EQ(outcome.problem, FileProblem::NotRegularFile);
    EXPECT_EQ(output.err, "open: not a regular file\n");
    // The entries go first, because rmdir removes only an empty directory.
    std::remove(fifo.c_str());
    std::remove(loop.c_str());
    rmdir(folder.c_str());
#else
    EXPECT_EQ(outcome.problem, FileProblem::CannotOpen);  // no folder made there
    EXPECT_EQ(output.err.rfind("open: ", 0), 0u) << output.err;
#endif
}

// Every row is read from a file; the data buffer must hold exactly `data`
// (dataSize bytes, the unwritten ones zero) and nothing may be reported.
TEST(ReadReplayFile, FillsEachBlocksSlotInOrder)
{
    struct Row {
        const char* name;
        std::function<void(ReplayFileWriter&)> build;
        Bytes data;
        std::vector<Slot> slots;  // offset, capacity, compressed bytes
    };
    // Measured with the fixture's compressor rather than written as numbers, so the expected slots
    // do not depend on how well the zlib in use compresses.
    const unsigned long helloZ = fixture::Compress(Text("hello ")).size();
    const unsigned long worldZ = fixture::Compress(Text("world")).size();
    auto z = [](const char* text) { return static_cast<unsigned long>(fixture::Compress(Text(text)).size()); };
    const Bytes hello = Text("hello ");
    const Row rows[] = {
        {"blocks back to back",
         [&](ReplayFileWriter& w) { w.AddBlock(hello).AddBlock(Text("world")); },
         Text("hello world"),
         {{0, 6, helloZ}, {6, 5, worldZ}}},
        {"zero blocks counted: the buffer is left as allocated",
         [&](ReplayFileWriter& w) { w.AddBlock(Text("abcd")).BlockCount(0); },
         Bytes(4, 0),
         {}},
        {"negative block count reads no block",
         [&](ReplayFileWriter& w) { w.AddBlock(Text("abcd")).BlockCount(-1); },
         Bytes(4, 0),
         {}},
        {"bytes behind the last counted block are not read",
         [&](ReplayFileWriter& w) { w.AddBlock(Text("ab")).AddBlock(Text("cd")).BlockCount(1).DataSize(4); },
         Concat({Text("ab"), Bytes(2, 0)}),
         {{0, 2, z("ab")}}},
        {"more blocks declared than the file holds",
         [&](ReplayFileWriter& w) { w.AddBlock(hello).AddBlock(Text("world")).BlockCount(5); },
         Text("hello world"),
         {{0, 6, helloZ}, {6, 5, worldZ}}},
        {"file ends inside a block header",
         [&](ReplayFileWriter& w) {
             // Three bytes are too few for a block header. The data size of 11 leaves five bytes
             // behind "hello " that must stay zero.
             w.AddBlock(hello).Trailing({0x10, 0x00, 0x05}).BlockCount(2).DataSize(11);
         },
         Concat({hello, Bytes(5, 0)}),
         {{0, 6, helloZ}}},
        {"file ends inside a block's compressed bytes: that block is dropped",
         [&](ReplayFileWriter& w) { w.AddBlock(hello).AddRawBlock(CutBlock(Text("world"), 4)); },
         Concat({hello, Bytes(5, 0)}),
         {{0, 6, helloZ}}},
        {"file ends right behind a block header",
         [&](ReplayFileWriter& w) { w.AddBlock(hello).AddRawBlock(CutBlock(Text("world"), 0)); },
         Concat({hello, Bytes(5, 0)}),
         {{0, 6, helloZ}}},
        {"slots that overrun dataSize get only what remains, then nothing",
         [&](ReplayFileWriter& w) {
             // The blocks declare 6 + 4 + 2 = 12 bytes for a buffer of 8. The first slot gets 6,
             // the second the remaining 2 of its 4, and the third 0 at offset 8. The second stream
             // therefore yields only "gh", and uncompress is still called for the third.
             w.AddBlock(Text("abcdef")).AddBlock(Text("ghij")).AddBlock(Text("kl")).DataSize(8);
         },
         Text("abcdefgh"),
         {{0, 6, z("abcdef")}, {6, 2, z("ghij")}, {8, 0, z("kl")}}},
        {"slots that fall short leave the tail unwritten",
         [&](ReplayFileWriter& w) { w.AddBlock(Text("abc")).DataSize(10); },
         Concat({Text("abc"), Bytes(7, 0)}),
         {{0, 3, z("abc")}}},
        {"dataSize 0 gives every block an empty slot",
         [&](ReplayFileWriter& w) { w.AddBlock(hello).AddBlock(Text("x")).DataSize(0); },
         Bytes(),
         {{0, 0, helloZ}, {0, 0, z("x")}}},
        {"an invalid stream still takes its slot",
         [&](ReplayFileWriter& w) { w.AddRawBlock(RawBlock({1, 2, 3}, 4)).AddBlock(Text("xy")); },
         Concat({Bytes(4, 0), Text("xy")}),
         {{0, 4, 3}, {4, 2, z("xy")}}},
        {"an empty stream still takes its slot",
         [&](ReplayFileWriter& w) { w.AddRawBlock(RawBlock({}, 2)).AddBlock(Text("z")); },
         Concat({Bytes(2, 0), Text("z")}),
         {{0, 2, 0}, {2, 1, z("z")}}},
        {"a stream longer than its declared size is cut at the slot",
         [&](ReplayFileWriter& w) {
             // The stream holds six bytes but declares three, so its slot ends after "abc" and the
             // next block starts at offset 3.
             w.AddRawBlock(RawBlock(fixture::Compress(Text("abcdef")), 3)).AddBlock(Text("XY"));
         },
         Text("abcXY"),
         {{0, 3, z("abcdef")}, {3, 2, z("XY")}}},
        {"a stream shorter than its declared size leaves the rest of its slot",
         [&](ReplayFileWriter& w) {
             // The next slot starts at the declared 5, not behind the 2 bytes really produced, so
             // three zeros stand between "ab" and "c".
             w.AddRawBlock(RawBlock(fixture::Compress(Text("ab")), 5)).AddBlock(Text("c"));
         },
         Concat({Text("ab"), Bytes(3, 0), Text("c")}),
         {{0, 5, z("ab")}, {5, 1, z("c")}}},
        {"bytes arrive untranslated",
         [&](ReplayFileWriter& w) {
             // On Windows a file opened in text mode turns CR LF into LF and takes 0x1A as the end
             // of the file. These bytes in the header would expose such a read at once.
             w.HeaderByte(0, '\r').HeaderByte(1, '\n').HeaderByte(2, 0x1A);
             // Stored rather than compressed, so the same bytes also stand unchanged in the file's
             // block data. The 5 bytes make a stream of 5 + 11 = 16, the size in the expected
             // slot.
             w.AddRawBlock(RawBlock(fixture::CompressStored({'\r', '\n', 0x1A, '\n', '\r'}), 5));
         },
         Bytes{'\r', '\n', 0x1A, '\n', '\r'},
         {{0, 5, 16}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReplayFileWriter writer;
        row.build(writer);
        Bytes bytes = writer.Build();
        Read read;
        ReadBytes(bytes, &read);
        ASSERT_NE(read.file, nullptr);
        EXPECT_EQ(memcmp(&read.file->header, bytes.data(), 64), 0) << "header kept as read";
        // Stops the row on a mismatch, because the comparison below reads row.data.size() bytes
        // from the buffer.
        ASSERT_EQ(read.file->header.dataSize, row.data.size());
        // Holds for a data size of 0 too: the record then still has a buffer pointer.
        ASSERT_NE(read.file->data, nullptr);
        EXPECT_EQ(Bytes(read.file->data, read.file->data + row.data.size()), row.data);
        ExpectSlots(read.file, row.slots);
        EXPECT_EQ(read.output.err, "");
        EXPECT_EQ(read.output.out, "");
    }
}

// A stored stream of n bytes is n + 11 bytes long, which sets the compressed size
// exactly.
TEST(ReadReplayFile, BlocksAbove8200CompressedBytesUseATemporaryBuffer)
{
    // The first two sizes lie on either side of the limit, and 65535 is the largest a 16-bit
    // compressed size can express.
    struct Row {
        size_t compressedSize;
        const char* notice;
    };
    const Row rows[] = {
        {8200, ""},
        {8201, "Too big - creating temp buffer!\n"},
        {65535, "Too big - creating temp buffer!\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.compressedSize);
        // The 11 extra bytes are zlib's 2-byte header, the 5-byte header of one stored block and
        // the 4-byte checksum. For 8200 this gives 8189 bytes of content, and the largest row's
        // 65524 still fit in one stored block.
        Bytes big(row.compressedSize - 11);
        // Neighbouring bytes differ and the pattern repeats only after 256, so content that is
        // shifted or cut shows in the comparison.
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<uint8_t>(i * 7 + 3);
        Bytes stream = fixture::CompressStored(big);
        ASSERT_EQ(stream.size(), row.compressedSize);

        // A small block on either side shows the fixed buffer still serves.
        Bytes bytes = ReplayFileWriter()
                          .AddBlock(Text("<"))
                          .AddRawBlock(RawBlock(stream, static_cast<uint16_t>(big.size())))
                          .AddBlock(Text(">"))
                          .Build();
        Read read;
        ReadBytes(bytes, &read);
        ASSERT_NE(read.file, nullptr);
        EXPECT_EQ(Bytes(read.file->data, read.file->data + read.file->header.dataSize),
                  Concat({Text("<"), big, Text(">")}));
        // One size serves both neighbours, since "<" and ">" are single bytes that compress to the
        // same length.
        const unsigned long small = fixture::Compress(Text("<")).size();
        ExpectSlots(read.file, {{0, 1, small},
                                {1, static_cast<unsigned long>(big.size()), row.compressedSize},
                                {static_cast<long>(big.size()) + 1, 1, small}});
        // The notice goes to standard output, not to the error stream, and must appear once: the
        // small blocks add none of their own.
        EXPECT_EQ(read.output.out, row.notice);
        EXPECT_EQ(read.output.err, "");
    }
}

// The destructor of Read relies on this after each refused load.
TEST(ReleaseReplayFile, AcceptsNull)
{
    ReleaseReplayFile(nullptr);
}

}  // namespace
