#include "ReplayFile.h"

#include <zlib.h>

#include "Compat.h"
#include "Diagnostics.h"

namespace {

const unsigned kHeaderSize = 64;  // also where the first block begins
const unsigned kBlockHeaderSize = 8;
// Blocks of up to this many compressed bytes go through the call's own buffer.
const unsigned kInputBufferSize = 8200;

// Reads count bytes unless the file ends or fails first; a plain _read may
// return fewer than asked. Returns the number of bytes read.
unsigned ReadFully(int fd, void* buffer, unsigned count)
{
    unsigned char* at = static_cast<unsigned char*>(buffer);
    unsigned done = 0;
    while (done < count) {
        int got = _read(fd, at + done, count - done);
        if (got <= 0)
            break;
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
void ReadBlocks(int fd, ReplayFile* file)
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
            ReportNotice("Too big - creating temp buffer!\n");
            temporary = static_cast<unsigned char*>(malloc(block.compressedSize));
            if (temporary == nullptr) {
                ReportError("malloc");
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

}  // namespace

ReplayFile* ReadReplayFile(const char* path)
{
    if (path == nullptr)
        return nullptr;

    int fd = _open(path, O_RDONLY | O_BINARY);
    if (fd < 0) {
        ReportError("open");
        return nullptr;
    }

    ReplayFile* file = static_cast<ReplayFile*>(malloc(sizeof(ReplayFile)));
    if (file == nullptr) {
        ReportError("malloc");
        _close(fd);
        return nullptr;
    }
    file->data = nullptr;

    if (ReadFully(fd, &file->header, kHeaderSize) != kHeaderSize) {
        ReportError("read");
        _close(fd);
        free(file);
        return nullptr;
    }

    // The blocks start at 64 whatever the header says about its own size.
    _lseek(fd, kHeaderSize, SEEK_SET);

    // Zero-filled, so bytes that no block writes read as 0 rather than as
    // leftovers; calloc also spares touching a large buffer page by page. A
    // byte is asked for at least, as calloc(0) may give null.
    uint32_t dataSize = file->header.dataSize;
    file->data = static_cast<unsigned char*>(calloc(dataSize != 0 ? dataSize : 1, 1));
    if (file->data == nullptr) {
        ReportError("malloc");
        _close(fd);
        free(file);
        return nullptr;
    }

    ReadBlocks(fd, file);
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
