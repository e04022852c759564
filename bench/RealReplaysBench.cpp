// The whole load of each real replay against inflating the same file alone: the
// file read into memory and its blocks inflated with zlib, nothing else. Each is
// timed in turns, the median of the repetitions taken per file; the figure is the
// median of the files' ratios.
//
//   real_replays_bench [FOLDER] [REPETITIONS]
//     FOLDER defaults to $VESMARK_REPLAYS, then ../shared/replays
//     prints one line per file and the median ratio
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Diagnostics.h"
#include "ReplayWriter.h"
#include "base/LittleEndian.h"
#include "Replay.h"
#include "container/ReplayFormat.h"

namespace fs = std::filesystem;

namespace {

// The least a viewer must do: read the file and inflate its blocks. Returns the
// number of bytes inflated.
size_t InflateAlone(const std::string& path, std::vector<unsigned char>& out)
{
    std::vector<unsigned char> file = fixture::ReadFileBytes(path);
    size_t at = 0;
    if (file.size() >= 16 && std::equal(file.begin(), file.begin() + 4, "GRBN"))
        at = kGrbnPrefixSize + ReadU32(file.data() + 0x0C);
    if (at + 68 > file.size())
        return 0;
    ReplayFormat format = TellFormat(file.data() + at, file.size() - at);
    size_t headerSize = format.headerVersion == 1 ? 68 : 64;
    uint32_t dataSize = ReadU32(file.data() + at + 0x28);
    uint32_t blocks = ReadU32(file.data() + at + 0x2C);
    size_t p = at + headerSize;
    uint32_t blockHeader = BlockHeaderSizeByChecksum(file.data() + p, file.size() - p);
    if (blockHeader == 0)
        blockHeader = 8;
    out.assign(dataSize, 0);
    z_stream z = {};
    inflateInit(&z);
    size_t position = 0;
    for (uint32_t i = 0; i < blocks && p + blockHeader <= file.size(); ++i) {
        const unsigned char* h = file.data() + p;
        uint32_t compressed = blockHeader == 8 ? ReadU16(h) : ReadU32(h);
        uint32_t decompressed = blockHeader == 8 ? ReadU16(h + 2) : ReadU32(h + 4);
        p += blockHeader;
        if (compressed > file.size() - p)
            break;
        uint32_t slot = static_cast<uint32_t>(std::min<size_t>(decompressed, dataSize - position));
        inflateReset(&z);
        z.next_in = file.data() + p;
        z.avail_in = compressed;
        z.next_out = out.data() + position;
        z.avail_out = slot;
        inflate(&z, Z_SYNC_FLUSH);
        position += slot;
        p += compressed;
    }
    inflateEnd(&z);
    return position;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2]
                                   : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string folder = argc > 1 ? argv[1] : getenv("VESMARK_REPLAYS") ? getenv("VESMARK_REPLAYS")
                                                                        : "../shared/replays";
    int repetitions = argc > 2 ? atoi(argv[2]) : 15;
    std::vector<std::string> files = fixture::ReplayFilesUnder(folder);
    if (files.empty()) {
        fprintf(stderr, "no .w3g files in %s\n", folder.c_str());
        return 1;
    }

    DiagnosticSink quiet;
    quiet.quiet = true;
    std::vector<double> ratios;
    double totalLoad = 0, totalInflate = 0;
    std::vector<unsigned char> out;
    for (const std::string& path : files) {
        std::vector<double> load, inflate;
        for (int r = 0; r < repetitions; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            InflateAlone(path, out);
            auto t1 = std::chrono::steady_clock::now();
            {
                Replay replay;
                replay.diagnostics = &quiet;
                LoadReplay(&replay, path.c_str());
            }
            auto t2 = std::chrono::steady_clock::now();
            inflate.push_back(Seconds(t1 - t0));
            load.push_back(Seconds(t2 - t1));
        }
        double l = Median(load), i = Median(inflate);
        totalLoad += l;
        totalInflate += i;
        ratios.push_back(l / i);
        printf("%8.3f ms load  %8.3f ms inflate  %5.2fx  %s\n", l * 1e3, i * 1e3, l / i,
               fs::path(path).lexically_relative(folder).string().c_str());
    }
    printf("%zu files: median ratio %.2fx (target 1.20x), total %.1f ms load against %.1f ms inflate\n",
           files.size(), Median(ratios), totalLoad * 1e3, totalInflate * 1e3);
    return 0;
}
