// Raw bytes that ActionName reads (offsets from a command block's player id):
//   0x10  4 flags, 5 ability, 6 non-zero for a four-character order, 8 its first
//         character ('R', 'O', 'A', or a race letter)
//   0x11  5 point order, 6 non-zero for a building
//   0x12  5 target order
#include "names/ActionNames.h"

#include <cstdio>
#include <mutex>

#include "base/Text.h"

// Static storage leaves all five tables as null pointers until Fill gives every slot a non-null
// text, so code that indexes a table directly must call InitNameTables first.
const char* BlockTypeNames[256];
const char* ActionNames[256];
const char* AbilityNames[256];
const char* PointOrderNames[256];
const char* TargetOrderNames[256];

namespace {

struct Name {
    unsigned index;
    const char* text;
};

const Name kBlockTypeNames[] = {
    {0x02, "02"},
    {0x0A, "0A"},
    {0x17, "Leave Game"},
    {0x1A, "Unknown"},
    {0x1B, "Unknown"},
    {0x1C, "Unknown"},
    {0x1E, "Unknown"},
    {0x1F, "Unknown"},
    {0x22, "Random"},
    {0x30, "Clock"},
};

const Name kActionNames[] = {
    {0x10, "Train"},
    {0x11, "Build"},
    {0x12, "Move"},
    {0x16, "Select"},
    {0x17, "HotKey Assign"},
    {0x18, "HotKey Select"},
    {0x61, "Cancel Menu"},
    {0x65, "Open Hero Menu"},
    {0x66, "Open Build Menu"},
    {0x67, "Minimap Signal"},
};

const Name kAbilityNames[] = {
    {0x04, "Stop"},
    {0x08, "Cancel"},
    {0x19, "Hold Position"},
    {0x31, "Return Resources"},
    {0x9F, "War Stomp"},
    {0xA1, "Wind Walk"},
    {0xFC, "Learn"},
    {0xFD, "Summon"},
    {0xFE, "Research"},
    {0xFF, "Train"},
};

const Name kPointOrderNames[] = {
    {0x16, "Patrol"},
};

const Name kTargetOrderNames[] = {
    {0x03, "Right Click"},
    {0x0C, "Set Rally Point"},
    {0x0F, "Attack"},
    {0x12, "Move"},
    {0x32, "Gather"},
    {0x38, "Repair"},
};

// Blanks all 256 slots before writing the named ones, so none stays null. An index must be below
// 256, and a repeated index keeps its last text. Slots point at string literals, so nothing needs
// freeing.
template <size_t N>
void Fill(const char* (&table)[256], const Name (&names)[N])
{
    for (const char*& slot : table)
        slot = "";
    for (const Name& name : names)
        table[name.index] = name.text;
}

// An id of 256 or more never indexes the table and comes out in hexadecimal: 0x123 gives "123". A
// null slot, as before InitNameTables, counts as empty.
const char* Lookup(const char* const* table, unsigned id, EntryText* buffer)
{
    const char* text = id < 256 ? table[id] : "";
    return NameOrHex(text != nullptr ? text : "", id, buffer);
}

std::once_flag filled;

}  // namespace

void InitNameTables()
{
    std::call_once(filled, [] {
        Fill(BlockTypeNames, kBlockTypeNames);
        Fill(ActionNames, kActionNames);
        Fill(AbilityNames, kAbilityNames);
        Fill(PointOrderNames, kPointOrderNames);
        Fill(TargetOrderNames, kTargetOrderNames);
    });
}

// The result is either text itself or the caller's buffer, so the buffer must live as long as the
// result is used. text must not be null, since its first byte is read at once.
const char* NameOrHex(const char* text, unsigned index, EntryText* buffer)
{
    if (text[0] != '\0')
        return text;
    snprintf(buffer->buffer, sizeof buffer->buffer, "%02X", index);
    return buffer->buffer;
}

// Goes through the ability table, so its wording follows kAbilityNames; with that table unfilled,
// 'R' would give "FE". An uppercase race letter such as 'H' falls to "unknown".
const char* FourCharacterOrderName(unsigned first, EntryText* buffer)
{
    switch (first) {  // case-sensitive
    case 'R': return LookupAbilityName(0xFE, buffer);
    case 'O': return LookupAbilityName(0xFD, buffer);
    case 'A': return LookupAbilityName(0xFC, buffer);
    case 'o':
    case 'h':
    case 'u':
    case 'e': return LookupAbilityName(0xFF, buffer);
    default: return "unknown";
    }
}

const char* LookupActionName(unsigned id, EntryText* buffer) { return Lookup(ActionNames, id, buffer); }
const char* LookupAbilityName(unsigned id, EntryText* buffer) { return Lookup(AbilityNames, id, buffer); }
const char* LookupPointOrderName(unsigned id, EntryText* buffer) { return Lookup(PointOrderNames, id, buffer); }
const char* LookupTargetOrderName(unsigned id, EntryText* buffer) { return Lookup(TargetOrderNames, id, buffer); }
