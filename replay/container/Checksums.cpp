/*
 * Computes, checks and writes the checksums of container and block headers. Each header is summed
 * from a zeroed local copy that leaves out its last four bytes, so the stored sums never affect
 * the result and the caller's header stays as it is. The check and write functions share these
 * computations, so what one writes the other accepts.
 */
#include "container/Checksums.h"

#include <cstring>

#include <zlib.h>

#include "base/LittleEndian.h"

namespace {

// Low byte first: 0x1234 is stored as 34 12.
void Put16(unsigned char* p, uint16_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

uint16_t HeaderSum(const unsigned char* head, uint32_t headerSize)
{
    // Room for the longer block header; headerSize must lie between 4 and 12, or the copy
    // overruns.
    unsigned char copy[12] = {};
    memcpy(copy, head, headerSize - 4);
    return FoldedCrc32(copy, headerSize);
}

}  // namespace

uint32_t Crc32(const unsigned char* bytes, size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt at a time.
    while (size > 0) {
        // Pieces stop at 1 GiB so the cast cannot truncate; the running crc joins them into one
        // sum.
        uInt piece = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = crc32(crc, bytes, piece);
        bytes += piece;
        size -= piece;
    }
    return static_cast<uint32_t>(crc);
}

uint16_t FoldedCrc32(const unsigned char* bytes, size_t size)
{
    uint32_t crc = Crc32(bytes, size);
    // For example, 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C.
    return static_cast<uint16_t>((crc ^ (crc >> 16)) & 0xFFFF);
}

uint32_t ContainerHeaderCrc(const unsigned char* header, uint32_t headerSize)
{
    unsigned char copy[68] = {};
    memcpy(copy, header, headerSize - 4);
    return Crc32(copy, headerSize);
}

bool ContainerHeaderCrcOk(const unsigned char* header, uint32_t headerSize)
{
    return ContainerHeaderCrc(header, headerSize) == ReadU32(header + headerSize - 4);
}

void WriteContainerHeaderCrc(unsigned char* header, uint32_t headerSize)
{
    uint32_t crc = ContainerHeaderCrc(header, headerSize);
    Put16(header + headerSize - 4, static_cast<uint16_t>(crc));
    Put16(header + headerSize - 2, static_cast<uint16_t>(crc >> 16));
}

BlockSums ComputeBlockSums(const unsigned char* head, uint32_t headerSize, const unsigned char* data,
                           uint32_t compressed)
{
    return BlockSums{HeaderSum(head, headerSize), FoldedCrc32(data, compressed)};
}

BlockSums StoredBlockSums(const unsigned char* head, uint32_t headerSize)
{
    return BlockSums{ReadU16(head + headerSize - 4), ReadU16(head + headerSize - 2)};
}

void WriteBlockSums(unsigned char* head, uint32_t headerSize, const unsigned char* data, uint32_t compressed)
{
    // The header's other fields must be final by now, since the header sum covers them.
    BlockSums sums = ComputeBlockSums(head, headerSize, data, compressed);
    Put16(head + headerSize - 4, sums.header);
    Put16(head + headerSize - 2, sums.data);
}

bool BlockSumsOk(const unsigned char* head, uint32_t headerSize, const unsigned char* data, uint32_t compressed)
{
    BlockSums sums = ComputeBlockSums(head, headerSize, data, compressed);
    BlockSums stored = StoredBlockSums(head, headerSize);
    return sums.header == stored.header && sums.data == stored.data;
}

bool BlockHeaderSumOk(const unsigned char* head, uint32_t headerSize)
{
    // Needs no block data, so a header size can be tried before the compressed length is known.
    return HeaderSum(head, headerSize) == ReadU16(head + headerSize - 4);
}
