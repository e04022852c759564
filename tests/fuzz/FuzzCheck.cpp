#include "FuzzCheck.h"

#include <unistd.h>

#include "ReplayMutator.h"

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

bool BeyondMemoryBound(const uint8_t* data, size_t size)
{
    const uint32_t kBound = 16u << 20;
    ContainerView view;
    if (ViewContainer(data, size, &view))
        return view.dataSize > kBound && view.dataSize > view.yield;
    // Without the signature the classic reading takes the size at 40 as it is.
    return size >= 44 && (data[40] | data[41] << 8 | data[42] << 16 | static_cast<uint32_t>(data[43]) << 24) > kBound;
}
