#include "FuzzCheck.h"

#include <cstring>

#include <unistd.h>

std::string WriteScratchFile(const uint8_t* data, size_t size)
{
    static std::string path;
    if (path.empty()) {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : getenv("TMPDIR");
        path = std::string(dir != nullptr ? dir : "/tmp") + "/vesmark-fuzz-" + std::to_string(getpid()) + ".w3g";
    }
    FILE* f = fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    if (size > 0)
        FUZZ_CHECK(fwrite(data, 1, size, f) == size);
    fclose(f);
    return path;
}

std::vector<uint8_t> BoundedDataSize(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 44)
        bytes[43] = 0;  // the high byte of the u32 at offset 40
    // And the same field of a header behind a GRBN prefix (at 128 + the prefix's size).
    if (bytes.size() >= 16 && memcmp(bytes.data(), "GRBN", 4) == 0) {
        size_t inner = 128 + (bytes[12] | bytes[13] << 8 | bytes[14] << 16 | static_cast<size_t>(bytes[15]) << 24);
        if (inner + 44 <= bytes.size())
            bytes[inner + 43] = 0;
    }
    return bytes;
}
