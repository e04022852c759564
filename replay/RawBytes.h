// Bounded reads of one entry's raw bytes, shared by the formatters and the naming.
// Two end policies: Byte/U16/U32 read a missing byte as 0 (for conditions and
// names), Has says whether a piece's bytes are all there before it is written.
// Nothing at or past data + length is ever read.
#pragma once

#include <cstdint>

struct RawBytes {
    const unsigned char* data;
    int32_t length;  // <= 0: no bytes

    // True when bytes [offset, offset + count) all lie inside.
    bool Has(int32_t offset, int32_t count) const
    {
        return offset >= 0 && count >= 0 &&
               static_cast<int64_t>(offset) + count <= static_cast<int64_t>(length);
    }
    uint8_t Byte(int32_t offset) const { return Has(offset, 1) ? data[offset] : 0; }
    uint16_t U16(int32_t offset) const
    {
        return static_cast<uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
    }
    uint32_t U32(int32_t offset) const
    {
        return static_cast<uint32_t>(U16(offset)) | static_cast<uint32_t>(U16(offset + 2)) << 16;
    }
};

// Action 0x10 names a four-character order (raw bytes 8, 7, 6, 5) when raw byte 4
// is 0x40, 0x42 or 0x44 and raw byte 6 is not 0. Missing bytes count as 0.
inline bool HasFourCharacterOrder(const RawBytes& raw)
{
    uint8_t flags = raw.Byte(4);
    return (flags == 0x40 || flags == 0x42 || flags == 0x44) && raw.Byte(6) != 0;
}
