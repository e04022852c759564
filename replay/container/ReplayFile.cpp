#include "container/ReplayFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "base/Compat.h"
#include "base/Diagnostics.h"
#include "base/LittleEndian.h"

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

// A reused buffer for compressed blocks too big for the stack one.
class BlockInput {
public:
    ~BlockInput() { free(bytes_); }
    unsigned char* Get(uint32_t size)
    {
        if (size > size_) {
            unsigned char* grown = static_cast<unsigned char*>(realloc(bytes_, size));
            if (grown == nullptr)
                return nullptr;
            bytes_ = grown;
            size_ = size;
        }
        return bytes_;
    }

private:
    unsigned char* bytes_ = nullptr;
    uint32_t size_ = 0;
};

// The blocks of a version-1 file, from where the stream stands: block headers of
// format->blockHeaderSize bytes, each block inflated into a slot of
// min(its decompressed size, room left). The streams are not always terminated
// (the game flushes them), so each is inflated as far as its bytes go. Stops
// quietly where the file ends or a block claims more bytes than the file has left.
// False only when memory runs out.
bool ReadVersionedBlocks(BlockStream& stream, int64_t fileLeft, ReplayFile* file, const DiagnosticSink* sink)
{
    z_stream z = {};
    if (inflateInit(&z) != Z_OK) {
        ReportError(sink, "malloc");
        return false;
    }
    unsigned char small[kInputBufferSize];
    BlockInput large;
    uint32_t remaining = file->header.dataSize;
    uint32_t position = 0;
    uint32_t headerSize = file->format.blockHeaderSize;
    bool ok = true;

    for (int32_t i = 0; i < file->header.blockCount && remaining > 0; ++i) {
        unsigned char head[12];
        if (stream.Read(head, headerSize) != headerSize)
            break;
        fileLeft -= headerSize;
        uint32_t compressed, decompressed;
        if (headerSize == 8) {
            compressed = ReadU16(head);
            decompressed = ReadU16(head + 2);
        } else {
            compressed = ReadU32(head);
            decompressed = ReadU32(head + 4);
        }
        if (compressed > fileLeft)
            break;  // cut off: what the file still holds is no whole block
        unsigned char* source = compressed <= sizeof small ? small : large.Get(compressed);
        if (source == nullptr) {
            ReportError(sink, "malloc");
            ok = false;
            break;
        }
        if (stream.Read(source, compressed) != compressed)
            break;
        fileLeft -= compressed;

        uint32_t slot = decompressed < remaining ? decompressed : remaining;
        inflateReset(&z);
        z.next_in = source;
        z.avail_in = compressed;
        z.next_out = file->data + position;
        z.avail_out = slot;
        inflate(&z, Z_SYNC_FLUSH);
        position += slot;
        remaining -= slot;
    }
    inflateEnd(&z);
    return ok;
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

// Reads the rest of a file in the version-1 layout: the header at
// format.signatureOffset is in file->header, file->data is null. False (with the
// error reported) when memory runs out.
bool ReadVersioned(int fd, ReplayFile* file, const DiagnosticSink* sink)
{
    const ReplayFormat& format = file->format;
    long end = _lseek(fd, 0, SEEK_END);
    int64_t firstBlock = static_cast<int64_t>(format.signatureOffset) + format.headerSize;
    int64_t fileLeft = end > firstBlock ? end - firstBlock : 0;

    // The first block header tells its own size by its checksum; the version tells
    // it when the checksum cannot.
    unsigned char first[12] = {};
    _lseek(fd, static_cast<long>(firstBlock), SEEK_SET);
    unsigned got = ReadFully(fd, first, sizeof first);
    uint32_t size = BlockHeaderSizeByChecksum(first, got);
    if (size != 0)
        file->format.blockHeaderSize = size;
    _lseek(fd, static_cast<long>(firstBlock), SEEK_SET);

    uint32_t dataSize = file->header.dataSize;
    file->data = static_cast<unsigned char*>(calloc(dataSize != 0 ? dataSize : 1, 1));
    if (file->data == nullptr) {
        ReportError(sink, "malloc");
        return false;
    }
    BlockStream stream(fd);
    return ReadVersionedBlocks(stream, fileLeft, file, sink);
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
    const bool report = outcome == nullptr;
    FileOutcome* told = report ? &own : outcome;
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
    // Still read: the blocks it holds are shown by whoever shows cut files.
    if (ShorterThanDeclared(*file, fileSize))
        told->problem = FileProblem::CutShort;
    if (versioned) {
        bool read = ReadVersioned(fd, file, sink);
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
