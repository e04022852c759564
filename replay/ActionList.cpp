// The block table and the command-block layout are in ActionList.h. The scan
// compares the position with the end only between blocks, as the format is read;
// inside a block every read is first checked against the end ("need n bytes"),
// and a block whose own lengths reach past the end fails the scan.
//
// Time slot, from the byte behind the type byte:
//   +0  u16 n   bytes behind this field (r = n - 2 is what the walk counts down)
//   +2  u16 dt  game time increment in milliseconds
//   +4  command blocks, walked while r > 0 (so n < 2 still reads one)
#include "ActionList.h"

#include "LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "VersionedNames.h"

namespace {

const int32_t kGrowth = 1000;  // entries added each time the array is full

// Whether the block at the cursor has n more bytes.
bool Need(const ActionList& list, int64_t n)
{
    int64_t position = list.cursor - list.stream;
    return n >= 0 && position + n <= list.streamLength;
}

int32_t Position(const ActionList& list)
{
    return static_cast<int32_t>(list.cursor - list.stream);
}

// Which command blocks are listed, and with which formatter; null: not listed.
ParamFormatter CommandFormatter(uint16_t actionId)
{
    switch (actionId) {
    case 0x10: return FormatTrain;
    case 0x11: return FormatBuild;
    case 0x17: return FormatHotKeyAssign;
    case 0x18: return FormatHotKeySelect;
    case 0x61:
    case 0x65:
    case 0x66: return nullptr;
    default: return FormatHexParams;
    }
}

}  // namespace

bool ActionList::ScanReplayData(const unsigned char* bytes, int32_t length)
{
    Clear();
    stream = bytes;
    streamLength = length;
    cursor = bytes;
    gameTimeMs = 0;
    if (length <= 0)
        return true;
    while (Position(*this) < length) {
        unsigned char type = *cursor++;
        if (type == 0x00)
            return true;
        ActionEntry entry = {};
        entry.blockType = type;
        entry.owner = this;
        entry.offset = Position(*this);
        if (!ScanBlock(entry))
            return false;
    }
    return true;
}

// Walks one block behind its type byte. False for a type that cannot be walked or
// a block whose bytes pass the end; the cursor then stays inside the data.
bool ActionList::ScanBlock(ActionEntry& entry)
{
    switch (entry.blockType) {
    case 0x02:
    case 0x0A: {
        if (!Need(*this, 2))
            return false;
        uint16_t n = ReadU16(cursor);
        if (!Need(*this, 2 + static_cast<int64_t>(n)))
            return false;
        cursor += 2 + n;
        return true;
    }
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x1E:
        if (!Need(*this, 4))
            return false;
        cursor += 4;
        return true;
    case 0x22: {
        if (!Need(*this, 1))
            return false;
        uint8_t n = cursor[0];
        if (!Need(*this, 1 + static_cast<int64_t>(n)))
            return false;
        cursor += 1 + n;
        return true;
    }
    case 0x17:  // leave game: 4 bytes, player id, 8 bytes
        if (!Need(*this, 13))
            return false;
        entry.playerId = cursor[4];
        entry.length = 13;
        entry.formatter = FormatLeaveGame;
        cursor += 13;
        AppendEntry(entry);
        return true;
    case 0x1F:
        break;
    default:
        return false;
    }

    if (!Need(*this, 4))
        return false;
    int32_t remaining = static_cast<int32_t>(ReadU16(cursor)) - 2;
    gameTimeMs += ReadU16(cursor + 2);  // before the slot's entries are listed
    cursor += 4;
    if (remaining == 0)
        return true;
    do {
        entry.owner = this;
        entry.offset = Position(*this);
        if (!Need(*this, 3))
            return false;
        entry.playerId = cursor[0];
        uint16_t l = ReadU16(cursor + 1);
        entry.length = static_cast<int32_t>(l) + 3;
        remaining -= 3;
        // With l = 0 the action id byte is the next block's first byte.
        bool readsActionId = remaining >= 1;
        int64_t blockBytes = 3 + static_cast<int64_t>(l);
        if (!Need(*this, readsActionId && l == 0 ? 4 : blockBytes))
            return false;
        entry.actionId = readsActionId ? cursor[3] : 0;
        cursor += blockBytes;
        remaining -= l;
        if (entry.actionId == 0x19 && remaining == 0)
            return true;  // a 0x19 that ends the slot exactly is not listed
        entry.formatter = CommandFormatter(entry.actionId);
        if (entry.formatter != nullptr)
            AppendEntry(entry);  // an entry without room is dropped; the walk goes on
    } while (remaining > 0);
    return true;
}

// Adds a copy stamped with the current game time. False, with the list unchanged,
// when the array cannot grow by another kGrowth entries.
bool ActionList::AppendEntry(const ActionEntry& entry)
{
    if (entries == nullptr || count >= capacity) {
        int32_t held = entries == nullptr ? 0 : capacity;
        if (held > INT32_MAX - kGrowth)
            return false;
        int32_t grown = held + kGrowth;  // linear steps, never doubled
        if (static_cast<size_t>(grown) > SIZE_MAX / sizeof(ActionEntry))
            return false;
        void* array = realloc(entries, static_cast<size_t>(grown) * sizeof(ActionEntry));
        if (array == nullptr)
            return false;
        entries = static_cast<ActionEntry*>(array);
        capacity = grown;
    }
    entries[count] = entry;
    entries[count].timeMs = gameTimeMs;
    ++count;
    return true;
}

void ActionList::Clear()
{
    free(entries);
    entries = nullptr;
    capacity = 0;
    count = 0;
    stream = nullptr;
    streamLength = 0;
    versioned = false;
    actionSet = ActionSet::Early;
}

const unsigned char* EntryBytes(const ActionEntry* entry, int32_t* lengthOut)
{
    if (lengthOut != nullptr)
        *lengthOut = entry->length;
    return entry->owner->stream + entry->offset;
}

const char* FormatParameters(const ActionEntry* entry)
{
    if (entry->owner->versioned && entry->blockType == 0x1F)
        return VersionedParameters(entry);
    if (entry->formatter == nullptr)
        return "?";
    int32_t length = 0;
    const unsigned char* bytes = EntryBytes(entry, &length);
    return entry->formatter(bytes, length);
}
