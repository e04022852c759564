/*
 * Computes SHA-256 over input that arrives in pieces of any size. Add hands whole 64-byte blocks
 * to Compress and keeps the remainder in block_ until later bytes complete it; Finish pads through
 * Add itself and writes out the state. Compress picks between the SHA instructions and the
 * portable rounds by one flag shared by all objects, and both update state_ in the same way.
 * Finish leaves the padding in the state, so it must come last and only once.
 */
#include "base/Sha256.h"

#include <atomic>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define VESMARK_SHA_NI 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// One constant for each of the 64 rounds, in round order; CompressShaNi loads them four at a time,
// so the order matters to both versions.
const uint32_t kRounds[64] = {
    0x428a2f98,
    0x71374491,
    0xb5c0fbcf,
    0xe9b5dba5,
    0x3956c25b,
    0x59f111f1,
    0x923f82a4,
    0xab1c5ed5,
    0xd807aa98,
    0x12835b01,
    0x243185be,
    0x550c7dc3,
    0x72be5d74,
    0x80deb1fe,
    0x9bdc06a7,
    0xc19bf174,
    0xe49b69c1,
    0xefbe4786,
    0x0fc19dc6,
    0x240ca1cc,
    0x2de92c6f,
    0x4a7484aa,
    0x5cb0a9dc,
    0x76f988da,
    0x983e5152,
    0xa831c66d,
    0xb00327c8,
    0xbf597fc7,
    0xc6e00bf3,
    0xd5a79147,
    0x06ca6351,
    0x14292967,
    0x27b70a85,
    0x2e1b2138,
    0x4d2c6dfc,
    0x53380d13,
    0x650a7354,
    0x766a0abb,
    0x81c2c92e,
    0x92722c85,
    0xa2bfe8a1,
    0xa81a664b,
    0xc24b8b70,
    0xc76c51a3,
    0xd192e819,
    0xd6990624,
    0xf40e3585,
    0x106aa070,
    0x19a4c116,
    0x1e376c08,
    0x2748774c,
    0x34b0bcb5,
    0x391c0cb3,
    0x4ed8aa4a,
    0x5b9cca4f,
    0x682e6ff3,
    0x748f82ee,
    0x78a5636f,
    0x84c87814,
    0x8cc70208,
    0x90befffa,
    0xa4506ceb,
    0xbef9a3f7,
    0xc67178f2,
};

// n must lie in 1 to 31, as a shift by 32 is undefined; the callers pass 2 to 25.
uint32_t Rotate(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

#ifdef VESMARK_SHA_NI
// The processor's SHA extensions (with SSSE3 and SSE4.1, which their use needs).
bool HasShaInstructions()
{
    // Leaf 1 reports SSSE3 in ECX bit 9 and SSE4.1 in bit 19; leaf 7 reports SHA in EBX bit 29.
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 9)) || !(c & (1u << 19)))
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 29));
}

// The rounds on SHA instructions: the state as the instructions hold it (ABEF,
// CDGH), four words of the schedule a step, two rounds an instruction.
#if defined(__i386__)
// 32-bit Windows keeps the stack 4-byte aligned; the vectors spilled to it need 16.
#define VESMARK_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define VESMARK_ALIGN_STACK
#endif
__attribute__((target("sha,ssse3,sse4.1"))) VESMARK_ALIGN_STACK void CompressShaNi(uint32_t state[8],
                                                                                   const uint8_t* blocks,
                                                                                   size_t count)
{
    // Reverses the bytes within each 32-bit lane, because the message words are big-endian.
    const __m128i kByteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The names list lanes from high to low, so loading a, b, c, d gives dcba. The shuffles
    // regroup the eight words into the two halves that the round instruction takes.
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        // A ring of the latest 16 schedule words: from i = 4 on, w[i % 4] holds the oldest four
        // and is overwritten by the newest.
        __m128i w[4];
        for (int i = 0; i < 16; ++i) {
            __m128i& words = w[i % 4];
            if (i < 4) {
                words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)),
                                         kByteOrder);
            } else {
                // W[t-16] + s0(W[t-15]), + W[t-7], + s1(W[t-2]), four at a time.
                __m128i sum = _mm_sha256msg1_epu32(w[i % 4], w[(i + 1) % 4]);
                // For i = 4 this joins W[8..11] and W[12..15] and shifts by one word, giving
                // W[9..12], the W[t-7] terms of W[16..19].
                sum = _mm_add_epi32(sum, _mm_alignr_epi8(w[(i + 3) % 4], w[(i + 2) % 4], 4));
                words = _mm_sha256msg2_epu32(sum, w[(i + 3) % 4]);
            }
            __m128i message =
                _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRounds[4 * i])));
            // Two rounds turn the old ABEF into the new CDGH, so only the new ABEF is computed and
            // the variables swap roles. The second call, fed the upper two message words, swaps
            // them back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0E));
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the regrouping, so that state_ is again a to h in order and either version can go on
    // from it.
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}

// Atomic, as threads may hash while it is switched; a relaxed load is enough because it guards no
// other data.
std::atomic<bool> useShaInstructions{HasShaInstructions()};
#endif

}  // namespace

void Sha256::UseShaInstructions(bool use)
{
#ifdef VESMARK_SHA_NI
    // Asking for true cannot turn the instructions on where the processor lacks them.
    useShaInstructions = use && HasShaInstructions();
#else
    (void)use;
#endif
}

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
}

void Sha256::CompressPortable(const uint8_t block[64])
{
    uint32_t w[64];
    // Big-endian: the bytes 61 62 63 80 become 0x61626380.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               block[4 * i + 3];
    // Each later word mixes four earlier ones; the sums wrap modulo 2^32, as the algorithm
    // requires.
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) + kRounds[i] + w[i];
        uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void Sha256::Compress(const uint8_t* blocks, size_t count)
{
#ifdef VESMARK_SHA_NI
    if (useShaInstructions.load(std::memory_order_relaxed)) {
        CompressShaNi(state_, blocks, count);
        return;
    }
#endif
    for (size_t i = 0; i < count; ++i)
        CompressPortable(blocks + 64 * i);
}

void Sha256::Add(const void* bytes, size_t size)
{
    const uint8_t* next = static_cast<const uint8_t*>(bytes);
    total_ += size;
    while (size > 0) {
        // With an empty buffer, 100 bytes compress 64 directly and leave 36 in block_; the next 28
        // complete that block. filled_ is thus below 64 between calls.
        if (filled_ == 0 && size >= sizeof block_) {
            // Whole blocks straight from the caller's bytes.
            size_t whole = size / sizeof block_;
            Compress(next, whole);
            next += whole * sizeof block_;
            size -= whole * sizeof block_;
            continue;
        }
        size_t take = sizeof block_ - filled_ < size ? sizeof block_ - filled_ : size;
        memcpy(block_ + filled_, next, take);
        filled_ += take;
        next += take;
        size -= take;
        if (filled_ == sizeof block_) {
            Compress(block_, 1);
            filled_ = 0;
        }
    }
}

void Sha256::Finish(uint8_t digest[32])
{
    // Taken before the padding, because Add counts the padding bytes in total_ too.
    uint64_t bits = total_ * 8;
    const uint8_t one = 0x80;
    Add(&one, 1);
    const uint8_t zero = 0;
    // Leaves 8 bytes for the length. With 55 bytes held, the 0x80 reaches 56 and no zero follows;
    // with 56 held, 63 zeros run through the end of this block and into another.
    while (filled_ != 56)
        Add(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    // Fills the block to 64 bytes, so Add compresses it and state_ is final before it is read
    // below.
    Add(length, sizeof length);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
}
