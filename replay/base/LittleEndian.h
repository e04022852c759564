// Little-endian fields of the replay formats, for bytes a caller has checked.
#pragma once

#include <cstdint>

inline uint16_t ReadU16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t ReadU32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
