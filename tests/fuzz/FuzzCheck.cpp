/*
 * Puts a fuzz input on disk under one name per process, each call overwriting the last.
 */
#include "FuzzCheck.h"

#include <unistd.h>

std::string WriteScratchFile(const uint8_t* data, size_t size)
{
    static std::string path;
    if (path.empty()) {
        // On Linux /dev/shm is held in memory, so repeated writes spare the disk.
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
