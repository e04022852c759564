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

// Decompresses the blocks into file->data, each into a slot of
// min(decompressedSize, room left). Stops quietly where the file ends.
void ReadBlocks(int fd, ReplayFile* file)
{
    unsigned char input[kInputBufferSize];
    uint32_t remaining = file->header.dataSize;
    uint32_t position = 0;

    for (int32_t i = 0; i < file->header.blockCount; ++i) {
        BlockHeader block;
        if (ReadFully(fd, &block, kBlockHeaderSize) != kBlockHeaderSize)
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

        if (ReadFully(fd, source, block.compressedSize) != block.compressedSize) {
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
