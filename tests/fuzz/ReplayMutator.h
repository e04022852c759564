// A replay file taken apart for the whole-file fuzz target: where its container
// header and blocks lie, what its blocks can yield, and a mutation that changes
// the inflated data of one block and puts the file back together, so that a
// mutation reaches what lies behind the checksums.
//
// The container, from the signature on (at 0, or behind a GRBN prefix):
//   0x1C u32 header size, 0x20 u32 file size, 0x24 u32 header version (0: 64 bytes,
//   1: 68 bytes), 0x28 u32 decompressed size, 0x2C s32 block count; the header CRC-32
//   (with its own field zero) at 0x3C (64 bytes) or 0x40 (68 bytes).
// Block header, 8 bytes: u16 compressed, u16 decompressed, u16 header checksum,
// u16 data checksum; 12 bytes: u32, u32, u16, u16. The checksums are computed
// as container/Checksums.h computes them for the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ContainerBlock {
    size_t at;  // the block header's offset in the file
    uint32_t compressed;
    uint32_t decompressed;
};

struct ContainerView {
    size_t signature = 0;   // offset of the signature
    size_t headerSize = 0;  // 64 or 68
    size_t crcAt = 0;       // offset of the header CRC in the file
    size_t blockHeaderSize = 0;
    uint32_t dataSize = 0;               // as declared
    int32_t blockCount = 0;              // as declared
    std::vector<ContainerBlock> blocks;  // those whose bytes are all in the file
    // What the blocks present can yield: the sum of the smallest of each one's
    // declared size, the game's block size (8,192) and 1032 bytes for each
    // compressed byte.
    uint64_t yield = 0;
};

// Takes the file apart: false when it holds no signed container header.
bool ViewContainer(const uint8_t* data, size_t size, ContainerView* view);

// The header CRC and the block checksums as the file stores them and as they
// should be: true when all agree and every block declared is there.
bool ChecksumsHold(const uint8_t* data, size_t size);

enum class Checksums { Rewritten,
                       AsTheyCome };

// The mutator of the bytes of one block's inflated data (libFuzzer's
// LLVMFuzzerMutate in the fuzzer): mutates data[0, size) in place within maxSize,
// returns the new size.
using ByteMutator = size_t (*)(uint8_t* data, size_t size, size_t maxSize);

// Inflates one block of the file (the first one, holding the game header, a
// quarter of the time), mutates its data within the block's stated size (half
// the time zero-filled to that size again), deflates it as the game does (a sync
// flush, no final block) and writes the block's sizes, the decompressed size and
// the file size into the file; an eighth of the time it changes a field of the
// container header instead. With Rewritten the block's checksums and the header
// CRC are written to match; with AsTheyCome they stay as they were. Mutates
// data[0, size) in place within maxSize; returns the new size, or 0 when the file
// has no container or no block it can take apart (data unchanged then).
size_t MutateReplayBlock(uint8_t* data, size_t size, size_t maxSize, uint32_t seed, Checksums checksums,
                         ByteMutator mutate);
