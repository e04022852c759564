// The few protobuf fields that Reforged's metadata records carry: a bounded walk
// of one message's fields, skipping what it does not need.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Cursor.h"

struct ProtoField {
    uint32_t number = 0;
    uint32_t wireType = 0;
    uint64_t value = 0;                    // varint
    const unsigned char* bytes = nullptr;  // length-delimited
    size_t length = 0;
};

class ProtoMessage {
public:
    ProtoMessage(const unsigned char* bytes, size_t length) : cursor_(bytes, static_cast<int64_t>(length)) {}

    // The next field; false at the end or at bytes that are no field we can skip.
    bool Next(ProtoField* field);

private:
    bool Varint(uint64_t* value);

    Cursor cursor_;
};
