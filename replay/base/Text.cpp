/*
 * Appends pieces to a bounded buffer and turns numbers into digits without printf. Both Append
 * forms end in AppendBytes or Stop, so one check guards the buffer, while a Piece remembers that
 * it grew too long until a TextBuilder takes it.
 */
#include "base/Text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

bool TextBuilder::Append(const char* format, ...)
{
    char piece[kMaxPiece];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    // vsnprintf returns the length the whole piece needs, so 96 or more means it was cut.
    if (written < 0 || static_cast<size_t>(written) >= sizeof piece)
        return Stop();
    // Up to the piece's first NUL: a "%c" of 0 adds nothing.
    return AppendBytes(piece, strlen(piece));
}

bool TextBuilder::AppendBytes(const char* bytes, size_t count)
{
    if (!Fits(count))
        return Stop();
    memcpy(buffer_ + length_, bytes, count);
    length_ += count;
    buffer_[length_] = '\0';
    return true;
}

bool TextBuilder::Stop()
{
    ended_ = true;
    return false;
}

Piece& Piece::Add(const char* bytes, size_t count)
{
    if (tooLong_ || length_ + count >= sizeof text_) {
        tooLong_ = true;
        return *this;
    }
    memcpy(text_ + length_, bytes, count);
    length_ += count;
    return *this;
}

Piece& Piece::Text(const char* text)
{
    return Add(text, strlen(text));
}

Piece& Piece::Unsigned(unsigned value)
{
    char digits[16];
    char* end = digits + sizeof digits;
    char* at = end;
    // Digits fill the array from its end, and the loop runs once even for 0, which gives "0".
    do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return Add(at, static_cast<size_t>(end - at));
}

Piece& Piece::Signed(int value)
{
    if (value >= 0)
        return Unsigned(static_cast<unsigned>(value));
    Add("-", 1);
    // Unsigned subtraction gives the magnitude of INT_MIN too, where -value would overflow.
    return Unsigned(0u - static_cast<unsigned>(value));
}

Piece& Piece::Hex(unsigned value)
{
    char digits[16];
    char* end = digits + sizeof digits;
    char* at = end;
    do {
        *--at = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0);
    return Add(at, static_cast<size_t>(end - at));
}
