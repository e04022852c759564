#include "Output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Unicode.h"

#ifdef _WIN32
#include <windows.h>
#endif

#ifdef _WIN32
// A Windows console shows bytes in its own code page, not UTF-8: it gets the
// text as UTF-16, read by the rule (so --tsv's bytes show as the dialog shows
// them). Pipes and files get the UTF-8 bytes. Null when stdout is no console.
static HANDLE ConsoleOut()
{
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

static bool WriteConsoleText(HANDLE console, const std::string& text)
{
    std::u16string wide = TextToUtf16(text.data(), text.size());
    const size_t kPiece = 8192;  // older consoles refuse very long writes
    for (size_t at = 0; at < wide.size();) {
        size_t n = std::min(kPiece, wide.size() - at);
        // Keep a surrogate pair together.
        if (n == kPiece && wide[at + n - 1] >= 0xD800 && wide[at + n - 1] <= 0xDBFF)
            --n;
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(n), &written, nullptr) || written == 0)
            return false;
        at += written;
    }
    return true;
}
#endif

#ifdef _WIN32
// The file of -o by its UTF-16 name, as the core opens replays.
static FILE* OpenForWriting(const char* utf8Path)
{
    std::u16string wide = TextToUtf16(utf8Path, strlen(utf8Path));
    return _wfopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"wb");
}
#else
static FILE* OpenForWriting(const char* path)
{
    return fopen(path, "wb");
}
#endif

Output::~Output()
{
    if (file_ != nullptr && file_ != stdout)
        fclose(file_);
}

bool Output::Open()
{
    if (file_ != nullptr)
        return true;
    if (path_ == nullptr || strcmp(path_, "-") == 0) {
        file_ = stdout;
        return true;
    }
    errno = 0;
    file_ = OpenForWriting(path_);
    if (file_ == nullptr) {
        failed_ = true;
        error_ = errno;
    }
    return file_ != nullptr;
}

void Output::Flush()
{
    if (!toStdout_)
        return;
    Write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void Output::Write(const char* data, size_t size)
{
    if (failed_ || size == 0 || !Open())
        return;
#ifdef _WIN32
    static HANDLE console = ConsoleOut();
    if (file_ == stdout && console != nullptr) {
        fflush(stdout);
        if (!WriteConsoleText(console, std::string(data, size))) {
            failed_ = true;
            error_ = EIO;
        }
        return;
    }
#endif
    errno = 0;
    if (fwrite(data, 1, size, file_) != size || fflush(file_) != 0) {
        failed_ = true;
        error_ = errno;
    }
}

bool Output::Close()
{
    Flush();
    if (file_ != nullptr && file_ != stdout) {
        errno = 0;
        if (fclose(file_) != 0 && !failed_) {
            failed_ = true;
            error_ = errno;
        }
        file_ = nullptr;
    }
    return !failed_;
}

bool OutputGoesOn(const Output& out, int* status)
{
    if (!out.Failed())
        return true;
    if (out.Error() != EPIPE) {
        const char* error = out.Error() != 0 ? strerror(out.Error()) : "write error";
        if (out.Path() != nullptr)
            fprintf(stderr, "vesmark-cli: cannot write %s: %s\n", out.Path(), error);
        else
            fprintf(stderr, "vesmark-cli: cannot write the output: %s\n", error);
        *status = 1;
    }
    return false;
}
