/*
 * Parses a replay container into a view of header and block offsets, checks its stored checksums
 * against computed ones, and rebuilds the file around one changed block. The view comes first in
 * each of these: offsets, block header width and sizes are all taken from it. A block mutation
 * inflates, mutates and deflates into separate buffers, and touches the caller's data only once
 * the result is known to fit. Sizes are then written before checksums, and the container header
 * CRC comes last, since it covers fields changed on the way.
 */
#include "ReplayMutator.h"

#include <zlib.h>

#include <cstring>

#include "container/Checksums.h"

namespace {

const char kSignature[] = "Warcraft III recorded game\x1A";  // and its 0x00: 28 bytes
const size_t kGrbnPrefix = 128;
// Deflate cannot expand data by more than about 1032 to 1, which bounds what a block can yield
// whatever size it declares.
const uint64_t kMostInflatedPerByte = 1032;
const uint64_t kGameBlockSize = 8192;
// Inflated data of a block is taken apart only up to this size; a larger one is
// no block the game writes.
const uint32_t kLargestBlock = 1u << 20;

uint32_t U16(const uint8_t* p)
{
    return p[0] | p[1] << 8;
}

uint32_t U32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// The test of at comes first so that size - at cannot wrap. 64 is the smaller header size, so
// callers may read fields up to 0x3F after this, but not yet the last four bytes of a 68-byte
// header.
bool SignatureAt(const uint8_t* data, size_t size, size_t at)
{
    return at <= size && size - at >= 64 && memcmp(data + at, kSignature, sizeof kSignature) == 0;
}

// The block's data inflated as the reader does: up to its declared size from a
// stream that need not end.
std::vector<uint8_t> InflateBlock(const uint8_t* in, uint32_t size, uint32_t declared)
{
    std::vector<uint8_t> out(declared);
    z_stream z = {};
    if (inflateInit(&z) != Z_OK)
        return {};
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = size;
    z.next_out = out.data();
    z.avail_out = declared;
    // Ends when the declared size is reached, or when inflate reports the stream's end, an error
    // or no progress on exhausted input. What came out before that is kept, so the result may be
    // shorter than declared, or empty.
    while (z.avail_out > 0) {
        int result = inflate(&z, Z_SYNC_FLUSH);
        if (result != Z_OK)
            break;
    }
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

std::vector<uint8_t> DeflateBlock(const uint8_t* in, size_t size, int level)
{
    z_stream z = {};
    if (deflateInit(&z, level) != Z_OK)
        return {};
    // deflateBound reckons with a finished stream; the 16 more bytes leave room for the empty
    // stored block that a sync flush appends.
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(size)) + 16);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_SYNC_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A small generator of its own, so that a seed gives the same mutation.
struct Random {
    uint64_t state;
    uint32_t Next()
    {
        // A linear congruential step that wraps at 64 bits. The result is taken from the high bits
        // because the low ones repeat with short periods.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }
};

}  // namespace

bool ViewContainer(const uint8_t* data, size_t size, ContainerView* view)
{
    *view = ContainerView();
    size_t at = 0;
    if (!SignatureAt(data, size, 0)) {
        if (size < kGrbnPrefix || memcmp(data, "GRBN", 4) != 0)
            return false;
        // The prefix is 128 bytes plus the length at 0x0C: with 1,000 there, the signature is
        // looked for at 1,128.
        at = kGrbnPrefix + U32(data + 0x0C);
        if (!SignatureAt(data, size, at))
            return false;
    }
    const uint8_t* header = data + at;
    view->signature = at;
    view->headerSize = U32(header + 0x24) == 1 ? 68 : 64;
    if (size - at < view->headerSize)
        return false;
    view->crcAt = at + view->headerSize - 4;
    view->dataSize = U32(header + 0x28);

    // The block header size by the first one's checksum, else by the header.
    size_t first = at + view->headerSize;
    size_t left = size - first;
    // Both widths are tried on the first block. If exactly one checksum holds, it decides; if both
    // or neither do, as in a damaged file, the header's version fields decide.
    bool eight = left >= 8 && BlockHeaderSumOk(data + first, 8);
    bool twelve = left >= 12 && BlockHeaderSumOk(data + first, 12);
    if (eight != twelve)
        view->blockHeaderSize = eight ? 8 : 12;
    else
        view->blockHeaderSize = view->headerSize == 68 && U32(header + 0x34) >= 10032 ? 12 : 8;

    view->blockCount = static_cast<int32_t>(U32(header + 0x2C));
    size_t offset = first;
    // Stops at the first block that is not whole, so blocks may hold fewer entries than
    // blockCount; a negative count gives none.
    for (int32_t i = 0; i < view->blockCount; ++i) {
        if (size - offset < view->blockHeaderSize)
            break;
        const uint8_t* head = data + offset;
        ContainerBlock block{offset, view->blockHeaderSize == 8 ? U16(head) : U32(head),
                             view->blockHeaderSize == 8 ? U16(head + 2) : U32(head + 4)};
        // Compared by subtraction, since adding a 32-bit size from the file to the offset could
        // overflow where size_t is 32 bits.
        if (block.compressed > size - offset - view->blockHeaderSize)
            break;
        view->blocks.push_back(block);
        // Five compressed bytes yield at most 5,160, so a block declaring 8,192 counts as 5,160;
        // eight bytes would allow 8,256 and are capped at 8,192.
        uint64_t most = kMostInflatedPerByte * block.compressed;
        if (most > kGameBlockSize)
            most = kGameBlockSize;
        view->yield += block.decompressed < most ? block.decompressed : most;
        offset += view->blockHeaderSize + block.compressed;
    }
    return true;
}

bool ChecksumsHold(const uint8_t* data, size_t size)
{
    ContainerView view;
    if (!ViewContainer(data, size, &view))
        return false;
    if (!ContainerHeaderCrcOk(data + view.signature, static_cast<uint32_t>(view.headerSize)))
        return false;
    // A negative declared count is taken as zero, so such a file passes here with no blocks.
    if (view.blocks.size() != static_cast<size_t>(view.blockCount > 0 ? view.blockCount : 0))
        return false;
    uint32_t n = static_cast<uint32_t>(view.blockHeaderSize);
    for (const ContainerBlock& block : view.blocks) {
        const uint8_t* head = data + block.at;
        BlockSums right = ComputeBlockSums(head, n, head + n, block.compressed);
        BlockSums stored = StoredBlockSums(head, n);
        if (right.header != stored.header || right.data != stored.data)
            return false;
    }
    return true;
}

size_t MutateReplayBlock(uint8_t* data, size_t size, size_t maxSize, uint32_t seed, Checksums checksums,
                         ByteMutator mutate)
{
    ContainerView view;
    if (!ViewContainer(data, size, &view) || view.blocks.empty())
        return 0;
    // Spreads neighbouring seeds over 64 bits; the 1 keeps seed 0 from starting at state 0.
    Random random{seed * 0x9E3779B97F4A7C15ull + 1};
    uint8_t* header = data + view.signature;
    const size_t n = view.blockHeaderSize;

    if (random.Below(8) == 0) {
        // A field of the container header itself (not its CRC).
        size_t field = 0x1C + random.Below(static_cast<uint32_t>(view.headerSize - 4 - 0x1C));
        // The offset runs from 0x1C up to the byte before the CRC: 0x3B in a 64-byte header, 0x3F
        // in a 68-byte one.
        header[field] = static_cast<uint8_t>(random.Next());
    } else {
        size_t which = random.Below(4) == 0 ? 0 : random.Below(static_cast<uint32_t>(view.blocks.size()));
        const ContainerBlock block = view.blocks[which];
        // (A block of no data holds nothing to mutate.)
        if (block.decompressed == 0 || block.decompressed > kLargestBlock)
            return 0;
        std::vector<uint8_t> plain = InflateBlock(data + block.at + n, block.compressed, block.decompressed);
        // No block grows beyond its stated size (the game's blocks all state
        // 8,192 bytes); half of them keep it exactly, the rest zero-filled.
        size_t room = block.decompressed;
        // The mutator gets the bytes that really inflated, while the buffer has the full declared
        // size as room to grow.
        size_t used = plain.size();
        plain.resize(room);
        used = mutate(plain.data(), used, room);
        if (used > room)
            used = room;
        if (random.Below(2) == 0) {
            memset(plain.data() + used, 0, room - used);
            used = room;
        }
        std::vector<uint8_t> packed = DeflateBlock(plain.data(), used, 1 + random.Below(9));
        // An 8-byte block header stores sizes in 16 bits, so a larger packed size could not be
        // written.
        if (packed.empty() || (n == 8 && packed.size() > 0xFFFF))
            return 0;

        size_t oldEnd = block.at + n + block.compressed;
        size_t newSize = size - block.compressed + packed.size();
        // The last refusal: up to here data is untouched, which lets a return of 0 promise an
        // unchanged file.
        if (newSize > maxSize)
            return 0;
        // The tail moves before the packed bytes are copied in; the other way round, a grown block
        // would overwrite the start of the next one.
        memmove(data + block.at + n + packed.size(), data + oldEnd, size - oldEnd);
        memcpy(data + block.at + n, packed.data(), packed.size());
        uint8_t* head = data + block.at;
        if (n == 8) {
            Put16(head, static_cast<uint32_t>(packed.size()));
            Put16(head + 2, static_cast<uint32_t>(used));
        } else {
            Put32(head, static_cast<uint32_t>(packed.size()));
            Put32(head + 4, static_cast<uint32_t>(used));
        }
        if (checksums == Checksums::Rewritten)
            WriteBlockSums(head, static_cast<uint32_t>(n), head + n, static_cast<uint32_t>(packed.size()));
        // Only the difference is applied, so a declared total that did not match the blocks keeps
        // its offset; a negative result becomes 0.
        int64_t dataSize = static_cast<int64_t>(view.dataSize) + static_cast<int64_t>(used) -
                           static_cast<int64_t>(block.decompressed);
        Put32(header + 0x28, dataSize < 0 ? 0 : static_cast<uint32_t>(dataSize));
        // Unsigned wraparound makes this work for shrinking too: ten bytes fewer adds 0xFFFFFFF6,
        // which lowers the field by 10.
        Put32(header + 0x20, U32(header + 0x20) + static_cast<uint32_t>(newSize - size));
        size = newSize;
    }
    // Where the header now says its CRC is (a changed version moves it).
    ContainerView now;
    if (checksums == Checksums::Rewritten && ViewContainer(data, size, &now))
        WriteContainerHeaderCrc(header, static_cast<uint32_t>(now.headerSize));
    return size;
}
