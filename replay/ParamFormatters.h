// Parameter texts of the actions list. Each formatter takes an entry's raw bytes
// and their number and returns a NUL-terminated text in a static buffer of its
// own, valid until the same formatter runs again. None reads past `length`: in a
// condition a missing byte counts as 0, and in the text the first piece that needs
// a missing byte is not written and the text ends there.
#pragma once

#include <cstdint>

typedef const char* (*ParamFormatter)(const unsigned char* bytes, int32_t length);

// Command blocks without a formatter of their own: up to 64 parameter bytes "%02X ".
const char* FormatHexParams(const unsigned char* bytes, int32_t length);
// Leave-game records (13 raw bytes): "%04X %02X " then eight "%02X ".
const char* FormatLeaveGame(const unsigned char* bytes, int32_t length);
// Action 0x11.
const char* FormatBuild(const unsigned char* bytes, int32_t length);
// Action 0x10.
const char* FormatTrain(const unsigned char* bytes, int32_t length);
// Action 0x17: "%d " of the group, then "(%lu,%lu) " per object.
const char* FormatHotKeyAssign(const unsigned char* bytes, int32_t length);
// Action 0x18: "%d " of the group.
const char* FormatHotKeySelect(const unsigned char* bytes, int32_t length);
