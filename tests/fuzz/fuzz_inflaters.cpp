// The two inflaters of the later versions' blocks read every stream alike: a block
// is whole for zlib exactly when it is whole for ISA-L, with the same bytes.
// Without ISA-L in the build, zlib is compared with itself on two threads' worth
// of blocks (InflateBlocks), which still checks the bounds.
//
// Input: u16 the stated decompressed size, then the zlib stream.
#include <cstring>
#include <vector>

#include "container/BlockInflate.h"
#include "FuzzCheck.h"

namespace {

bool Inflate(Inflater kind, std::vector<unsigned char>& in, std::vector<unsigned char>& out)
{
    BlockInflater* inflater = NewBlockInflater(kind);
    FUZZ_CHECK(inflater != nullptr);
    bool whole = InflateBlock(inflater, in.data(), static_cast<uint32_t>(in.size()), out.data(),
                              static_cast<uint32_t>(out.size()));
    ReleaseBlockInflater(inflater);
    return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    uint32_t stated = data[0] | (data[1] << 8);
    // Exact-size copies, so that a read or write past either end is seen.
    std::vector<unsigned char> in(data + 2, data + size);
    std::vector<unsigned char> byZlib(stated), byIsal(stated);

    bool zlibWhole = Inflate(Inflater::Zlib, in, byZlib);
    if (IsalBuilt()) {
        bool isalWhole = Inflate(Inflater::Isal, in, byIsal);
        FUZZ_CHECK(zlibWhole == isalWhole);
        FUZZ_CHECK(!zlibWhole || byZlib == byIsal);
    }

    // The same stream as sixteen blocks of one file, on four threads.
    const size_t kBlocks = 16;
    std::vector<unsigned char> source;
    std::vector<BlockPlace> places(kBlocks);
    for (size_t k = 0; k < kBlocks; ++k) {
        places[k] = BlockPlace{static_cast<uint32_t>(source.size()), static_cast<uint32_t>(in.size()),
                               static_cast<uint32_t>(k * stated), stated};
        source.insert(source.end(), in.begin(), in.end());
    }
    std::vector<unsigned char> all(kBlocks * stated + 1);
    size_t failed = kBlocks;
    BlocksInflated result = InflateBlocks(source.data(), places.data(), kBlocks, all.data(), LoadInflater(), 4, &failed);
    FUZZ_CHECK(result != BlocksInflated::NoMemory);
    FUZZ_CHECK((result == BlocksInflated::Whole) == zlibWhole);
    FUZZ_CHECK(result == BlocksInflated::Whole || failed == 0);
    if (zlibWhole)
        for (size_t k = 0; k < kBlocks; ++k)
            FUZZ_CHECK(stated == 0 || memcmp(all.data() + k * stated, byZlib.data(), stated) == 0);
    return 0;
}
