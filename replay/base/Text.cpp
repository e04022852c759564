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
