// The one bounded cursor of the core: the bytes [data, data + size) and a read
// position. Every read names its offset from the position and is checked against
// the end first, under one of two policies:
//
//   fails at the end   Need, Read8/16/32, TextLength, Skip and the taking reads
//                      (Take, TakeText, TakeU16, TakeU32): a read whose bytes are
//                      not all there reads nothing and reports false; the taking
//                      reads also remember it (ok() is false from then on). For
//                      walks that must stop: the game header, the scan, a layout.
//   stops at the end   Byte, U16, U32: a missing byte reads as 0, each byte on its
//                      own; Has tells whether a piece's bytes are all there. For
//                      names, texts and their conditions.
//
// Nothing at or past data + size, or before data, is ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/LittleEndian.h"

struct Cursor {
    const unsigned char* data = nullptr;
    int64_t size = 0;  // <= 0: no bytes
    int64_t position = 0;
    bool failed = false;  // a taking read has failed

    Cursor() = default;
    Cursor(const unsigned char* bytes, int64_t count) : data(bytes), size(count > 0 ? count : 0) {}

    // Whether bytes [position + offset, + count) all lie inside.
    bool Has(int64_t offset, int64_t count) const
    {
        int64_t at = position + offset;
        return at >= 0 && at <= size && count >= 0 && count <= size - at;
    }

    // ---- fails at the end ----

    bool Need(int64_t count) const { return Has(0, count); }

    bool Read8(int64_t offset, uint8_t* value) const { return Read(offset, value); }
    bool Read16(int64_t offset, uint16_t* value) const { return Read(offset, value); }
    bool Read32(int64_t offset, uint32_t* value) const { return Read(offset, value); }

    // The length of the NUL-terminated text there; false when no NUL ends it
    // inside.
    bool TextLength(int64_t offset, int64_t* length) const
    {
        if (!Has(offset, 1))
            return false;
        const unsigned char* text = data + position + offset;
        const void* nul = memchr(text, 0, static_cast<size_t>(size - position - offset));
        if (nul == nullptr)
            return false;
        *length = static_cast<const unsigned char*>(nul) - text;
        return true;
    }

    // Moves count bytes on; false, not moving, when they are not all there.
    bool Skip(int64_t count)
    {
        if (!Need(count))
            return false;
        position += count;
        return true;
    }

    bool ok() const { return !failed; }
    bool Take(int64_t count)
    {
        if (failed || !Skip(count))
            return Fail();
        return true;
    }
    bool TakeText()
    {
        int64_t length;
        if (failed || !TextLength(0, &length))
            return Fail();
        position += length + 1;
        return true;
    }
    uint16_t TakeU16() { return TakeValue<uint16_t>(); }
    uint32_t TakeU32() { return TakeValue<uint32_t>(); }

    // The bytes from there to the end: where they start and how many there are
    // (none at or past the end).
    const unsigned char* Rest(int64_t offset, size_t* count) const
    {
        int64_t at = position + offset;
        if (at < 0 || at >= size) {
            *count = 0;
            return data;
        }
        *count = static_cast<size_t>(size - at);
        return data + at;
    }

    // For bytes that a check has already found inside.
    const unsigned char* Checked(int64_t offset) const { return data + position + offset; }

    // ---- stops at the end ----

    uint8_t Byte(int64_t offset) const { return Has(offset, 1) ? data[position + offset] : 0; }
    uint16_t U16(int64_t offset) const
    {
        return static_cast<uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
    }
    uint32_t U32(int64_t offset) const
    {
        return static_cast<uint32_t>(U16(offset)) | static_cast<uint32_t>(U16(offset + 2)) << 16;
    }

private:
    // A little-endian value of sizeof(T) bytes there, when they are all inside.
    template <typename T>
    bool Read(int64_t offset, T* value) const
    {
        if (!Has(offset, sizeof(T)))
            return false;
        const unsigned char* at = data + position + offset;
        *value = sizeof(T) == 1 ? static_cast<T>(at[0]) : sizeof(T) == 2 ? static_cast<T>(ReadU16(at))
                                                                         : static_cast<T>(ReadU32(at));
        return true;
    }

    template <typename T>
    T TakeValue()
    {
        T value = 0;
        if (failed || !Read(0, &value))
            return Fail(), static_cast<T>(0);
        position += sizeof(T);
        return value;
    }

    bool Fail()
    {
        failed = true;
        return false;
    }
};
