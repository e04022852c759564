// The whole-file target's mutator puts a file back together as the game writes
// one: every block inflates to its stated size, the sizes add up, and the
// checksums hold exactly when they are to be rewritten.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>

#include "ReplayMutator.h"
#include "VersionWriter.h"

using fixture::Bytes;
using fixture::VersionedFileWriter;

namespace {

// ByteMutator is a plain function pointer and cannot carry state, so the generator lives here and
// the test reseeds it.
std::mt19937 bytesRandom;

// A stand-in for libFuzzer's byte mutations: a byte changed, bytes put in, bytes taken out.
size_t MutateBytes(uint8_t* data, size_t size, size_t maxSize)
{
    size_t at = size == 0 ? 0 : bytesRandom() % size;
    switch (bytesRandom() % 3) {
    case 0:
        // The XOR value is 1 to 255, never 0, so the byte always changes.
        if (size > 0)
            data[at] ^= static_cast<uint8_t>(1 + bytesRandom() % 255);
        return size;
    case 1: {
        // Limited by the room left: in a full buffer n is 0 and the data stays as it was.
        size_t n = std::min<size_t>(1 + bytesRandom() % 300, maxSize - size);
        memmove(data + at + n, data + at, size - at);
        for (size_t i = 0; i < n; ++i)
            data[at + i] = static_cast<uint8_t>(bytesRandom());
        return size + n;
    }
    default: {
        // Removes no more than lies behind at; for empty data both are 0 and nothing moves.
        size_t n = std::min<size_t>(1 + bytesRandom() % 300, size - at);
        memmove(data + at, data + at + n, size - at - n);
        return size - n;
    }
    }
}

uint32_t U32(const Bytes& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Every block inflates to exactly its stated size; the stated sizes' sum.
uint64_t InflatesAsStated(const Bytes& file, const ContainerView& view)
{
    uint64_t sum = 0;
    for (const ContainerBlock& block : view.blocks) {
        // One byte more than stated, so that a block inflating to too much shows up as a wrong
        // total_out instead of being cut off at the expected size.
        Bytes out(block.decompressed + 1);
        z_stream z = {};
        inflateInit(&z);
        z.next_in = const_cast<Bytef*>(file.data() + block.at + view.blockHeaderSize);
        z.avail_in = block.compressed;
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        inflate(&z, Z_SYNC_FLUSH);
        EXPECT_EQ(z.total_out, block.decompressed);
        EXPECT_EQ(z.avail_in, 0u);
        inflateEnd(&z);
        sum += block.decompressed;
    }
    return sum;
}

Bytes Stream(size_t size)
{
    Bytes stream(size);
    // Mixes short runs of changing bytes with long runs of 0x1F, so the data compresses but is not
    // uniform: i = 5 gives 35 and keeps 5, i = 6 gives 42 and becomes 0x1F.
    for (size_t i = 0; i < size; ++i)
        stream[i] = static_cast<uint8_t>(i * 7 % 251 < 40 ? i : 0x1F);
    return stream;
}

}  // namespace

TEST(ReplayMutator, PutsTheFileBackTogether)
{
    struct Case {
        const char* name;
        Bytes file;
    };
    // Together these take ViewContainer through both block header widths, both container header
    // sizes and a signature that is not at offset 0.
    const Case cases[] = {
        {"8-byte blocks", VersionedFileWriter().Patch(26).BuildNumber(6059).SyncFlush().Stream(Stream(20000)).Build()},
        {"12-byte blocks", VersionedFileWriter().Patch(10032).BuildNumber(6105).SyncFlush().Stream(Stream(30000)).Build()},
        {"a 64-byte header", VersionedFileWriter(0).Patch(4).BuildNumber(4654).Stream(Stream(9000)).Build()},
        {"behind a GRBN prefix", VersionedFileWriter()
                                     .Patch(28)
                                     .BuildNumber(6059)
                                     .Prefix(fixture::GrbnPrefix(64, 60000))
                                     .Stream(Stream(10000))
                                     .Build()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks below compare against this file, so its own checksums must hold first.
        ASSERT_TRUE(ChecksumsHold(c.file.data(), c.file.size()));
        ContainerView original;
        ASSERT_TRUE(ViewContainer(c.file.data(), c.file.size(), &original));
        ASSERT_GE(original.blocks.size(), 2u);
        const size_t sig = original.signature;
        // The blocks' stated sizes may add up to more than the header's decompressed size: three
        // blocks of 8,192 for 20,000 bytes leave 4,576. A block mutation changes both sums by the
        // same amount, so this difference must survive it.
        const uint64_t padding = InflatesAsStated(c.file, original) - original.dataSize;
        // Likewise the bytes that the file size field does not count, in 32-bit arithmetic as the
        // field is stored.
        const uint32_t beyondSize = static_cast<uint32_t>(c.file.size() - sig) - U32(c.file, sig + 0x20);

        bytesRandom.seed(29);
        int changed = 0;
        for (uint32_t seed = 0; seed < 150; ++seed) {
            for (Checksums checksums : {Checksums::Rewritten, Checksums::AsTheyCome}) {
                Bytes file = c.file;
                // The spare 40,000 bytes are the room a block may grow into; the file is cut to
                // the returned size afterwards.
                file.resize(c.file.size() + 40000);
                size_t size = MutateReplayBlock(file.data(), c.file.size(), file.size(), seed, checksums, MutateBytes);
                ASSERT_NE(size, 0u);
                file.resize(size);
                ContainerView view;
                ASSERT_TRUE(ViewContainer(file.data(), file.size(), &view));
                bool same = file == c.file;
                // A run can leave the file identical, for instance when the header byte drawn
                // equals the old one.
                changed += !same;
                // (A changed block count leaves blocks missing, whatever the checksums.)
                bool countHolds = view.blocks.size() == static_cast<size_t>(view.blockCount);
                if (checksums == Checksums::Rewritten)
                    EXPECT_EQ(ChecksumsHold(file.data(), file.size()), countHolds) << "seed " << seed;
                else
                    EXPECT_EQ(ChecksumsHold(file.data(), file.size()), same) << "seed " << seed;
                // A changed header field may say anything; the blocks then stay as they were.
                if (memcmp(file.data() + sig + 0x1C, c.file.data() + sig + 0x1C, 0x14) != 0 &&
                    file.size() == c.file.size())
                    continue;
                // Reached by block mutations, by header changes outside 0x1C to 0x2F and by
                // unchanged files. None of these may lose a block or shift the size differences
                // taken from the original.
                ASSERT_EQ(view.blocks.size(), original.blocks.size()) << "seed " << seed;
                EXPECT_EQ(InflatesAsStated(file, view) - view.dataSize, padding) << "seed " << seed;
                EXPECT_EQ(static_cast<uint32_t>(file.size() - sig) - U32(file, sig + 0x20), beyondSize);
            }
        }
        // 150 seeds with two checksum modes make 300 runs; this keeps the test from passing on a
        // mutator that mostly does nothing.
        EXPECT_GT(changed, 250);
    }
}

TEST(ReplayMutator, LeavesWhatItCannotTakeApart)
{
    Bytes noReplay(500, 0x41);
    // The 500 bytes above fail in ViewContainer for want of a signature. This file passes there
    // but yields no blocks, so it tests the second reason to refuse.
    Bytes cut = VersionedFileWriter().Patch(26).BuildNumber(6059).Stream(Stream(100)).Build();
    cut.resize(70);  // the header and no whole block
    for (Bytes* bytes : {&noReplay, &cut}) {
        Bytes before = *bytes;
        // Spare room, so that a return of 0 cannot come from a lack of space.
        bytes->resize(before.size() + 100);
        EXPECT_EQ(MutateReplayBlock(bytes->data(), before.size(), bytes->size(), 1, Checksums::Rewritten, MutateBytes), 0u);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), bytes->begin()));
    }
}

// libFuzzer's mutations take a buffer that is there: a block of no data gets none.
TEST(ReplayMutator, GivesNoEmptyBlockToMutate)
{
    Bytes file = VersionedFileWriter().Patch(26).BuildNumber(6059).Stream(Stream(100)).DeclaredSize(0, 0).Build();
    auto refuseEmpty = [](uint8_t* data, size_t size, size_t maxSize) -> size_t {
        EXPECT_TRUE(data != nullptr && maxSize > 0);
        return size;
    };
    // Enough seeds to take both the header branch and the block branch; the return value is left
    // unchecked because a header change returns the size and an empty block 0.
    for (uint32_t seed = 0; seed < 40; ++seed) {
        Bytes bytes = file;
        bytes.resize(file.size() + 100);
        MutateReplayBlock(bytes.data(), file.size(), bytes.size(), seed, Checksums::Rewritten, refuseEmpty);
    }
}
