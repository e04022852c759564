// Raw bytes of an entry, as the formatters address them:
//
//   command block            leave-game record (13 bytes)
//   0     player id          0-3   u32 reason
//   1-2   u16 l              4     player id
//   3     action id          5-12  eight more bytes
//   4...  the action's parameters
//
// Action parameters read here (offsets of the raw bytes):
//   0x10  4 flags, 5-8 order (a four-character code in 8, 7, 6, 5 for flags
//         0x40/0x42/0x44 with byte 6 set)
//   0x11  4 count of code characters, 5-8 order, 9-16 two u32 positions
//   0x17  4 group, 5-6 u16 c, then c objects of two u32 from 7
//   0x18  4 group
//
// Every text is built of pieces. A piece whose bytes are missing is not written
// and ends the text; conditions read missing bytes as 0 (the cursor's "stops at
// the end").
#include "names/ParamFormatters.h"

#include "base/Cursor.h"
#include "base/Text.h"

namespace {

const char* RaceWord(uint8_t letter)
{
    switch (letter) {
    case 'o': return "Orc ";
    case 'h': return "Human ";
    case 'u': return "Undead ";
    case 'e': return "Night Elf ";
    default: return "";
    }
}

// The bytes first to last as "%02X " pieces (" %02X" with spaceBefore), up to
// the first one missing.
void AppendHexBytes(TextBuilder& text, const Cursor& raw, int32_t first, int32_t last, bool spaceBefore)
{
    for (int32_t i = first; i <= last && raw.Has(i, 1); ++i)
        text.Append(spaceBefore ? " %02X" : "%02X ", raw.Byte(i));
}

}  // namespace

bool HasFourCharacterOrder(const Cursor& raw)
{
    uint8_t flags = raw.Byte(4);
    return (flags == 0x40 || flags == 0x42 || flags == 0x44) && raw.Byte(6) != 0;
}

const char* FormatHexParams(const unsigned char* bytes, int32_t length, EntryText* out)
{
    TextBuilder text(out);
    Cursor raw(bytes, length);
    int32_t count = static_cast<int32_t>(raw.U16(1)) - 1;
    if (count > 64)
        count = 64;
    AppendHexBytes(text, raw, 4, 4 + count - 1, false);
    return text.Get();
}

const char* FormatLeaveGame(const unsigned char* bytes, int32_t length, EntryText* out)
{
    TextBuilder text(out);
    Cursor raw(bytes, length);
    if (!raw.Has(0, 5))
        return text.Get();
    text.Append("%04X %02X ", static_cast<unsigned>(raw.U32(0)), raw.Byte(4));
    AppendHexBytes(text, raw, 5, 12, false);
    return text.Get();
}

const char* FormatTrain(const unsigned char* bytes, int32_t length, EntryText* out)
{
    TextBuilder text(out);
    Cursor raw(bytes, length);
    if (HasFourCharacterOrder(raw)) {
        // The race word stands for the code's first character, which is not shown.
        if (!raw.Has(8, 1))
            return text.Get();
        text.Append("%s", RaceWord(raw.Byte(8)));
        for (int32_t i = 7; i >= 5; --i)
            text.Append("%c", raw.Byte(i));  // present: byte 8 is
    } else {
        if (!raw.Has(4, 1))
            return text.Get();
        text.Append("%02X", raw.Byte(4));
        AppendHexBytes(text, raw, 5, 8, true);
    }
    return text.Get();
}

const char* FormatBuild(const unsigned char* bytes, int32_t length, EntryText* out)
{
    TextBuilder text(out);
    Cursor raw(bytes, length);
    uint8_t codeLength = raw.Byte(4);
    uint8_t code = raw.Byte(8);
    for (int32_t i = 0; i < 4; ++i) {
        if (i >= codeLength || code == 0) {
            if (!raw.Has(5 + i, 1))
                return text.Get();
            text.Append(" %02X", raw.Byte(5 + i));
        } else if (i == 0) {
            text.Append("%s", RaceWord(code));  // code != 0: byte 8 and those before it are there
        } else {
            text.Append("%c", raw.Byte(8 - i));
        }
    }
    if (!raw.Has(9, 8))
        return text.Get();
    text.Append(" (%u,%u) %04X %04X", static_cast<unsigned>(raw.U16(11)),
                static_cast<unsigned>(raw.U16(15)), static_cast<unsigned>(raw.U16(9)),
                static_cast<unsigned>(raw.U16(13)));
    return text.Get();
}

const char* FormatHotKeyAssign(const unsigned char* bytes, int32_t length, EntryText* out)
{
    TextBuilder text(out);
    Cursor raw(bytes, length);
    if (!raw.Has(4, 1))
        return text.Get();
    text.Append("%d ", raw.Byte(4) + 1);
    if (!raw.Has(5, 2))
        return text.Get();
    uint32_t objects = raw.U16(5);
    for (uint32_t k = 0; k < objects; ++k) {
        int32_t offset = static_cast<int32_t>(7 + 8 * k);
        if (!raw.Has(offset, 8))
            break;
        // c comes from the data: the text ends behind the last object that fits.
        if (!text.Append("(%lu,%lu) ", static_cast<unsigned long>(raw.U32(offset)),
                         static_cast<unsigned long>(raw.U32(offset + 4))))
            break;
    }
    return text.Get();
}

const char* FormatHotKeySelect(const unsigned char* bytes, int32_t length, EntryText* out)
{
    TextBuilder text(out);
    Cursor raw(bytes, length);
    if (raw.Has(4, 1))
        text.Append("%d ", raw.Byte(4) + 1);
    return text.Get();
}
