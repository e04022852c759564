// The replay data blocks of the other format versions (the block tables are in
// ActionList.h). Every read is checked against the end of the data first.
#include <cstdint>

#include "ActionLayouts.h"
#include "ActionList.h"
#include "LittleEndian.h"

namespace {

const uint8_t kEscape = 0x61;
const uint8_t kSubgroup = 0x19;
const uint8_t kPreSubselection = 0x1A;

// Whether a command block of these actions (l >= 1) is listed; ending tells
// whether it ends its time slot.
bool Listed(FormatRange range, const unsigned char* actions, uint16_t l, bool ending)
{
    // The hero and build menus moved up by one from 1.07 on.
    uint8_t first = actions[0];
    uint8_t heroMenu = range == FormatRange::Early ? 0x65 : 0x66;
    if (first == kEscape || first == heroMenu || first == heroMenu + 1)
        return false;
    // From 1.14b a subgroup selection comes behind a pre-subselection.
    bool reworked = range == FormatRange::Patch114b || range == FormatRange::Reforged;
    bool subgroup = first == kSubgroup || (reworked && first == kPreSubselection && l >= 2 && actions[1] == kSubgroup);
    return !(subgroup && ending);
}

class Walk {
public:
    Walk(ActionList& list, const unsigned char* bytes, int32_t length, FormatRange range,
         CommandWalk* commands)
        : list_(list), bytes_(bytes), length_(length), range_(range), commands_(commands) {}

    bool Run()
    {
        while (at_ < length_) {
            uint8_t type = bytes_[at_++];
            if (type == 0x00)
                return true;
            if (!Block(type))
                return false;
        }
        return true;
    }

private:
    bool Need(int64_t count) const { return count >= 0 && count <= length_ - at_; }

    bool Skip(int64_t count)
    {
        if (!Need(count))
            return false;
        at_ += static_cast<int32_t>(count);
        return true;
    }

    bool Block(uint8_t type)
    {
        bool early = range_ == FormatRange::Early;
        switch (type) {
        case 0x17: return Leave();
        case 0x1A:
        case 0x1B:
        case 0x1C: return Skip(4);
        case 0x1E: return TimeSlot();
        case 0x1F: return !early && TimeSlot();
        case 0x20:
            if (early)
                return Need(1) && Skip(1 + bytes_[at_]);
            return Need(3) && Skip(3 + ReadU16(bytes_ + at_ + 1));
        case 0x22: return !early && Need(1) && Skip(1 + bytes_[at_]);
        case 0x23: return !early && Skip(10);
        case 0x2F: return !early && Skip(8);
        default: return false;
        }
    }

    bool Leave()  // 4 bytes, player id, 8 bytes
    {
        if (!Need(13))
            return false;
        ActionEntry entry = {};
        entry.owner = &list_;
        entry.blockType = 0x17;
        entry.offset = at_;
        entry.playerId = bytes_[at_ + 4];
        entry.length = 13;
        entry.formatter = FormatLeaveGame;
        list_.AppendEntry(entry);
        at_ += 13;
        return true;
    }

    bool TimeSlot()  // u16 n, u16 dt, n - 2 bytes of command blocks
    {
        if (!Need(4))
            return false;
        int64_t area = static_cast<int64_t>(ReadU16(bytes_ + at_)) - 2;
        uint16_t dt = ReadU16(bytes_ + at_ + 2);
        if (area < 0 || !Need(4 + area))
            return false;
        at_ += 4;
        list_.gameTimeMs += dt;  // before the slot's entries are listed
        int32_t end = at_ + static_cast<int32_t>(area);
        while (at_ < end) {
            if (end - at_ < 3)
                return false;
            uint16_t l = ReadU16(bytes_ + at_ + 1);
            if (l > end - at_ - 3)
                return false;
            Command(at_, l, at_ + 3 + l == end);
            at_ += 3 + l;
        }
        return true;
    }

    void Command(int32_t offset, uint16_t l, bool ending)
    {
        const unsigned char* actions = bytes_ + offset + 3;
        if (commands_ != nullptr && commands_->setCount > 0) {
            ++commands_->blocks;
            for (int i = 0; i < commands_->setCount; ++i)
                if (!WalkActions(commands_->sets[i], actions, l))
                    ++commands_->failures[i];
        }
        if (l == 0 || !Listed(range_, actions, l, ending))
            return;
        ActionEntry entry = {};
        entry.owner = &list_;
        entry.blockType = 0x1F;  // a time slot's command block, whatever the slot's type
        entry.offset = offset;
        entry.playerId = bytes_[offset];
        entry.actionId = actions[0];
        entry.length = 3 + l;
        // FormatParameters gives the text of the entry's version; the hexadecimal
        // one stands for it wherever the formatter is called directly.
        entry.formatter = FormatHexParams;
        list_.AppendEntry(entry);  // an entry without room is dropped; the walk goes on
    }

    ActionList& list_;
    const unsigned char* bytes_;
    int32_t length_;
    FormatRange range_;
    CommandWalk* commands_;
    int32_t at_ = 0;
};

}  // namespace

bool ActionList::ScanVersionedData(const unsigned char* bytes, int32_t length, FormatRange range,
                                   CommandWalk* walk)
{
    Clear();
    stream = bytes;
    streamLength = length;
    cursor = bytes;
    gameTimeMs = 0;
    versioned = true;
    actionSet = walk != nullptr && walk->setCount > 0 ? walk->sets[0] : ActionSet::Early;
    if (length <= 0 || bytes == nullptr)
        return true;
    Walk scan(*this, bytes, length, range, walk);
    return scan.Run();
}
