#include "header/EncodedString.h"

#include "base/Compat.h"

namespace {

const int kMaxCharacters = 199;  // the buffer's last byte stays NUL
const uint8_t kStartingMask = 0xFF;

}  // namespace

void DecodeEncodedString(const unsigned char* source, int32_t* consumed, char** first,
                         char** second, size_t available)
{
    if (source == nullptr || first == nullptr || second == nullptr)
        return;

    // All zero, so a walk cut short by the end of the bytes leaves its strings
    // ended where the decoding stopped.
    char decoded[kMaxCharacters + 1] = {};
    uint8_t mask = kStartingMask;
    int count = 0;
    int firstNul = -1;
    size_t j = 0;

    while (count < kMaxCharacters && j < available) {
        uint8_t stored = source[j];
        if (j % 8 == 1) {
            mask = stored;
        } else {
            bool asStored = (mask >> ((j + 7) % 8)) & 1;
            uint8_t c = asStored ? stored : static_cast<uint8_t>(stored - 1);
            decoded[count] = static_cast<char>(c);
            if (c == 0) {
                if (firstNul >= 0)
                    break;  // the second NUL: not counted as walked
                firstNul = count;
            }
            ++count;
        }
        ++j;
    }

    if (consumed != nullptr)
        *consumed = static_cast<int32_t>(j);
    *first = _strdup(decoded);
    *second = _strdup(decoded + (firstNul >= 0 ? firstNul + 1 : 1));
}
