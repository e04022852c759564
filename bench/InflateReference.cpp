// The floor a load is measured against: a process that reads each replay file
// and inflates its blocks with zlib, nothing else. The block headers are found
// as the load finds them (a GRBN prefix, the container header's size, the first
// block header's checksum), every block inflated into its place in one buffer.
//
//   inflate_reference FILE...
//     prints the files and the bytes inflated; exit 1 when a file cannot be read
//
// scripts/load-figures runs it beside `vesmark-cli --summary` on the same files.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Compat.h"
#include "base/LittleEndian.h"
#include "container/ReplayFormat.h"

namespace {

bool ReadWhole(const char* path, std::vector<unsigned char>& bytes)
{
    int fd = OpenReadOnly(path);
    if (fd < 0)
        return false;
    long end = _lseek(fd, 0, SEEK_END);
    _lseek(fd, 0, SEEK_SET);
    bytes.resize(end > 0 ? static_cast<size_t>(end) : 0);
    size_t done = 0;
    while (done < bytes.size()) {
        int got = _read(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    _close(fd);
    bytes.resize(done);
    return true;
}

// Returns the number of bytes inflated into out.
size_t Inflate(const std::vector<unsigned char>& file, std::vector<unsigned char>& out, z_stream& z)
{
    size_t at = 0;
    if (file.size() >= 16 && memcmp(file.data(), "GRBN", 4) == 0)
        at = kGrbnPrefixSize + ReadU32(file.data() + 0x0C);
    if (at > file.size() || file.size() - at < 68)
        return 0;
    ReplayFormat format = TellFormat(file.data() + at, file.size() - at);
    size_t headerSize = format.headerVersion == 1 ? 68 : 64;
    uint32_t dataSize = ReadU32(file.data() + at + 0x28);
    uint32_t blocks = ReadU32(file.data() + at + 0x2C);
    size_t p = at + headerSize;
    size_t firstHead = file.size() - p < 12 ? file.size() - p : 12;
    uint32_t blockHeader = BlockHeaderSizeByChecksum(file.data() + p, firstHead);
    if (blockHeader == 0)
        blockHeader = format.blockHeaderSize != 0 ? format.blockHeaderSize : 8;
    out.assign(dataSize, 0);
    size_t position = 0;
    for (uint32_t i = 0; i < blocks && position < dataSize && file.size() - p >= blockHeader; ++i) {
        const unsigned char* h = file.data() + p;
        uint32_t compressed = blockHeader == 8 ? ReadU16(h) : ReadU32(h);
        uint32_t decompressed = blockHeader == 8 ? ReadU16(h + 2) : ReadU32(h + 4);
        p += blockHeader;
        if (compressed > file.size() - p)
            break;
        uint32_t slot = decompressed < dataSize - position ? decompressed : static_cast<uint32_t>(dataSize - position);
        inflateReset(&z);
        z.next_in = const_cast<unsigned char*>(file.data() + p);
        z.avail_in = compressed;
        z.next_out = out.data() + position;
        z.avail_out = slot;
        inflate(&z, Z_SYNC_FLUSH);
        position += slot;
        p += compressed;
    }
    return position;
}

}  // namespace

int main(int argc, char** argv)
{
    z_stream z = {};
    if (inflateInit(&z) != Z_OK)
        return 1;
    std::vector<unsigned char> file, out;
    unsigned long long total = 0;
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        if (!ReadWhole(argv[i], file)) {
            fprintf(stderr, "%s: cannot open\n", argv[i]);
            failed = 1;
            continue;
        }
        total += Inflate(file, out, z);
    }
    inflateEnd(&z);
    printf("%d files, %llu bytes inflated\n", argc - 1, total);
    return failed;
}
