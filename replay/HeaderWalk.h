// Bounded reading of the game header, shared by its readings: the cursor over the
// data and the steps that fill the player table.
#pragma once

#include <cstdint>
#include <cstring>

#include "GameHeader.h"
#include "LittleEndian.h"

namespace header_walk {

// Offsets are signed 32-bit, and the walk never skips more than a few thousand
// bytes past the last byte it read; looking at no byte beyond this keeps every
// dataStart in range, whatever the data's size.
const int64_t kMaxView = INT32_MAX - 0x10000;

// The data and the walk's position in it. Every read names its offset from the
// position and fails, reading nothing, when one of its bytes lies outside.
class Cursor {
public:
    Cursor(const unsigned char* data, uint32_t size)
        : data_(data), size_(size < kMaxView ? size : kMaxView) {}

    int64_t position = 0;

    bool U8(int64_t offset, uint8_t* value) const
    {
        if (!Inside(offset, 1))
            return false;
        *value = data_[position + offset];
        return true;
    }

    bool U16(int64_t offset, uint16_t* value) const
    {
        if (!Inside(offset, 2))
            return false;
        *value = ReadU16(data_ + position + offset);
        return true;
    }

    bool U32(int64_t offset, uint32_t* value) const
    {
        if (!Inside(offset, 4))
            return false;
        *value = ReadU32(data_ + position + offset);
        return true;
    }

    // The length of the NUL-terminated text there; false when no NUL ends it
    // inside the data.
    bool TextLength(int64_t offset, int64_t* length) const
    {
        if (!Inside(offset, 1))
            return false;
        const void* text = data_ + position + offset;
        const void* nul = memchr(text, 0, static_cast<size_t>(size_ - position - offset));
        if (nul == nullptr)
            return false;
        *length = static_cast<const unsigned char*>(nul) - static_cast<const unsigned char*>(text);
        return true;
    }

    // The bytes from there to the end: where they start and how many there are
    // (none at or past the end).
    const unsigned char* Rest(int64_t offset, size_t* count) const
    {
        int64_t at = position + offset;
        if (at < 0 || at >= size_) {
            *count = 0;
            return data_;
        }
        *count = static_cast<size_t>(size_ - at);
        return data_ + at;
    }

    // For bytes that a check has already found inside.
    const unsigned char* Checked(int64_t offset) const { return data_ + position + offset; }

    bool Inside(int64_t offset, int64_t count) const
    {
        int64_t at = position + offset;
        return at >= 0 && at <= size_ && count >= 0 && count <= size_ - at;
    }

private:

    const unsigned char* data_;
    int64_t size_;
};

// Checks every byte of the player record there that GetPlayer reads: the id, the
// name up to its NUL, E, and the race byte when E is 8.
bool PlayerRecordInside(const Cursor& cursor, int64_t offset);

// Gives the record of node its table entry and puts node at the front of the
// list (the host's node is there already), or refuses it: then the node and its
// record are released and gone from the list.
void Place(GameInfo* info, PlayerNode* node);

// Adds the computer player of a slot at the lowest free entry. Returns its
// record, or null when there is no room or memory; the walk fails (false in
// *inside) when the difficulty byte of a slot of 8 bytes or more lies outside.
PlayerRecord* AddComputer(GameInfo* info, const Cursor& cursor, int64_t slot, int64_t width,
                          bool* inside);

// Clears every member of info without releasing (the caller has released it).
void Clear(GameInfo* info, int32_t version, uint32_t durationMs);

// The host's record at offset, checked to lie inside, made into the first node of
// the list. Null when it does not fit or memory runs out (reported); a node made
// by then is already in the list.
PlayerNode* ReadHost(GameInfo* info, const Cursor& cursor, int64_t offset, int32_t* size);

}  // namespace header_walk
