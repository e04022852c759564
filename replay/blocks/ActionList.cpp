// The scan compares the position with the end only between blocks, as the format
// is read; inside a block every read is first checked against the end ("fails at
// the end"), and a block whose own lengths reach past the end fails the scan.
#include "blocks/ActionList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "actions/ActionTable.h"
#include "base/Cursor.h"
#include "blocks/BlockTables.h"

namespace {

const int32_t kGrowth = 1000;  // entries added each time the array is full

// Walks the blocks into the list's entries; with a count given, only counts the
// leave-game blocks and the command blocks that could be listed (all but the
// empty ones: what the walk lists, or a few more) and touches no array.
class Scanner {
public:
    Scanner(ActionList& list, const BlockTable& table, ActionSet set, CommandWalk* walk, int32_t* count = nullptr)
        : list_(list), table_(table), set_(set), walk_(walk), count_(count), cursor_(list.stream, list.streamLength) {}

    bool Run()
    {
        bool ok = Blocks();
        // Stored after a failure too, so the caller can see where the scan stopped.
        list_.cursor = list_.stream + cursor_.position;
        return ok;
    }

private:
    bool Blocks()
    {
        while (cursor_.position < cursor_.size) {
            uint8_t type = *cursor_.Checked(0);  // inside: the loop's condition
            ++cursor_.position;
            const BlockRule& rule = table_.rules[type];
            switch (rule.kind) {
            case BlockKind::Refused: return false;
            case BlockKind::End: return true;
            case BlockKind::Skip:
                if (!cursor_.Skip(rule.size))
                    return false;
                break;
            case BlockKind::LengthPrefixed: {
                if (!cursor_.Need(rule.lengthAt + rule.lengthBytes))
                    return false;
                int64_t n = rule.lengthBytes == 1 ? cursor_.Byte(rule.lengthAt) : cursor_.U16(rule.lengthAt);
                if (!cursor_.Skip(rule.size + n))
                    return false;
                break;
            }
            case BlockKind::Chat: {
                if (!cursor_.Need(rule.lengthAt + rule.lengthBytes))
                    return false;
                int64_t n = cursor_.U16(rule.lengthAt);
                int64_t at = cursor_.position;
                if (!cursor_.Skip(rule.size + n))
                    return false;
                Mark(&list_.chats, static_cast<int32_t>(at), static_cast<int32_t>(rule.size + n));  // dropped without room
                break;
            }
            case BlockKind::LeaveGame:
                if (!LeaveGame())
                    return false;
                break;
            case BlockKind::ClassicTimeSlot:
                if (!ClassicTimeSlot(type))
                    return false;
                break;
            case BlockKind::TimeSlot:
                if (!TimeSlot())
                    return false;
                break;
            }
        }
        return true;
    }

    void Append(const ActionEntry& entry)
    {
        if (count_ != nullptr)
            ++*count_;
        else
            list_.AppendEntry(entry);  // an entry without room is dropped; the walk goes on
    }

    void Mark(BlockMarks* marks, int32_t offset, int32_t length)
    {
        if (count_ == nullptr)
            list_.AppendMark(marks, offset, length);
    }

    // Takes the offset from the current position, so it has to be called before the block is
    // passed. Player, action id and length start at zero for the caller to fill, and AppendEntry
    // sets the time.
    ActionEntry NewEntry(uint8_t blockType) const
    {
        ActionEntry entry = {};
        entry.owner = &list_;
        entry.blockType = blockType;
        entry.actionSet = set_;
        entry.offset = static_cast<int32_t>(cursor_.position);
        return entry;
    }

    bool LeaveGame()  // 4 bytes, player id, 8 bytes
    {
        if (!cursor_.Need(13))
            return false;
        ActionEntry entry = NewEntry(0x17);
        entry.playerId = cursor_.Byte(4);
        entry.length = 13;
        Append(entry);
        cursor_.position += 13;
        return true;
    }

    // u16 n, u16 dt, then command blocks walked while r = n - 2 counts down.
    bool ClassicTimeSlot(uint8_t type)
    {
        if (!cursor_.Need(4))
            return false;
        int32_t remaining = static_cast<int32_t>(cursor_.U16(0)) - 2;
        list_.gameTimeMs += cursor_.U16(2);  // before the slot's entries are listed
        cursor_.position += 4;
        if (remaining == 0)
            return true;
        ActionEntry entry = NewEntry(type);
        do {
            entry.offset = static_cast<int32_t>(cursor_.position);
            if (!cursor_.Need(3))
                return false;
            entry.playerId = cursor_.Byte(0);
            uint16_t l = cursor_.U16(1);
            entry.length = static_cast<int32_t>(l) + 3;
            remaining -= 3;
            // With l = 0 the action id byte is the next block's first byte.
            bool readsActionId = remaining >= 1;
            int64_t blockBytes = 3 + static_cast<int64_t>(l);
            if (!cursor_.Need(readsActionId && l == 0 ? 4 : blockBytes))
                return false;
            entry.actionId = readsActionId ? cursor_.Byte(3) : 0;
            cursor_.position += blockBytes;
            remaining -= l;
            if (count_ != nullptr) {  // every command block, listed or not: a bound
                ++*count_;
                continue;
            }
            Meaning meaning = ActionRowOf(set_, static_cast<uint8_t>(entry.actionId)).meaning;
            if (IsSubgroup(meaning) && remaining == 0)
                return true;  // a subgroup that ends the slot exactly is not listed
            if (!IsMenu(meaning))
                Append(entry);
            else
                Mark(&list_.menus, entry.offset, entry.length);
        } while (remaining > 0);
        return true;
    }

    // u16 n, u16 dt, n - 2 bytes of command blocks.
    bool TimeSlot()
    {
        if (!cursor_.Need(4))
            return false;
        int64_t area = static_cast<int64_t>(ReadU16(cursor_.Checked(0))) - 2;
        uint16_t dt = ReadU16(cursor_.Checked(2));
        if (area < 0 || !cursor_.Need(4 + area))
            return false;
        cursor_.position += 4;
        list_.gameTimeMs += dt;  // before the slot's entries are listed
        int64_t end = cursor_.position + area;
        while (cursor_.position < end) {
            if (end - cursor_.position < 3)
                return false;
            uint16_t l = ReadU16(cursor_.Checked(1));  // inside the slot, which is inside the data
            if (l > end - cursor_.position - 3)
                return false;
            if (count_ == nullptr)
                Command(l);
            else if (l != 0)
                ++*count_;  // every command block with an action: a bound
            cursor_.position += 3 + l;
        }
        return true;
    }

    void Command(uint16_t l)
    {
        const unsigned char* actions = cursor_.Checked(3);
        if (walk_ != nullptr && walk_->setCount > 0) {
            ++walk_->blocks;
            for (int i = 0; i < walk_->setCount; ++i)
                if (!WalkActions(walk_->sets[i], actions, l))
                    ++walk_->failures[i];
        }
        if (l == 0)
            return;
        ActionEntry entry = NewEntry(0x1F);  // a time slot's command block, whatever the slot's type
        entry.playerId = *cursor_.Checked(0);
        entry.actionId = actions[0];
        entry.length = 3 + l;
        Append(entry);
    }

    ActionList& list_;
    const BlockTable& table_;
    ActionSet set_;
    CommandWalk* walk_;
    int32_t* count_;
    Cursor cursor_;
};

}  // namespace

bool ActionList::Scan(const unsigned char* bytes, int32_t length, const BlockTable& table, ActionSet set,
                      CommandWalk* walk)
{
    Clear();
    stream = bytes;
    streamLength = length;
    cursor = bytes;
    gameTimeMs = 0;
    if (length <= 0 || bytes == nullptr)
        return true;
    // Counted first, so that the array is allocated once: growing it copies what
    // it holds, and some heaps (Wine's) copy it at every step. The count walks
    // only the blocks' lengths, so it costs a fraction of the scan.
    int32_t listed = 0;
    Scanner(*this, table, set, nullptr, &listed).Run();
    reserve = listed <= INT32_MAX - kGrowth ? (listed + kGrowth - 1) / kGrowth * kGrowth : 0;
    gameTimeMs = 0;
    Scanner scanner(*this, table, set, walk);
    return scanner.Run();
}

bool ActionList::ScanReplayData(const unsigned char* bytes, int32_t length)
{
    return Scan(bytes, length, kClassicBlocks, ActionSet::Classic, nullptr);
}

void ActionList::SettleActionSet(ActionSet set)
{
    // Changes only how stored entries are read later; which blocks were listed was decided under
    // the set given to Scan. An answer PlaysCustomMap has already stored is kept, so settle the
    // set before asking it.
    for (int32_t i = 0; i < count; ++i)
        entries[i].actionSet = set;
}

bool ActionList::AppendEntry(const ActionEntry& entry)
{
    if (entries == nullptr || count >= capacity) {
        int32_t held = entries == nullptr ? 0 : capacity;
        if (held > INT32_MAX - kGrowth)
            return false;
        // The first array holds what the scan counted; beyond it, linear steps,
        // never doubled. A reserve that cannot be had falls back to the steps.
        int32_t grown = entries == nullptr && reserve > kGrowth ? reserve : held + kGrowth;
        reserve = 0;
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

bool ActionList::AppendMark(BlockMarks* marks, int32_t offset, int32_t length)
{
    if (marks->count >= marks->capacity) {
        if (marks->capacity > INT32_MAX / 2 - 16)
            return false;
        // Capacities run 16, 48, 112; the check above keeps this sum within int32_t.
        int32_t grown = marks->capacity * 2 + 16;
        if (static_cast<size_t>(grown) > SIZE_MAX / sizeof(BlockMark))
            return false;
        void* array = realloc(marks->marks, static_cast<size_t>(grown) * sizeof(BlockMark));
        if (array == nullptr)
            return false;
        marks->marks = static_cast<BlockMark*>(array);
        marks->capacity = grown;
    }
    marks->marks[marks->count++] = BlockMark{gameTimeMs, offset, length};
    return true;
}

void ActionList::Clear()
{
    for (BlockMarks* marks : {&chats, &menus}) {
        free(marks->marks);
        *marks = BlockMarks();
    }
    free(entries);
    entries = nullptr;
    capacity = 0;
    count = 0;
    reserve = 0;
    stream = nullptr;
    streamLength = 0;
    customMap = 0;
}

bool ActionList::PlaysCustomMap() const
{
    uint8_t told = customMap.load(std::memory_order_relaxed);
    if (told == 0) {
        BlockParts parts;
        ObjectIdsByPlayer ids;
        for (int32_t i = 0; i < count; ++i)
            if (entries[i].blockType == 0x1F && DecodeBlock(entries[i], &parts) > 0)
                ids.Add(entries[i].playerId, parts);
        told = ids.CustomMap(mapObject) ? 2 : 1;
        customMap.store(told, std::memory_order_relaxed);
    }
    return told == 2;
}

void ActionList::SettleCustomMap(bool custom) const
{
    uint8_t none = 0;
    customMap.compare_exchange_strong(none, custom ? 2 : 1, std::memory_order_relaxed);
}

const unsigned char* EntryBytes(const ActionEntry* entry, int32_t* lengthOut)
{
    if (lengthOut != nullptr)
        *lengthOut = entry->length;
    // The pointer leads into the borrowed stream, so it is good only while those bytes live and
    // the owner has not been cleared or scanned anew.
    return entry->owner->stream + entry->offset;
}

int DecodeBlock(const ActionEntry& entry, BlockParts* parts, int maxParts)
{
    const int32_t kActions = 3;  // behind the player id and the length
    if (entry.blockType != 0x1F || entry.length <= kActions) {
        parts->count = 0;
        return 0;
    }
    return DecodeActions(entry.actionSet, EntryBytes(&entry, nullptr) + kActions, entry.length - kActions, parts,
                         maxParts);
}
