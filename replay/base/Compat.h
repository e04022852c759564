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
// Paths reach the core as UTF-8; Windows opens them by their UTF-16 name, so a
// name outside the ANSI code page opens too.
inline int OpenReadOnly(const char* utf8Path)
{
    size_t n = strlen(utf8Path);
    std::u16string wide = TextToUtf16(utf8Path, n);
    return _wopen(reinterpret_cast<const wchar_t*>(wide.c_str()), O_RDONLY | O_BINARY);
}
#else
#include <fcntl.h>
#include <unistd.h>
#ifndef O_BINARY
#define O_BINARY 0
#endif
inline int OpenReadOnly(const char* utf8Path) { return open(utf8Path, O_RDONLY); }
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
