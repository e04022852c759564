// The replay container: a 64-byte header, then blockCount blocks of an 8-byte
// block header and a zlib stream, decompressed back to back into one buffer.
//
// ReplayHeader (little-endian, read in place):
//   offset size  field
//        0   40  not interpreted
//       40    4  dataSize     bytes of decompressed data (u32)
//       44    4  blockCount   number of blocks (s32; <= 0 means none)
//       48    2  not interpreted
//       50    2  version      (u16)
//       52    4  not interpreted
//       56    4  durationMs   game duration in milliseconds (u32)
//       60    4  not interpreted
//
// BlockHeader:
//        0    2  compressedSize    bytes of zlib stream behind the block header
//        2    2  decompressedSize  bytes the block adds to the data buffer
//        4    4  not interpreted
//
// A file with the replay signature and a version-1 header (68 bytes, at offset 0
// or behind a prefix) is read in its own layout instead; see ReplayFormat.h.
// Its first 64 bytes from the signature are kept in `header` as well, whose
// dataSize and blockCount are then those of that header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "container/ReplayFormat.h"

struct DiagnosticSink;

struct ReplayHeader {
    uint8_t unknown0[40];
    uint32_t dataSize;
    int32_t blockCount;
    uint8_t unknown48[2];
    uint16_t version;
    uint8_t unknown52[4];
    uint32_t durationMs;
    uint8_t unknown60[4];
};
static_assert(sizeof(ReplayHeader) == 64, "ReplayHeader is the file's first 64 bytes");

struct BlockHeader {
    uint16_t compressedSize;
    uint16_t decompressedSize;
    uint8_t unknown4[4];
};
static_assert(sizeof(BlockHeader) == 8, "BlockHeader is 8 bytes");

// What a reading that checks the container found wrong inside a file.
enum class DamageKind : uint8_t {
    None,
    HeaderChecksum,  // the container header fails its CRC-32
    BlockChecksum,   // a block's header or data fails its checksum
    BlockCorrupted,  // a block's stream does not give exactly its stated size from exactly its bytes
    BlockCutShort,   // the file ends inside a block the data needs
    DataShort,       // the blocks end before the data the header declares
    NoSignature,     // a lenient read of a file without the signature, in the classic reading
};

// Plain data: a zeroed one is no damage.
struct Damage {
    DamageKind kind;
    uint32_t block;   // the block, counted from 1; 0 for the header and DataShort
    uint32_t blocks;  // the header's block count
};

// Plain data (allocated with malloc, every member set by the reader).
struct ReplayFile {
    ReplayHeader header;  // the file's first 64 bytes, as read
    unsigned char* data;  // owned, dataLength bytes (or more, below), zero-filled at allocation
    // The bytes of data that the game header and the scan read: header.dataSize
    // in the classic reading (its buffer is of that size, as its contract has
    // it) and where the blocks fill it, else what the blocks present reach.
    uint32_t dataLength;
    ReplayFormat format;  // the container's facts and the reading they choose
    // The first damage found: in a lenient read, or in a 1.00-1.02 file, whose
    // reading is chosen only once the classic one refuses it.
    Damage damage;
};

// What the reading of a file found wrong with the file itself, apart from its
// contents: why it gave no record, or that the file is shorter than it says.
enum class FileProblem : uint8_t {
    None,
    CannotOpen,      // looking the path up or opening it failed (systemError)
    NotRegularFile,  // a folder, FIFO, device or socket: never read
    Empty,           // no byte at all
    CutShort,        // fewer bytes than the container header takes or declares
    CannotRead,      // a read failed (systemError)
    NotReplay,       // no replay signature, nor a prefix with one behind it (when one is required)
    Damaged,         // the container fails a check of its reading (damage)
    NoMemory,        // an allocation of memoryWanted bytes failed
};

struct FileOutcome {
    FileProblem problem = FileProblem::None;
    int systemError = 0;  // errno of CannotOpen and CannotRead, else 0
    Damage damage = {};   // of Damaged
    uint64_t memoryWanted = 0;  // of NoMemory
};

// How strictly the container is read. Every reading but the classic one checks
// its container: the header's CRC-32, each block's checksums, and that each
// block's stream gives exactly its stated size from exactly its bytes.
struct ReadRules {
    // A file without the replay signature is refused (NotReplay) instead of
    // read in the classic reading.
    bool signatureRequired = false;
    // Damage does not refuse the file: it is kept in ReplayFile::damage and what
    // can be read is read (a block that does not inflate keeps what zlib decoded
    // of it, the rest zero); no signature is required.
    bool lenient = false;
};

// Reads the replay file at path (UTF-8, opened untranslated; on Windows by its UTF-16 name). Returns a
// new record that the caller releases with ReleaseReplayFile, or null when the
// path is null, names no regular file (a FIFO or device is never opened, so
// it cannot block), the file cannot be opened or read, holds fewer than 64
// bytes, memory runs out (NoMemory), or the rules refuse it (NotReplay, Damaged).
// In the classic reading a file cut off inside its blocks is no failure:
// the blocks read whole are in place, the rest is zero.
// In the version-1 layout block headers are 8 or 12 bytes (by the first one's
// checksum), each block is inflated whole (to its stated decompressed size) by the
// faster inflater where it is built, on several threads (container/BlockInflate.h),
// and neither bytes behind the last block nor beyond the header's file size are
// read. There a file that fails a check is Damaged ("Error - block N of M fails its
// checksum", "... is cut short", "... is corrupted", "the header fails its
// checksum") unless the rules are lenient. The last block's output may reach past
// dataSize; data is then that much longer.
//
// No buffer is larger than what the blocks present can give: per block the
// least of its stated size, 8192 bytes (a block of the later readings) and what
// its compressed bytes can inflate to (1032 for each), and in the classic reading
// its stated size (its slot) and at most 256 KiB of zeros behind the last slot.
//
// outcome (may be null) receives the problem of the file; when the file holds
// fewer bytes than its signed container header declares, it says CutShort
// (beside the record where one comes back). The problems are reported to sink
// ("open", "read", a damaged file's block message; null sink: the default one)
// unless the sink says that the caller tells them itself (fileProblemsTold).
ReplayFile* ReadReplayFile(const char* path, const DiagnosticSink* sink = nullptr,
                           FileOutcome* outcome = nullptr, const ReadRules& rules = ReadRules());

// The damage in words, "block 12 of 45 fails its checksum", "the header fails its
// checksum", into text (size bytes, terminated).
void DamageText(const Damage& damage, char* text, size_t size);
// The kind in a word or two, for machines: "checksum", "header checksum",
// "inflate", "cut short", "short data", "no signature".
const char* DamageReason(DamageKind kind);

// Releases the data buffer, then the record. Accepts null.
void ReleaseReplayFile(ReplayFile* file);
