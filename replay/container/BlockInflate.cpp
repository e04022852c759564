#include "container/BlockInflate.h"

#include "base/Cores.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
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
// Fewer blocks than this a thread are not worth waking a helper for.
const size_t kBlocksPerThread = 8;
const unsigned kMaxThreads = 64;
const unsigned kDefaultMaxThreads = 8;

std::atomic<unsigned> chosenThreads{0};
std::atomic<Inflater> chosenInflater{IsalBuiltHere() ? Inflater::Isal : Inflater::Zlib};

unsigned DefaultThreads()
{
    static const unsigned threads = std::min(UsableCores(), kDefaultMaxThreads);
    return threads;
}

#if defined(VESMARK_HAVE_ISAL)
// zlib's rules for a block's code tables, for ISA-L, which takes more.

// Deflate's bits, lowest first; reading past the end gives false.
class Bits {
public:
    Bits(const unsigned char* bytes, uint32_t size) : bytes_(bytes), size_(size) {}
    bool Take(unsigned count, uint32_t* value)
    {
        Fill(count);
        if (have_ < count)
            return false;
        *value = static_cast<uint32_t>(buffer_ & ((1u << count) - 1));
        buffer_ >>= count;
        have_ -= count;
        return true;
    }
    // Up to count (<= 32) bits without taking them; fewer at the end (*have).
    uint32_t Peek(unsigned count, unsigned* have)
    {
        Fill(count);
        *have = have_ < count ? have_ : count;
        return static_cast<uint32_t>(buffer_ & ((1u << count) - 1));
    }
    void Drop(unsigned count)
    {
        buffer_ >>= count;
        have_ -= count;
    }
    // The offset of the next whole byte, the bits before it dropped.
    uint32_t Align()
    {
        buffer_ >>= have_ % 8;
        have_ -= have_ % 8;
        return next_ - have_ / 8;
    }
    void RestartAt(uint32_t offset)
    {
        next_ = offset < size_ ? offset : size_;
        buffer_ = 0;
        have_ = 0;
    }

private:
    // At least count bits in the buffer, unless the bytes end first.
    void Fill(unsigned count)
    {
        if (have_ >= count)
            return;
        if (size_ - next_ >= 8) {
            uint64_t word = 0;
            for (unsigned i = 0; i < 8; ++i)
                word |= static_cast<uint64_t>(bytes_[next_ + i]) << (8 * i);
            buffer_ |= word << have_;
            next_ += (63 - have_) >> 3;
            have_ |= 56;
            return;
        }
        while (have_ < count && next_ < size_) {
            buffer_ |= static_cast<uint64_t>(bytes_[next_++]) << have_;
            have_ += 8;
        }
    }

    const unsigned char* bytes_;
    uint32_t size_;
    uint32_t next_ = 0;
    uint64_t buffer_ = 0;
    unsigned have_ = 0;
};

enum class CodeKind { Lengths,
                      Literals,
                      Distances };

// zlib's rule for a set of code lengths: never over-subscribed; incomplete only
// for a literal or distance code of a single one-bit code (or none at all).
bool CodeSetOk(const unsigned* perLength, CodeKind kind)
{
    unsigned longest = 15;
    while (longest >= 1 && perLength[longest] == 0)
        --longest;
    if (longest == 0)
        return true;
    int left = 1;
    for (unsigned length = 1; length <= 15; ++length) {
        left = left * 2 - static_cast<int>(perLength[length]);
        if (left < 0)
            return false;
    }
    return left == 0 || (kind != CodeKind::Lengths && longest == 1);
}

// The code lengths' code (19 symbols of at most 7 bits, a complete set) as a
// table of every 7 bits that can follow, lowest bit first.
struct LengthsCode {
    uint8_t symbol[128] = {};
    uint8_t length[128] = {};

    explicit LengthsCode(const uint8_t* lengths)
    {
        unsigned perLength[8] = {}, next[8] = {};
        for (unsigned i = 0; i < 19; ++i)
            ++perLength[lengths[i]];
        perLength[0] = 0;
        for (unsigned bits = 1; bits < 8; ++bits)
            next[bits] = (next[bits - 1] + perLength[bits - 1]) << 1;
        for (unsigned i = 0; i < 19; ++i) {
            unsigned bits = lengths[i];
            if (bits == 0)
                continue;
            unsigned code = next[bits]++, reversed = 0;
            for (unsigned b = 0; b < bits; ++b)
                reversed |= ((code >> b) & 1) << (bits - 1 - b);
            for (unsigned fill = reversed; fill < 128; fill += 1u << bits) {
                symbol[fill] = static_cast<uint8_t>(i);
                length[fill] = static_cast<uint8_t>(bits);
            }
        }
    }

    // False when the bytes end first.
    bool Decode(Bits& bits, unsigned* decoded) const
    {
        unsigned have;
        uint32_t peeked = bits.Peek(7, &have);
        if (length[peeked] > have)
            return false;
        bits.Drop(length[peeked]);
        *decoded = symbol[peeked];
        return true;
    }
};

// The end-of-block code of a block: its bits, first read first, and their
// count (0 while unknown).
struct EndCode {
    uint32_t code = 0;
    unsigned length = 0;
};

// The header of a dynamic block, by zlib's rules: true when zlib would accept it,
// or when the bytes end inside it (then the inflater itself finds the stream short).
// *end receives the block's end-of-block code when the header is whole.
bool DynamicHeaderOk(Bits& bits, EndCode* end)
{
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint32_t hlit, hdist, hclen;
    if (!bits.Take(5, &hlit) || !bits.Take(5, &hdist) || !bits.Take(4, &hclen))
        return true;
    unsigned literals = hlit + 257, distances = hdist + 1;
    if (literals > 286 || distances > 30)
        return false;
    uint8_t codeLengths[19] = {};
    unsigned perCodeLength[16] = {};
    for (unsigned i = 0; i < hclen + 4; ++i) {
        uint32_t length;
        if (!bits.Take(3, &length))
            return true;
        codeLengths[kOrder[i]] = static_cast<uint8_t>(length);
        ++perCodeLength[length];
    }
    // No code at all reads every length as 0, and then the end-of-block code is missing.
    if (!CodeSetOk(perCodeLength, CodeKind::Lengths) ||
        std::all_of(perCodeLength + 1, perCodeLength + 16, [](unsigned count) { return count == 0; }))
        return false;
    LengthsCode code(codeLengths);

    // The lengths are only counted: per length for each of the two codes, the
    // end-of-block code's, and the last one for a repeat.
    unsigned perLiteral[16] = {}, perDistance[16] = {};
    unsigned total = literals + distances, endOfBlock = 0, last = 0;
    unsigned beforeEnd[16] = {};  // per length, the literals before the end-of-block symbol
    for (unsigned n = 0; n < total;) {
        unsigned symbol;
        if (!code.Decode(bits, &symbol))
            return true;  // the bytes end: the set is complete, so every code is one
        uint32_t extra;
        unsigned repeat = 1, value = symbol;
        if (symbol == 16) {
            if (n == 0)
                return false;
            value = last;
            if (!bits.Take(2, &extra))
                return true;
            repeat = 3 + extra;
        } else if (symbol == 17) {
            value = 0;
            if (!bits.Take(3, &extra))
                return true;
            repeat = 3 + extra;
        } else if (symbol == 18) {
            value = 0;
            if (!bits.Take(7, &extra))
                return true;
            repeat = 11 + extra;
        }
        if (repeat > total - n)
            return false;
        unsigned asLiterals = n < literals ? (repeat < literals - n ? repeat : literals - n) : 0;
        if (n <= 256 && 256 < n + asLiterals)
            endOfBlock = value;
        if (n < 256)
            beforeEnd[value] += (repeat < 256 - n ? repeat : 256 - n);
        perLiteral[value] += asLiterals;
        perDistance[value] += repeat - asLiterals;
        last = value;
        n += repeat;
    }
    if (endOfBlock == 0 || !CodeSetOk(perLiteral, CodeKind::Literals) || !CodeSetOk(perDistance, CodeKind::Distances))
        return false;
    // The canonical code: codes of a length follow those of the shorter ones, in
    // the order of their symbols.
    uint32_t first = 0;
    for (unsigned length = 1; length < endOfBlock; ++length)
        first = (first + perLiteral[length]) << 1;
    end->code = first + beforeEnd[endOfBlock];
    end->length = endOfBlock;
    return true;
}

// Whether the first deflate block of a raw stream is a coded one whose header
// zlib takes: fixed codes, or dynamic ones by zlib's rules (DynamicHeaderOk).
// ISA-L takes code sets that zlib refuses; this gives it zlib's rule.
// *end receives its end-of-block code where the header tells it.
bool FirstBlockCodedAndOk(const unsigned char* in, uint32_t size, EndCode* end)
{
    Bits bits(in, size);
    uint32_t final, type;
    if (!bits.Take(1, &final) || !bits.Take(2, &type))
        return false;
    if (type == 1)
        *end = EndCode{0, 7};  // the fixed codes' end of block: seven zero bits
    return type == 1 || (type == 2 && DynamicHeaderOk(bits, end));
}
#endif

}  // namespace

struct BlockInflater {
    Inflater kind;
    z_stream z;  // raw deflate, behind the header InflateHeaderOk checks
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
    size_t size = kind == Inflater::Zlib ? offsetof(BlockInflater, z) + sizeof(z_stream) : sizeof(BlockInflater);
    BlockInflater* inflater = static_cast<BlockInflater*>(malloc(size));
    if (inflater == nullptr)
        return nullptr;
    inflater->kind = kind;
    inflater->z = z_stream();
    // Raw deflate: the header is checked here, the same rule for both inflaters,
    // and no Adler-32 of every byte, which no stream of the game ends with.
    if (inflateInit2(&inflater->z, -MAX_WBITS) != Z_OK) {
        free(inflater);
        return nullptr;
    }
    return inflater;
}

void ReleaseBlockInflater(BlockInflater* inflater)
{
    if (inflater == nullptr)
        return;
    inflateEnd(&inflater->z);
    free(inflater);
}

namespace {

// Whether the stream, read on from where z stands once outSize bytes have come
// out, gives no byte more and leaves no byte over: nothing at all behind a stream
// that is flushed, exactly its Adler-32 behind one that ended. result is what the
// last call of inflate said.
bool EndsExactly(z_stream& z, int result, const unsigned char* out, uint32_t outSize)
{
    if (result != Z_STREAM_END) {
        unsigned char spare;
        z.next_out = &spare;
        z.avail_out = 1;
        result = inflate(&z, Z_SYNC_FLUSH);
        if (z.avail_out == 0)
            return false;
        if (result != Z_STREAM_END)
            return z.avail_in == 0 && (result == Z_OK || result == Z_BUF_ERROR);
    }
    if (z.avail_in != 4)
        return false;
    const unsigned char* check = z.next_in;
    uint32_t stored = static_cast<uint32_t>(check[0]) << 24 | check[1] << 16 | check[2] << 8 | check[3];
    return stored == adler32(adler32(0L, Z_NULL, 0), out, outSize);
}

// zlib's verdict: one call goes as far as the bytes allow, then the rest of the
// stream must end exactly (EndsExactly). zlib writes only what it has decoded, so
// an error behind the last byte wanted does not undo the bytes before it.
bool InflateWithZlib(z_stream& z, const unsigned char* in, uint32_t inSize, unsigned char* out, uint32_t outSize)
{
    inflateReset(&z);
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = inSize;
    z.next_out = out;
    z.avail_out = outSize;
    int result = inflate(&z, Z_SYNC_FLUSH);
    return z.avail_out == 0 && EndsExactly(z, result, out, outSize);
}

#if defined(VESMARK_HAVE_ISAL)
enum class Verdict { Whole,
                     NotWhole,
                     Undecided };

// ISA-L's one-call inflater over the stream's first block alone (its final bit
// set while it reads). When that block ends having given every byte wanted, zlib
// reads the rest of the stream from the bit where it ended, as it would have read
// it behind the same block, and tells whether the stream ends exactly
// (EndsExactly). Anything else (a later block needed, an error, bytes that ISA-L
// writes before it finds a bad distance) is Undecided, for zlib to read whole.
Verdict FirstBlockWithIsal(inflate_state& s, z_stream& z, unsigned char* in, uint32_t inSize, unsigned char* out,
                           uint32_t outSize)
{
    EndCode end;
    if (!FirstBlockCodedAndOk(in, inSize, &end))
        return Verdict::Undecided;
    unsigned char first = in[0];
    in[0] = static_cast<unsigned char>(first | 1);
    isal_inflate_init(&s);
    s.next_in = in;
    s.avail_in = inSize;
    s.next_out = out;
    s.avail_out = outSize;
    int result = isal_inflate_stateless(&s);
    in[0] = first;
    if (result != ISAL_DECOMP_OK || s.avail_out != 0 || s.read_in_length < 0)
        return Verdict::Undecided;
    uint64_t used = static_cast<uint64_t>(inSize - s.avail_in) * 8 - static_cast<uint64_t>(s.read_in_length);
    uint32_t whole = static_cast<uint32_t>(used / 8), bits = static_cast<uint32_t>(used % 8);
    uint32_t next = whole + (bits != 0 ? 1 : 0);
    if (next > inSize)
        return Verdict::Undecided;
    inflateReset(&z);
    z.next_in = in + next;
    z.avail_in = inSize - next;
    // The block was the stream's last: only its check may follow.
    if ((first & 1) != 0)
        return EndsExactly(z, Z_STREAM_END, out, outSize) ? Verdict::Whole : Verdict::NotWhole;
    if (bits != 0) {
        if (inflatePrime(&z, static_cast<int>(8 - bits), in[whole] >> bits) != Z_OK)
            return Verdict::Undecided;
        return EndsExactly(z, Z_OK, out, outSize) ? Verdict::Whole : Verdict::NotWhole;
    }
    // ISA-L ends a final block on a byte boundary, dropping the bits of the last
    // byte it read that lie behind the block: the block ended in that byte, at one
    // of its eight bit positions, right behind its end-of-block code. Only a
    // verdict that every such position gives is taken.
    if (next == 0)
        return Verdict::Undecided;
    int verdicts[2] = {0, 0};
    for (uint32_t left = 0; left < 8; ++left) {
        uint64_t endBit = static_cast<uint64_t>(next) * 8 - left;
        if (end.length != 0) {
            if (endBit < end.length)
                continue;
            bool endsHere = true;
            for (unsigned i = 0; i < end.length && endsHere; ++i) {
                uint64_t at = endBit - end.length + i;
                unsigned bit = (in[at / 8] >> (at % 8)) & 1;
                endsHere = bit == ((end.code >> (end.length - 1 - i)) & 1);
            }
            if (!endsHere)
                continue;
        }
        inflateReset(&z);
        z.next_in = in + next;
        z.avail_in = inSize - next;
        if (left != 0 && inflatePrime(&z, static_cast<int>(left), in[next - 1] >> (8 - left)) != Z_OK)
            return Verdict::Undecided;
        ++verdicts[EndsExactly(z, Z_OK, out, outSize) ? 1 : 0];
    }
    if (verdicts[0] != 0 && verdicts[1] != 0)
        return Verdict::Undecided;
    if (verdicts[0] == 0 && verdicts[1] == 0)
        return Verdict::Undecided;
    return verdicts[1] != 0 ? Verdict::Whole : Verdict::NotWhole;
}
#endif

}  // namespace

bool InflateBlock(BlockInflater* inflater, unsigned char* in, uint32_t inSize, unsigned char* out,
                  uint32_t outSize)
{
    if (outSize == 0)
        return true;
    if (!InflateHeaderOk(in, inSize))
        return false;
    in += kZlibHeaderSize;
    inSize -= kZlibHeaderSize;
#if defined(VESMARK_HAVE_ISAL)
    if (inflater->kind == Inflater::Isal) {
        Verdict verdict = FirstBlockWithIsal(inflater->isal, inflater->z, in, inSize, out, outSize);
        if (verdict != Verdict::Undecided)
            return verdict == Verdict::Whole;
    }
#endif
    return InflateWithZlib(inflater->z, in, inSize, out, outSize);
}

namespace {

struct Work {
    unsigned char* source;
    const BlockPlace* places;
    size_t count;
    unsigned char* data;
    Inflater kind;
    std::atomic<size_t> next{0};
    std::atomic<size_t> firstFailed{SIZE_MAX};
    // Under the pool's lock:
    unsigned helpersWanted = 0;
    unsigned helpers = 0;   // that have come to help, ever
    unsigned inside = 0;    // helping now
    Work* later = nullptr;  // the next work posted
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

// The helpers of every load in the process: threads started once, when a load
// first asks for more than there are (a thread costs more to start than to
// inflate a small file), each with an inflater of each kind made by the load
// that starts it. A load posts its work, inflates beside them, and takes its work
// back before it returns; so no helper touches a load's bytes after that.
class Helpers {
public:
    // Posts work for up to `wanted` helpers; false when none can be had.
    bool Post(Work* work, unsigned wanted)
    {
        std::lock_guard<std::mutex> hold(lock_);
        while (started_ < wanted && Start()) {
        }
        if (started_ == 0)
            return false;
        work->helpersWanted = wanted;
        work->later = posted_;
        posted_ = work;
        more_.notify_all();
        return true;
    }

    // Takes work back once no helper is at it.
    void Withdraw(Work* work)
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (Work** at = &posted_; *at != nullptr; at = &(*at)->later)
            if (*at == work) {
                *at = work->later;
                break;
            }
        left_.wait(hold, [work] { return work->inside == 0; });
    }

private:
    // Under lock_.
    bool Start()
    {
        BlockInflater* zlib = NewBlockInflater(Inflater::Zlib);
        BlockInflater* isal = IsalBuilt() ? NewBlockInflater(Inflater::Isal) : nullptr;
        if (zlib == nullptr || (IsalBuilt() && isal == nullptr)) {
            ReleaseBlockInflater(zlib);
            ReleaseBlockInflater(isal);
            return false;
        }
        try {
            std::thread(&Helpers::Help, this, zlib, isal).detach();
        } catch (...) {
            ReleaseBlockInflater(zlib);
            ReleaseBlockInflater(isal);
            return false;
        }
        ++started_;
        return true;
    }

    void Help(BlockInflater* zlib, BlockInflater* isal)
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            Work* work = posted_;
            while (work != nullptr && (work->helpers >= work->helpersWanted ||
                                       work->next.load(std::memory_order_relaxed) >= work->count))
                work = work->later;
            if (work == nullptr) {
                more_.wait(hold);
                continue;
            }
            ++work->helpers;
            ++work->inside;
            hold.unlock();
            InflateShare(work, work->kind == Inflater::Isal ? isal : zlib);
            hold.lock();
            if (--work->inside == 0)
                left_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable more_, left_;
    Work* posted_ = nullptr;
    unsigned started_ = 0;
};

// Never destroyed: its threads wait for work until the process ends.
Helpers& TheHelpers()
{
    static Helpers* helpers = new Helpers;
    return *helpers;
}

}  // namespace

BlocksInflated InflateBlocks(unsigned char* source, const BlockPlace* places, size_t count, unsigned char* data,
                             Inflater kind, unsigned threads, size_t* failed)
{
    if (threads == 0)
        threads = InflateThreads();
    size_t useful = count / kBlocksPerThread;
    if (threads > useful)
        threads = useful > 0 ? static_cast<unsigned>(useful) : 1;
    if (threads > kMaxThreads)
        threads = kMaxThreads;

    BlockInflater* inflater = NewBlockInflater(kind);
    if (inflater == nullptr)
        return BlocksInflated::NoMemory;
    Work work;
    work.source = source;
    work.places = places;
    work.count = count;
    work.data = data;
    work.kind = kind;
    bool posted = threads > 1 && TheHelpers().Post(&work, threads - 1);
    InflateShare(&work, inflater);
    if (posted)
        TheHelpers().Withdraw(&work);
    ReleaseBlockInflater(inflater);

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
