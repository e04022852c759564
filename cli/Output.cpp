#include "Output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Escapes.h"
#include "base/Unicode.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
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

// -o writes to a temporary file beside its target, renamed over it at the end:
// a run that fails (a full disk) leaves the target as it was.
#ifdef _WIN32
static std::wstring Wide(const std::string& utf8)
{
    std::u16string wide = TextToUtf16(utf8.data(), utf8.size());
    return std::wstring(wide.begin(), wide.end());
}

static FILE* OpenTemporary(const char* target, std::string* temporary)
{
    for (unsigned n = 0; n < 100; ++n) {
        *temporary = std::string(target) + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n) + ".tmp";
        int fd = _wopen(Wide(*temporary).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            FILE* file = _fdopen(fd, "wb");
            if (file == nullptr)
                _close(fd);
            return file;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

static bool RenameOver(const std::string& from, const char* to)
{
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0 ||
           (errno = EACCES, false);
}

static void RemoveFile(const std::string& path)
{
    _wremove(Wide(path).c_str());
}
#else
static FILE* OpenTemporary(const char* target, std::string* temporary)
{
    for (unsigned n = 0; n < 100; ++n) {
        *temporary = std::string(target) + "." + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
        int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FILE* file = fdopen(fd, "wb");
            if (file == nullptr)
                close(fd);
            return file;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

static bool RenameOver(const std::string& from, const char* to)
{
    return rename(from.c_str(), to) == 0;
}

static void RemoveFile(const std::string& path)
{
    unlink(path.c_str());
}
#endif

Output::~Output()
{
    // Not closed: the run did not end as it should, and the target stays as it was.
    if (file_ != nullptr && file_ != stdout) {
        fclose(file_);
        RemoveFile(temporary_);
    }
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
    file_ = OpenTemporary(path_, &temporary_);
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
        errno = 0;
        if (!failed_ && !RenameOver(temporary_, path_)) {
            failed_ = true;
            error_ = errno;
        }
        if (failed_)
            RemoveFile(temporary_);
    }
    return !failed_;
}

bool OutputGoesOn(const Output& out, int* status)
{
    if (!out.Failed())
        return true;
    if (out.Error() != EPIPE) {
        const char* error = out.Error() != 0 ? strerror(out.Error()) : "write error";
        if (out.Path() != nullptr) {
            std::string path;
            AppendShown(path, out.Path());
            fprintf(stderr, "vesmark-cli: cannot write %s: %s\n", path.c_str(), error);
        }
        else
            fprintf(stderr, "vesmark-cli: cannot write the output: %s\n", error);
        *status = 1;
    }
    return false;
}
