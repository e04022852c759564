// The checksums of the container, computed from bytes, so that the reader checks
// them and a writer (a fixture, a fuzz mutator) can put right ones in place.
//
//   container header  CRC-32 (zlib's) of its 64 or 68 bytes with the CRC field,
//                     its last four bytes, set to zero
//   block header      u16 header sum, u16 data sum as its last four bytes: each a
//                     CRC-32 folded to 16 bits, (crc ^ crc >> 16) & 0xFFFF; the
//                     header sum over the 8 or 12 header bytes with both sums
//                     zero, the data sum over the block's compressed bytes
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32(const unsigned char* bytes, size_t size);
// A CRC-32 folded to 16 bits.
uint16_t FoldedCrc32(const unsigned char* bytes, size_t size);

// The CRC a container header of headerSize bytes (64 or 68) should hold.
uint32_t ContainerHeaderCrc(const unsigned char* header, uint32_t headerSize);
// Whether the stored CRC is that one.
bool ContainerHeaderCrcOk(const unsigned char* header, uint32_t headerSize);
// Writes it into the header's last four bytes.
void WriteContainerHeaderCrc(unsigned char* header, uint32_t headerSize);

struct BlockSums {
    uint16_t header;
    uint16_t data;
};

// The sums a block header of headerSize bytes (8 or 12) should hold, for the
// compressed bytes data[0, compressed).
BlockSums ComputeBlockSums(const unsigned char* head, uint32_t headerSize, const unsigned char* data,
                           uint32_t compressed);
// The sums the block header holds.
BlockSums StoredBlockSums(const unsigned char* head, uint32_t headerSize);
// Writes the right sums into the block header.
void WriteBlockSums(unsigned char* head, uint32_t headerSize, const unsigned char* data, uint32_t compressed);
// Whether both sums the block header holds are right for its compressed bytes.
bool BlockSumsOk(const unsigned char* head, uint32_t headerSize, const unsigned char* data, uint32_t compressed);
// Whether the header sum alone is right (what tells the block header's size).
bool BlockHeaderSumOk(const unsigned char* head, uint32_t headerSize);
