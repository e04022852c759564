// Texts built into the caller's buffer, one piece at a time: a piece is written
// whole or not at all, and once one is not written the text ends there. Nothing
// here is shared between calls, so two threads may build texts at once.
#pragma once

#include <cstddef>

// Room for the longest text of one cell of an entry (a Parameters text of 511
// characters) and its terminator.
const size_t kEntryTextSize = 512;

// A caller's buffer for one entry text; what the naming and formatting
// operations return lies in it (or in constant tables) until it is reused.
struct EntryText {
    char buffer[kEntryTextSize];
};

class TextBuilder;

// One piece made of texts and numbers without printf: what Append writes for
// the format of the same conversions (%s, %u, %d, %X), for the hot texts.
class Piece {
public:
    Piece& Text(const char* text);
    Piece& Unsigned(unsigned value);  // %u
    Piece& Signed(int value);         // %d
    Piece& Hex(unsigned value);       // %X

private:
    friend class TextBuilder;
    Piece& Add(const char* bytes, size_t count);
    char text_[96];
    size_t length_ = 0;
    bool tooLong_ = false;
};

class TextBuilder {
public:
    // size >= 1; the buffer holds the empty text from the start.
    TextBuilder(char* buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }
    explicit TextBuilder(EntryText* text) : TextBuilder(text->buffer, sizeof text->buffer) {}

    // One printf piece of at most kMaxPiece - 1 characters; a longer one ends the
    // text. As with sprintf at the end of a text, a "%c" of 0 adds nothing.
    bool Append(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    bool AppendBytes(const char* bytes, size_t count);
    // The piece as Append writes it: a piece of kMaxPiece or more characters
    // ends the text.
    bool Append(const Piece& piece) { return piece.tooLong_ ? Stop() : AppendBytes(piece.text_, piece.length_); }
    // Whether count more characters would be written.
    bool Fits(size_t count) const { return !ended_ && length_ + count < size_; }
    // Ends the text: nothing more is written. Returns false.
    bool Stop();
    const char* Get() const { return buffer_; }

    static const size_t kMaxPiece = sizeof Piece::text_;

private:
    char* buffer_;
    size_t size_;
    size_t length_ = 0;
    bool ended_ = false;
};
