// SHA-256 (FIPS 180-4), for identifiers that others recompute in any language.
#pragma once

#include <cstddef>
#include <cstdint>

class Sha256 {
public:
    Sha256();
    void Add(const void* bytes, size_t size);
    // The digest of everything added; the object is spent afterwards.
    void Finish(uint8_t digest[32]);

    // For the tests: false hashes with the portable rounds even where the
    // processor has SHA instructions (the default uses them where it has).
    static void UseShaInstructions(bool use);

private:
    void Compress(const uint8_t* blocks, size_t count);
    void CompressPortable(const uint8_t block[64]);

    uint32_t state_[8];
    uint8_t block_[64];
    size_t filled_ = 0;
    uint64_t total_ = 0;  // bytes added
};
