#include "container/ReplayFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "base/Compat.h"
#include "base/Diagnostics.h"
#include "base/LittleEndian.h"
#include "container/BlockInflate.h"

namespace {

const unsigned kHeaderSize = 64;  // also where the first block begins
const unsigned kBlockHeaderSize = 8;
// Blocks of up to this many compressed bytes go through the call's own buffer.
const unsigned kInputBufferSize = 8200;

// Reads count bytes unless the file ends or fails first; a plain _read may
// return fewer than asked. Returns the number of bytes read; *failed (when
// given) tells a failed read from the end of the file, with errno kept.
unsigned ReadFully(int fd, void* buffer, unsigned count, bool* failed = nullptr)
{
    unsigned char* at = static_cast<unsigned char*>(buffer);
    unsigned done = 0;
    while (done < count) {
        int got = _read(fd, at + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (failed != nullptr)
                *failed = got < 0;
            break;
        }
        done += static_cast<unsigned>(got);
    }
    return done;
}

// The block stream, read ahead in large pieces: a replay holds thousands of small
// blocks, and two reads of the file for each one cost more than the copies. The
// bytes arrive as they are in the file, and a file that ends early gives fewer.
class BlockStream {
public:
    explicit BlockStream(int fd) : fd_(fd) {}

    // Copies count bytes to buffer unless the file ends or fails first. Returns
    // the number of bytes copied.
    unsigned Read(void* buffer, unsigned count)
    {
        unsigned char* to = static_cast<unsigned char*>(buffer);
        unsigned done = 0;
        while (done < count) {
            if (at_ == have_ && !Refill())
                break;
            unsigned piece = have_ - at_ < count - done ? have_ - at_ : count - done;
            memcpy(to + done, ahead_ + at_, piece);
            at_ += piece;
            done += piece;
        }
        return done;
    }

private:
    bool Refill()
    {
        int got = _read(fd_, ahead_, sizeof ahead_);
        at_ = 0;
        have_ = got > 0 ? static_cast<unsigned>(got) : 0;
        return have_ > 0;
    }

    int fd_;
    unsigned at_ = 0;
    unsigned have_ = 0;
    unsigned char ahead_[64 * 1024];
};

// Decompresses the blocks into file->data, each into a slot of
// min(decompressedSize, room left). Stops quietly where the file ends.
void ReadBlocks(int fd, ReplayFile* file, const DiagnosticSink* sink)
{
    unsigned char input[kInputBufferSize];
    BlockStream stream(fd);
    uint32_t remaining = file->header.dataSize;
    uint32_t position = 0;

    for (int32_t i = 0; i < file->header.blockCount; ++i) {
        BlockHeader block;
        if (stream.Read(&block, kBlockHeaderSize) != kBlockHeaderSize)
            return;

        unsigned char* source = input;
        unsigned char* temporary = nullptr;
        if (block.compressedSize > kInputBufferSize) {
            ReportNotice(sink, "Too big - creating temp buffer!\n");
            temporary = static_cast<unsigned char*>(malloc(block.compressedSize));
            if (temporary == nullptr) {
                ReportError(sink, "malloc");
                return;
            }
            source = temporary;
        }

        if (stream.Read(source, block.compressedSize) != block.compressedSize) {
            free(temporary);
            return;
        }

        // uncompress writes no more than the slot; a stream that fails or comes
        // out short still has its slot given out.
        uint32_t slot = block.decompressedSize < remaining ? block.decompressedSize : remaining;
        uLongf written = slot;
        uncompress(file->data + position, &written, source, block.compressedSize);
        free(temporary);

        position += slot;
        remaining -= slot;
    }
}

// What reading the blocks of a version-1 file came to.
enum class BlocksRead { Whole,
                        CutShort,
                        Corrupted,
                        NoMemory };

// A block cannot give more than this many bytes for each byte of its stream
// (a 258-byte match in two bits).
const uint64_t kMostInflatedPerByte = 1032;

// Where each block of a version-1 file lies in bytes[0, size) (the file from its
// first block header on) and where its output goes: block headers of
// format.blockHeaderSize bytes, each block's output placed behind the one before,
// until the data buffer is full (the last block's output may reach past it:
// *extent is where the last one ends, at least dataSize). CutShort when the bytes
// end before the data is full, Corrupted when a block states more than its
// stream could give (*at: that block); blocks that run out first leave the rest
// of the data zero. places holds room for min(blockCount, size / header size).
BlocksRead PlaceVersionedBlocks(const unsigned char* bytes, uint32_t size, const ReplayFile* file,
                                BlockPlace* places, size_t* count, uint64_t* extent, size_t* at)
{
    uint32_t headerSize = file->format.blockHeaderSize;
    uint32_t remaining = file->header.dataSize;
    uint32_t position = 0, offset = 0;
    *count = 0;
    *extent = remaining;
    for (int32_t i = 0; i < file->header.blockCount && remaining > 0; ++i) {
        *at = static_cast<size_t>(i);
        if (size - offset < headerSize)
            return BlocksRead::CutShort;
        const unsigned char* head = bytes + offset;
        uint32_t compressed = headerSize == 8 ? ReadU16(head) : ReadU32(head);
        uint32_t decompressed = headerSize == 8 ? ReadU16(head + 2) : ReadU32(head + 4);
        offset += headerSize;
        if (compressed > size - offset)
            return BlocksRead::CutShort;
        if (decompressed > kMostInflatedPerByte * compressed)
            return BlocksRead::Corrupted;
        uint32_t slot = decompressed < remaining ? decompressed : remaining;
        places[(*count)++] = BlockPlace{offset, compressed, position, decompressed};
        if (decompressed > slot)
            *extent = static_cast<uint64_t>(position) + decompressed;
        offset += compressed;
        position += slot;
        remaining -= slot;
    }
    return BlocksRead::Whole;
}

// The blocks of a version-1 file, from bytes[0, size) into a new file->data:
// every block placed, then inflated (BlockInflate.h) as a whole.
BlocksRead ReadVersionedBlocks(unsigned char* bytes, uint32_t size, ReplayFile* file, size_t* at)
{
    size_t room = size / file->format.blockHeaderSize;
    size_t blocks = file->header.blockCount > 0 ? static_cast<size_t>(file->header.blockCount) : 0;
    if (blocks > room)
        blocks = room;
    BlockPlace* places = static_cast<BlockPlace*>(malloc((blocks != 0 ? blocks : 1) * sizeof(BlockPlace)));
    if (places == nullptr)
        return BlocksRead::NoMemory;
    size_t count = 0;
    uint64_t extent = 0;
    BlocksRead read = PlaceVersionedBlocks(bytes, size, file, places, &count, &extent, at);
    if (read == BlocksRead::Whole) {
        // Zero-filled as every data buffer is; the blocks write every byte up to
        // where the last one ends, so only the rest is cleared. malloc(0) may be null.
        file->data = extent <= SIZE_MAX ? static_cast<unsigned char*>(malloc(extent != 0 ? extent : 1)) : nullptr;
        if (file->data == nullptr) {
            read = BlocksRead::NoMemory;
        } else {
            uint64_t written = count == 0 ? 0 : static_cast<uint64_t>(places[count - 1].target) + places[count - 1].size;
            memset(file->data + written, 0, static_cast<size_t>((extent != 0 ? extent : 1) - written));
        }
    }
    if (read == BlocksRead::Whole) {
        BlocksInflated inflated = InflateBlocks(bytes, places, count, file->data, LoadInflater(), 0, at);
        if (inflated != BlocksInflated::Whole)
            read = inflated == BlocksInflated::NoMemory ? BlocksRead::NoMemory : BlocksRead::Corrupted;
    }
    free(places);
    return read;
}

// Reports what went wrong; true when nothing did.
bool ReportBlocksRead(BlocksRead read, size_t at, const ReplayFile* file, const DiagnosticSink* sink)
{
    unsigned long block = static_cast<unsigned long>(at) + 1;
    long blocks = static_cast<long>(file->header.blockCount);
    switch (read) {
    case BlocksRead::Whole:
        return true;
    case BlocksRead::CutShort:
        ReportWarning(sink, "Error - block %lu of %ld is cut short\n", block, blocks);
        return false;
    case BlocksRead::Corrupted:
        ReportWarning(sink, "Error - block %lu of %ld is corrupted\n", block, blocks);
        return false;
    case BlocksRead::NoMemory:
        ReportError(sink, "malloc");
        return false;
    }
    return false;
}

// Where the version-1 header of a prefixed file begins, from the prefix's own size
// field; 0 when the first bytes are no such prefix.
uint32_t PrefixedSignatureOffset(const unsigned char* first)
{
    if (memcmp(first, "GRBN", 4) != 0)
        return 0;
    // Within what a 32-bit seek reaches.
    uint32_t area = ReadU32(first + 0x0C);
    return area <= 0x7FFFFFFFu - kGrbnPrefixSize ? kGrbnPrefixSize + area : 0;
}

// The bytes of the file from `from` to its end, at most `limit` of them, in a new
// buffer the caller frees (*size of them); null when memory runs out.
unsigned char* ReadRest(int fd, int64_t from, int64_t limit, uint32_t* size)
{
    long end = _lseek(fd, 0, SEEK_END);
    int64_t left = end > from ? end - from : 0;
    if (left > limit)
        left = limit;
    unsigned char* bytes = static_cast<unsigned char*>(malloc(left != 0 ? static_cast<size_t>(left) : 1));
    if (bytes == nullptr)
        return nullptr;
    _lseek(fd, static_cast<long>(from), SEEK_SET);
    *size = ReadFully(fd, bytes, static_cast<unsigned>(left));
    return bytes;
}

// Reads the rest of a file in the version-1 layout: the header at
// format.signatureOffset is in file->header, file->data is null. The file's bytes
// are read whole, then inflated block by block. False (with the reason
// reported) when memory runs out or a block the data needs is cut short or
// corrupted.
bool ReadVersioned(int fd, ReplayFile* file, const DiagnosticSink* sink)
{
    int64_t firstBlock = static_cast<int64_t>(file->format.signatureOffset) + file->format.headerSize;
    uint32_t size = 0;
    unsigned char* bytes = ReadRest(fd, firstBlock, UINT32_MAX, &size);
    if (bytes == nullptr)
        return ReportBlocksRead(BlocksRead::NoMemory, 0, file, sink);

    // The first block header tells its own size by its checksum; the version tells
    // it when the checksum cannot.
    uint32_t headerSize = BlockHeaderSizeByChecksum(bytes, size < 12 ? size : 12);
    if (headerSize != 0)
        file->format.blockHeaderSize = headerSize;

    size_t at = 0;
    BlocksRead read = ReadVersionedBlocks(bytes, size, file, &at);
    free(bytes);
    return ReportBlocksRead(read, at, file, sink);
}

// The version-1 header behind a prefix of the file, into file: true when there
// is one that a reading places. file->header holds the file's first bytes.
bool FindPrefixedHeader(int fd, ReplayFile* file)
{
    const unsigned char* first = reinterpret_cast<const unsigned char*>(&file->header);
    uint32_t offset = PrefixedSignatureOffset(first);
    if (offset == 0 || _lseek(fd, static_cast<long>(offset), SEEK_SET) != static_cast<long>(offset))
        return false;
    ReplayHeader inner;
    if (ReadFully(fd, &inner, kHeaderSize) != kHeaderSize)
        return false;
    ReplayFormat format = TellFormat(reinterpret_cast<const unsigned char*>(&inner), kHeaderSize);
    if (!VersionedContainer(format))
        return false;
    format.signatureOffset = offset;
    file->header = inner;
    file->format = format;
    return true;
}

// Whether the file holds fewer bytes than its signed container header says it
// has from the signature on (a header without the signature declares nothing),
// or than a prefix says lie in front of the header.
bool ShorterThanDeclared(const ReplayFile& file, long long fileSize)
{
    if (!file.format.signature) {
        uint32_t offset = PrefixedSignatureOffset(reinterpret_cast<const unsigned char*>(&file.header));
        return offset != 0 && static_cast<long long>(offset) + kHeaderSize > fileSize;
    }
    uint32_t declared = ReadU32(reinterpret_cast<const unsigned char*>(&file.header) + 0x20);
    return static_cast<long long>(declared) > fileSize - static_cast<long long>(file.format.signatureOffset);
}

// Tells the caller why there is no file, and reports it to the sink only when
// the caller does not take the reason (it says it itself then).
void Refuse(FileOutcome* outcome, FileProblem problem, int error, bool report, const DiagnosticSink* sink)
{
    outcome->problem = problem;
    outcome->systemError = error;
    if (!report)
        return;
    errno = error;
    switch (problem) {
    case FileProblem::CannotOpen:
        ReportError(sink, "open");
        break;
    case FileProblem::NotRegularFile:
        ReportWarning(sink, "open: not a regular file\n");
        break;
    case FileProblem::Empty:
        ReportWarning(sink, "read: empty file\n");
        break;
    case FileProblem::CutShort:
        ReportWarning(sink, "read: cut short\n");
        break;
    case FileProblem::CannotRead:
        ReportError(sink, "read");
        break;
    case FileProblem::None:
        break;
    }
}

}  // namespace

ReplayFile* ReadReplayFile(const char* path, const DiagnosticSink* sink, FileOutcome* outcome)
{
    FileOutcome own;
    const bool report = sink == nullptr || !sink->fileProblemsTold;
    FileOutcome* told = outcome != nullptr ? outcome : &own;
    *told = FileOutcome();
    if (path == nullptr)
        return nullptr;

    long long fileSize = 0;
    bool notRegular = false;
    int fd = OpenRegularFile(path, &fileSize, &notRegular);
    if (fd < 0) {
        Refuse(told, notRegular ? FileProblem::NotRegularFile : FileProblem::CannotOpen, notRegular ? 0 : errno,
               report, sink);
        return nullptr;
    }

    ReplayFile* file = static_cast<ReplayFile*>(malloc(sizeof(ReplayFile)));
    if (file == nullptr) {
        ReportError(sink, "malloc");
        _close(fd);
        return nullptr;
    }
    file->data = nullptr;

    bool failed = false;
    unsigned got = ReadFully(fd, &file->header, kHeaderSize, &failed);
    if (got != kHeaderSize) {
        int error = errno;
        _close(fd);
        free(file);
        if (failed)
            Refuse(told, FileProblem::CannotRead, error, report, sink);
        else
            Refuse(told, got == 0 ? FileProblem::Empty : FileProblem::CutShort, 0, report, sink);
        return nullptr;
    }

    file->format = TellFormat(reinterpret_cast<const unsigned char*>(&file->header), kHeaderSize);
    bool versioned = VersionedContainer(file->format) || FindPrefixedHeader(fd, file);
    // Said beside the record where one comes back: a classic file keeps the
    // blocks it holds whole, for whoever shows cut files.
    if (ShorterThanDeclared(*file, fileSize))
        told->problem = FileProblem::CutShort;
    if (versioned) {
        // A cut file's block message would say again what the caller says.
        DiagnosticSink quiet = sink != nullptr ? *sink : DiagnosticSink();
        quiet.quiet = true;
        bool cutAndTold = !report && told->problem == FileProblem::CutShort;
        bool read = ReadVersioned(fd, file, cutAndTold ? &quiet : sink);
        _close(fd);
        if (!read) {
            ReleaseReplayFile(file);
            return nullptr;
        }
        return file;
    }

    // The blocks start at 64 whatever the header says about its own size.
    _lseek(fd, kHeaderSize, SEEK_SET);

    // Zero-filled, so bytes that no block writes read as 0 rather than as
    // leftovers; calloc also spares touching a large buffer page by page. A
    // byte is asked for at least, as calloc(0) may give null.
    uint32_t dataSize = file->header.dataSize;
    file->data = static_cast<unsigned char*>(calloc(dataSize != 0 ? dataSize : 1, 1));
    if (file->data == nullptr) {
        ReportError(sink, "malloc");
        _close(fd);
        free(file);
        return nullptr;
    }

    ReadBlocks(fd, file, sink);
    _close(fd);
    return file;
}

void ReleaseReplayFile(ReplayFile* file)
{
    if (file == nullptr)
        return;
    free(file->data);
    file->data = nullptr;
    free(file);
}
