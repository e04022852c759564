// Bytes copied to a heap block of exactly their length, so that the sanitizer
// reports any read past the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "ReplayWriter.h"

struct HeapBytes {
    HeapBytes(const fixture::Bytes& bytes, size_t keep)
        : data(new unsigned char[keep]), length(static_cast<int32_t>(keep))
    {
        if (keep > 0)
            memcpy(data.get(), bytes.data(), keep);
    }
    explicit HeapBytes(const fixture::Bytes& bytes) : HeapBytes(bytes, bytes.size()) {}

    std::unique_ptr<unsigned char[]> data;
    int32_t length;
};
