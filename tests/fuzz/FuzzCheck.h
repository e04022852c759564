// Shared by the fuzz targets: a check that stops the run where a property fails,
// and a scratch file for the targets that go through the file reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define FUZZ_CHECK(condition)                                                             \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                      \
        }                                                                                 \
    } while (0)

// Writes the bytes to this process's scratch file and returns its path.
std::string WriteScratchFile(const uint8_t* data, size_t size);
