// Inflating the blocks of a version-1 file: each block is a zlib stream of its
// own, which the game flushes but does not end, so a block is whole once its
// stated decompressed size has come out; its place in the data buffer is the sum
// of the sizes before it. The blocks are therefore inflated independently, on
// several threads when there are enough of them.
//
// Two inflaters read them: zlib, everywhere, and ISA-L's (faster) where it is
// built (VESMARK_HAVE_ISAL: Linux with libisal-dev; not the Windows build). Both
// take the same zlib header rule (InflateHeaderOk). ISA-L reads a stream's first
// deflate block alone, once its code tables pass zlib's rules, and is taken at
// its word only when that block gives every byte wanted; whatever else (a later
// block needed, an error) zlib decides. So a block is whole for one exactly when
// it is whole for the other, with the same bytes (tests/fuzz/fuzz_inflaters).
#pragma once

#include <cstddef>
#include <cstdint>

enum class Inflater : uint8_t { Zlib,
                                Isal };

// Isal where it is built, else Zlib.
Inflater FastestInflater();
// The inflater the load uses for the later readings, process-wide:
// FastestInflater() unless set otherwise (to compare the two; Isal where it is not
// built stays Zlib). Safe to call from any thread.
void SetLoadInflater(Inflater kind);
Inflater LoadInflater();
// Whether ISA-L's inflater is built into this program.
bool IsalBuilt();

// The two-byte zlib header both inflaters accept: deflate, a window of at most
// 32 KiB, no preset dictionary, its check bits right.
bool InflateHeaderOk(const unsigned char* in, uint32_t size);

// One inflater's state, reused from block to block. New returns null when memory
// runs out or the inflater is not built; Release accepts null.
struct BlockInflater;
BlockInflater* NewBlockInflater(Inflater kind);
void ReleaseBlockInflater(BlockInflater* inflater);

// Inflates the zlib stream in[0, inSize) into out[0, outSize): true when exactly
// outSize bytes come out and the stream ends with its bytes: nothing behind a
// flushed stream, only its Adler-32 (which must match) behind one that ended.
// False for a header InflateHeaderOk refuses, a stream that fails, ends first,
// gives more or leaves bytes over. An empty out is true. out's bytes are
// unspecified after a false. ISA-L
// changes one bit of in while it reads (and puts it back), so no other thread
// may read the same bytes meanwhile.
bool InflateBlock(BlockInflater* inflater, unsigned char* in, uint32_t inSize, unsigned char* out,
                  uint32_t outSize);

// Where one block's stream lies in the file's bytes and where its output goes.
struct BlockPlace {
    uint32_t source;      // offset of the stream in the file's bytes
    uint32_t compressed;  // its length
    uint32_t target;      // offset of its output in the data buffer
    uint32_t size;        // its stated decompressed size (may pass the data's end)
};

enum class BlocksInflated { Whole,
                            Corrupted,
                            NoMemory };

// Inflates every block of places[0, count) from source into data (which holds
// every target + size; the blocks' streams do not overlap: see InflateBlock), on
// up to `threads` threads (0: InflateThreads()): the calling one and helper
// threads that the process starts once, when a load first asks for more of them
// than there are, and keeps until it ends. Whole when every block is; else
// *failed (when given) is the index of the first block that is not. Every
// allocation is made on the calling thread (a helper's inflaters by the load that
// starts it); when no helper can be started, the calling thread does it all.
BlocksInflated InflateBlocks(unsigned char* source, const BlockPlace* places, size_t count,
                             unsigned char* data, Inflater kind, unsigned threads = 0,
                             size_t* failed = nullptr);

// The process-wide number of threads that inflate the blocks of one file. 0 (the
// default) is the usable cores, at most 8. A program that loads several files at
// once gives each its share of the cores (one a core: 1). Safe to call from any thread; a load reads it
// once, when it starts inflating.
void SetInflateThreads(unsigned count);
unsigned InflateThreads();
