#include "container/BlockInflate.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include <zlib.h>

#if defined(VESMARK_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#endif

namespace {

constexpr bool IsalBuiltHere()
{
#if defined(VESMARK_HAVE_ISAL)
    return true;
#else
    return false;
#endif
}

const uint32_t kZlibHeaderSize = 2;
// Fewer blocks than this a thread are inflated faster than a thread starts.
const size_t kBlocksPerThread = 8;
const unsigned kMaxThreads = 64;
const unsigned kDefaultMaxThreads = 4;

std::atomic<unsigned> chosenThreads{0};
std::atomic<Inflater> chosenInflater{IsalBuiltHere() ? Inflater::Isal : Inflater::Zlib};

unsigned DefaultThreads()
{
    static const unsigned threads = [] {
        const char* text = getenv("VESMARK_INFLATE_THREADS");
        if (text != nullptr) {
            char* end = nullptr;
            unsigned long value = strtoul(text, &end, 10);
            if (end != text && *end == '\0' && value >= 1)
                return value < kMaxThreads ? static_cast<unsigned>(value) : kMaxThreads;
        }
        unsigned cores = std::thread::hardware_concurrency();
        return cores == 0 ? 1u : cores < kDefaultMaxThreads ? cores : kDefaultMaxThreads;
    }();
    return threads;
}

}  // namespace

struct BlockInflater {
    Inflater kind;
    z_stream z;
#if defined(VESMARK_HAVE_ISAL)
    inflate_state isal;
#endif
};

Inflater FastestInflater()
{
    return IsalBuilt() ? Inflater::Isal : Inflater::Zlib;
}

bool IsalBuilt()
{
    return IsalBuiltHere();
}

void SetLoadInflater(Inflater kind)
{
    chosenInflater = kind == Inflater::Isal && !IsalBuilt() ? Inflater::Zlib : kind;
}

Inflater LoadInflater()
{
    return chosenInflater;
}

bool InflateHeaderOk(const unsigned char* in, uint32_t size)
{
    if (size < kZlibHeaderSize)
        return false;
    unsigned method = in[0] & 0x0F, window = in[0] >> 4;
    bool dictionary = (in[1] & 0x20) != 0;
    return method == 8 && window <= 7 && !dictionary && ((in[0] << 8) | in[1]) % 31 == 0;
}

BlockInflater* NewBlockInflater(Inflater kind)
{
    if (kind == Inflater::Isal && !IsalBuilt())
        return nullptr;
    BlockInflater* inflater = static_cast<BlockInflater*>(malloc(sizeof(BlockInflater)));
    if (inflater == nullptr)
        return nullptr;
    inflater->kind = kind;
    inflater->z = z_stream();
    if (kind == Inflater::Zlib) {
        // Raw deflate behind the header checked here: the same header rule as
        // ISA-L's, and no Adler-32 of every byte, which nothing ever compares.
        if (inflateInit2(&inflater->z, -MAX_WBITS) != Z_OK) {
            free(inflater);
            return nullptr;
        }
    }
#if defined(VESMARK_HAVE_ISAL)
    else {
        isal_inflate_init(&inflater->isal);
    }
#endif
    return inflater;
}

void ReleaseBlockInflater(BlockInflater* inflater)
{
    if (inflater == nullptr)
        return;
    if (inflater->kind == Inflater::Zlib)
        inflateEnd(&inflater->z);
    free(inflater);
}

bool InflateBlock(BlockInflater* inflater, const unsigned char* in, uint32_t inSize, unsigned char* out,
                  uint32_t outSize)
{
    if (outSize == 0)
        return true;
    if (!InflateHeaderOk(in, inSize))
        return false;
    if (inflater->kind == Inflater::Zlib) {
        z_stream& z = inflater->z;
        inflateReset(&z);
        z.next_in = const_cast<unsigned char*>(in + kZlibHeaderSize);
        z.avail_in = inSize - kZlibHeaderSize;
        z.next_out = out;
        z.avail_out = outSize;
        // One call goes as far as the bytes allow; an error behind the last
        // byte wanted does not undo the bytes before it.
        inflate(&z, Z_SYNC_FLUSH);
        return z.avail_out == 0;
    }
#if defined(VESMARK_HAVE_ISAL)
    inflate_state& s = inflater->isal;
    // The one-call inflater first: it keeps no history for a next call, which the
    // streaming one copies out after each. It may stop a little short of a full
    // buffer (a match that does not fit); then the streaming one decides.
    isal_inflate_init(&s);
    s.crc_flag = ISAL_ZLIB;
    s.next_in = const_cast<unsigned char*>(in);
    s.avail_in = inSize;
    s.next_out = out;
    s.avail_out = outSize;
    isal_inflate_stateless(&s);
    if (s.avail_out == 0)
        return true;

    isal_inflate_reset(&s);
    s.crc_flag = ISAL_ZLIB;
    s.next_in = const_cast<unsigned char*>(in);
    s.avail_in = inSize;
    s.next_out = out;
    s.avail_out = outSize;
    // It returns when the input or the output is used up, or at an error; go on
    // while it makes progress, for a return between the two.
    for (;;) {
        uint32_t inBefore = s.avail_in, outBefore = s.avail_out;
        int result = isal_inflate(&s);
        if (s.avail_out == 0)
            return true;
        if (result != ISAL_DECOMP_OK || s.block_state == ISAL_BLOCK_FINISH ||
            (s.avail_in == inBefore && s.avail_out == outBefore))
            return false;
    }
#else
    return false;
#endif
}

namespace {

struct Work {
    const unsigned char* source;
    const BlockPlace* places;
    size_t count;
    unsigned char* data;
    std::atomic<size_t> next{0};
    std::atomic<size_t> firstFailed{SIZE_MAX};
};

// Takes blocks in order until none is left or one before them has failed.
void InflateShare(Work* work, BlockInflater* inflater)
{
    for (;;) {
        size_t i = work->next.fetch_add(1, std::memory_order_relaxed);
        if (i >= work->count || i > work->firstFailed.load(std::memory_order_relaxed))
            return;
        const BlockPlace& place = work->places[i];
        if (InflateBlock(inflater, work->source + place.source, place.compressed, work->data + place.target,
                         place.size))
            continue;
        size_t seen = work->firstFailed.load(std::memory_order_relaxed);
        while (i < seen && !work->firstFailed.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
        }
    }
}

}  // namespace

BlocksInflated InflateBlocks(const unsigned char* source, const BlockPlace* places, size_t count,
                             unsigned char* data, Inflater kind, unsigned threads, size_t* failed)
{
    if (threads == 0)
        threads = InflateThreads();
    size_t useful = count / kBlocksPerThread;
    if (threads > useful)
        threads = useful > 0 ? static_cast<unsigned>(useful) : 1;
    if (threads > kMaxThreads)
        threads = kMaxThreads;

    BlockInflater* inflaters[kMaxThreads] = {};
    for (unsigned t = 0; t < threads; ++t) {
        inflaters[t] = NewBlockInflater(kind);
        if (inflaters[t] == nullptr) {
            for (unsigned u = 0; u < t; ++u)
                ReleaseBlockInflater(inflaters[u]);
            return BlocksInflated::NoMemory;
        }
    }

    Work work;
    work.source = source;
    work.places = places;
    work.count = count;
    work.data = data;
    std::thread helpers[kMaxThreads];
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers[t] = std::thread(InflateShare, &work, inflaters[t]);
        } catch (...) {
            break;  // the threads started and this one do the rest
        }
    }
    InflateShare(&work, inflaters[0]);
    for (unsigned t = 1; t < threads; ++t)
        if (helpers[t].joinable())
            helpers[t].join();
    for (unsigned t = 0; t < threads; ++t)
        ReleaseBlockInflater(inflaters[t]);

    size_t first = work.firstFailed.load();
    if (first == SIZE_MAX)
        return BlocksInflated::Whole;
    if (failed != nullptr)
        *failed = first;
    return BlocksInflated::Corrupted;
}

void SetInflateThreads(unsigned count)
{
    chosenThreads = count < kMaxThreads ? count : kMaxThreads;
}

unsigned InflateThreads()
{
    unsigned chosen = chosenThreads;
    return chosen != 0 ? chosen : DefaultThreads();
}
