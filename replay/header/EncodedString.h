// The masked settings string of the game header. From the lead byte (position 0)
// on, every byte at a position j with j mod 8 == 1 is a mask byte; each other byte
// is a data byte stored as the character itself (its mask bit set) or one higher
// (bit clear). Data byte j is governed by bit ((j + 7) mod 8) of the current mask;
// the lead byte falls under the starting mask 0xFF.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes at most 199 characters from source, examining no more than available
// bytes, and stores heap copies (_strdup, released with free) of the first two
// NUL-terminated strings of the decoded text in *first and *second; a failed copy
// is stored as null. consumed (may be null) receives the number of bytes walked:
// the position of the byte that decoded to the second NUL, or the number of bytes
// examined when the 199-character limit or the end of the available bytes ended
// the walk. With a null source, first or second nothing is stored at all.
void DecodeEncodedString(const unsigned char* source, int32_t* consumed, char** first,
                         char** second, size_t available);
