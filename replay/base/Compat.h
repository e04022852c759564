// Run-time library names the core is written against. On Windows these are the
// Microsoft run-time library's own; elsewhere they map onto POSIX.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "base/Unicode.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <wchar.h>
#include <sys/stat.h>
// Paths reach the core as UTF-8; Windows opens them by their UTF-16 name, so a
// name outside the ANSI code page opens too.
inline int OpenReadOnly(const char* utf8Path)
{
    size_t n = strlen(utf8Path);
    std::u16string wide = TextToUtf16(utf8Path, n);
    return _wopen(reinterpret_cast<const wchar_t*>(wide.c_str()), O_RDONLY | O_BINARY);
}
// A regular file only, as below.
inline int OpenRegularFile(const char* utf8Path, long long* size, bool* notRegular)
{
    *notRegular = false;
    size_t n = strlen(utf8Path);
    std::u16string wide = TextToUtf16(utf8Path, n);
    const wchar_t* name = reinterpret_cast<const wchar_t*>(wide.c_str());
    struct _stat64 status;
    if (_wstat64(name, &status) != 0)
        return -1;
    if ((status.st_mode & _S_IFMT) != _S_IFREG) {
        *notRegular = true;
        return -1;
    }
    int fd = _wopen(name, O_RDONLY | O_BINARY);
    if (fd < 0)
        return -1;
    bool looked = _fstat64(fd, &status) == 0;
    if (!looked || (status.st_mode & _S_IFMT) != _S_IFREG) {
        int error = errno;
        *notRegular = looked;
        _close(fd);
        errno = error;
        return -1;
    }
    *size = status.st_size;
    return fd;
}
#else
#include <fcntl.h>
#include <unistd.h>
#ifndef O_BINARY
#define O_BINARY 0
#endif
#include <cerrno>
#include <sys/stat.h>
inline int OpenReadOnly(const char* utf8Path) { return open(utf8Path, O_RDONLY); }
// Opens path for reading when it names a regular file, and gives its size. A
// FIFO or device is never opened: opening one can wait for a writer, and reading
// one need never end. The look before opening keeps such a thing unopened; the
// open is non-blocking, and the look at what was opened closes the race with a
// swap in between. Returns -1 with errno set, or with *notRegular set.
inline int OpenRegularFile(const char* utf8Path, long long* size, bool* notRegular)
{
    *notRegular = false;
    struct stat status;
    if (stat(utf8Path, &status) != 0)
        return -1;
    if (!S_ISREG(status.st_mode)) {
        *notRegular = true;
        return -1;
    }
    int fd = open(utf8Path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    bool looked = fstat(fd, &status) == 0;
    if (!looked || !S_ISREG(status.st_mode)) {
        int error = errno;
        *notRegular = looked;
        close(fd);
        errno = error;
        return -1;
    }
    *size = static_cast<long long>(status.st_size);
    return fd;
}
inline int _read(int fd, void* buffer, unsigned count) { return static_cast<int>(read(fd, buffer, count)); }
inline long _lseek(int fd, long offset, int origin) { return static_cast<long>(lseek(fd, offset, origin)); }
inline int _close(int fd) { return close(fd); }
// Built on malloc, so that a test's wrap of malloc sees the copies too.
inline char* _strdup(const char* text)
{
    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(size));
    if (copy != nullptr)
        memcpy(copy, text, size);
    return copy;
}
#endif
