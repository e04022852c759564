/*
 * Walks a protobuf message field by field: Next splits each key into number and wire type, then
 * reads, points to or skips the value.
 */
#include "header/Protobuf.h"

bool ProtoMessage::Next(ProtoField* field)
{
    uint64_t key;
    if (!cursor_.Need(1) || !Varint(&key))
        return false;
    field->number = static_cast<uint32_t>(key >> 3);
    field->wireType = static_cast<uint32_t>(key & 7);
    switch (field->wireType) {
    case 0:
        return Varint(&field->value);
    case 1:
        return cursor_.Skip(8);
    case 2: {
        uint64_t length;
        // The length is compared with the bytes left before it is cast, so a huge value cannot
        // move the cursor outside.
        if (!Varint(&length) || length > static_cast<uint64_t>(cursor_.size - cursor_.position))
            return false;
        field->bytes = cursor_.Checked(0);
        field->length = static_cast<size_t>(length);
        cursor_.position += static_cast<int64_t>(length);
        return true;
    }
    case 5:
        return cursor_.Skip(4);
    default:
        return false;
    }
}

bool ProtoMessage::Varint(uint64_t* value)
{
    *value = 0;
    // Seven bits per byte, lowest first: 0x96 0x01 gives 22 + 128 = 150.
    for (int shift = 0; shift < 64 && cursor_.Need(1); shift += 7) {
        uint8_t byte = cursor_.Byte(0);
        ++cursor_.position;
        *value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}
