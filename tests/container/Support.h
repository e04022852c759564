// Helpers shared by the container tests: heap copies of exactly the bytes a test
// hands over (so the sanitizer sees a read one past them), an in-memory replay
// file, and the diagnostics of a call.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>
#endif

#include "HeapBytes.h"
#include "container/ReplayFile.h"
#include "ReplayWriter.h"

namespace support {

// A ReplayFile whose data buffer holds exactly these bytes.
class MemoryFile {
public:
    MemoryFile(const fixture::Bytes& data, uint16_t version = 4, uint32_t durationMs = 0)
        : bytes_(data)
    {
        file_ = ReplayFile();
        file_.header.dataSize = static_cast<uint32_t>(data.size());
        file_.dataLength = file_.header.dataSize;
        file_.header.version = version;
        file_.header.durationMs = durationMs;
        file_.data = bytes_.data.get();
    }
    const ReplayFile* get() const { return &file_; }

private:
    HeapBytes bytes_;
    ReplayFile file_;
};

// What a call wrote to standard output and standard error.
struct Output {
    std::string out;
    std::string err;
};

// Sanitizer reports write to file descriptor 2, which a capture redirects; they
// are sent to a copy of the real one so that a fault inside a capture is seen.
inline void KeepSanitizerReportsOnStderr()
{
#if defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
    static bool done = false;
    if (!done) {
        done = true;
        int fd = dup(2);
        if (fd >= 0)
            __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
    }
#endif
}

inline Output Capture(const std::function<void()>& call)
{
    KeepSanitizerReportsOnStderr();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    Output output;
    output.err = testing::internal::GetCapturedStderr();
    output.out = testing::internal::GetCapturedStdout();
    return output;
}

// A file in the test's temporary folder, removed with the object.
class TempFile {
public:
    explicit TempFile(const fixture::Bytes& bytes) : path_(fixture::WriteTempFile(bytes)) {}
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

}  // namespace support
