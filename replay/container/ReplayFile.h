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

struct ReplayFile {
    ReplayHeader header;  // the file's first 64 bytes, as read
    unsigned char* data;  // owned, header.dataSize bytes (or more, below), zero-filled at allocation
    ReplayFormat format;  // the container's facts and the reading they choose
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
};

struct FileOutcome {
    FileProblem problem = FileProblem::None;
    int systemError = 0;  // errno of CannotOpen and CannotRead, else 0
};

// Reads the replay file at path (UTF-8, opened untranslated; on Windows by its UTF-16 name). Returns a
// new record that the caller releases with ReleaseReplayFile, or null when the
// path is null, names no regular file (a FIFO or device is never opened, so
// it cannot block), the file cannot be opened or read, holds fewer than 64
// bytes, or memory runs out. A file cut off inside its blocks is no failure:
// the blocks read whole are in place, the rest is zero.
// In the version-1 layout block headers are 8 or 12 bytes (by the first one's
// checksum), each block is inflated whole (to its stated decompressed size) by the
// faster inflater where it is built, on several threads (container/BlockInflate.h),
// and bytes behind the last block are not interpreted. There a file whose bytes end
// before the data is full ("Error - block N of M is cut short") or a block that
// does not inflate whole ("... is corrupted") gives null. The last block's output
// may reach past dataSize; data is then that much longer.
//
// outcome (may be null) receives the problem of the file; when the file holds
// fewer bytes than its signed container header declares, it says CutShort
// (beside the record where one comes back). The problems are reported to sink
// ("open", "read", a cut file's block message; null sink: the default one)
// unless the sink says that the caller tells them itself (fileProblemsTold).
ReplayFile* ReadReplayFile(const char* path, const DiagnosticSink* sink = nullptr,
                           FileOutcome* outcome = nullptr);

// Releases the data buffer, then the record. Accepts null.
void ReleaseReplayFile(ReplayFile* file);
