/*
 * Turns short lists of block type ranges into three 256-entry tables at compile time, so a block
 * type indexes its rule directly. The header's extern declarations give the constexpr tables
 * external linkage, so it must stay included here.
 */
#include "blocks/BlockTables.h"

#include <initializer_list>

namespace {

struct Row {
    uint8_t first, last;  // block types
    BlockRule rule;
};

constexpr BlockRule kEnd = {BlockKind::End, 0, 0, 0};
// 13 is the 4-byte reason, the player id and the 8 bytes after it.
constexpr BlockRule kLeave = {BlockKind::LeaveGame, 13, 0, 0};
constexpr BlockRule kFour = {BlockKind::Skip, 4, 0, 0};
constexpr BlockRule kByteLength = {BlockKind::LengthPrefixed, 1, 0, 1};

constexpr BlockTable Build(std::initializer_list<Row> rows)
{
    // Zeroed entries have kind Refused, the enum's first value, so that enumerator must stay
    // first.
    BlockTable table{};
    // Both ends are included, and a later row overwrites an earlier one; the int counter could
    // pass a last of 0xFF, where a uint8_t would wrap to 0.
    for (const Row& row : rows)
        for (int type = row.first; type <= row.last; ++type)
            table.rules[type] = row.rule;
    return table;
}

}  // namespace

constexpr BlockTable kClassicBlocks = Build({
    {0x00, 0x00, kEnd},
    {0x02, 0x02, {BlockKind::LengthPrefixed, 2, 0, 2}},
    {0x0A, 0x0A, {BlockKind::LengthPrefixed, 2, 0, 2}},
    {0x17, 0x17, kLeave},
    {0x1A, 0x1C, kFour},
    {0x1E, 0x1E, kFour},
    {0x1F, 0x1F, {BlockKind::ClassicTimeSlot, 4, 0, 0}},
    {0x22, 0x22, kByteLength},
});

constexpr BlockTable kEarlyBlocks = Build({
    {0x00, 0x00, kEnd},
    {0x17, 0x17, kLeave},
    {0x1A, 0x1C, kFour},
    {0x1E, 0x1E, {BlockKind::TimeSlot, 4, 0, 0}},
    {0x20, 0x20, kByteLength},
});

// For chat, 3 covers the player id and the u16 at offset 1, so n = 5 makes 8 bytes.
constexpr BlockTable kLaterBlocks = Build({
    {0x00, 0x00, kEnd},
    {0x17, 0x17, kLeave},
    {0x1A, 0x1C, kFour},
    {0x1E, 0x1F, {BlockKind::TimeSlot, 4, 0, 0}},
    {0x20, 0x20, {BlockKind::Chat, 3, 1, 2}},
    {0x22, 0x22, kByteLength},
    {0x23, 0x23, {BlockKind::Skip, 10, 0, 0}},
    {0x2F, 0x2F, {BlockKind::Skip, 8, 0, 0}},
});
