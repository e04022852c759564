// Parameter texts of the classic actions list. Each formatter takes an entry's raw
// bytes and their number and writes a NUL-terminated text into the caller's
// buffer, which it returns. None reads past `length`: in a condition a missing
// byte counts as 0, and in the text the first piece that needs a missing byte is
// not written and the text ends there.
#pragma once

#include <cstdint>

struct Cursor;
struct EntryText;

typedef const char* (*ParamFormatter)(const unsigned char* bytes, int32_t length, EntryText* out);

// Command blocks without a formatter of their own: up to 64 parameter bytes "%02X ".
const char* FormatHexParams(const unsigned char* bytes, int32_t length, EntryText* out);
// Leave-game records (13 raw bytes): "%04X %02X " then eight "%02X ".
const char* FormatLeaveGame(const unsigned char* bytes, int32_t length, EntryText* out);
// Action 0x11.
const char* FormatBuild(const unsigned char* bytes, int32_t length, EntryText* out);
// Action 0x10.
const char* FormatTrain(const unsigned char* bytes, int32_t length, EntryText* out);
// Action 0x17: "%d " of the group, then "(%lu,%lu) " per object.
const char* FormatHotKeyAssign(const unsigned char* bytes, int32_t length, EntryText* out);
// Action 0x18: "%d " of the group.
const char* FormatHotKeySelect(const unsigned char* bytes, int32_t length, EntryText* out);

// Action 0x10 names a four-character order (raw bytes 8, 7, 6, 5) when raw byte 4
// is 0x40, 0x42 or 0x44 and raw byte 6 is not 0. Missing bytes count as 0.
bool HasFourCharacterOrder(const Cursor& raw);
