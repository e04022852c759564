/*
 * Measures the actions of a command block and checks that the block splits into whole actions.
 * WalkActions calls ActionLength at the start of each action, which sets a Payload cursor behind
 * the id byte, lets WalkPayload move it by the layout for that id and set, and returns 1 plus the
 * bytes taken. Payload remembers a failed step, so WalkPayload need not test each read and
 * ActionLength looks at ok once at the end. An id without a layout and an overrun both come back
 * as -1, which ends the walk.
 */
#include "ActionLayouts.h"

#include <cstring>

#include "LittleEndian.h"

namespace {

const int32_t kNone = -1;

// The action's payload, read with every step checked against its end.
class Payload {
public:
    Payload(const unsigned char* bytes, int32_t available) : bytes_(bytes), available_(available) {}

    int32_t at = 0;  // payload bytes taken so far
    // Once false it stays false: later reads return 0 and leave at where it is.
    bool ok = true;

    void Skip(int64_t count)
    {
        // Comparing with the bytes left, not adding to at first, cannot overflow, and a count that
        // passes fits the int32_t cast.
        if (!ok || count < 0 || count > available_ - at) {
            ok = false;
            return;
        }
        at += static_cast<int32_t>(count);
    }
    void Text()
    {
        if (!ok || at >= available_) {
            ok = false;
            return;
        }
        const void* nul = memchr(bytes_ + at, 0, static_cast<size_t>(available_ - at));
        if (nul == nullptr) {
            ok = false;
            return;
        }
        // The NUL belongs to the text: "ab" from at = 0 finds it at 2 and leaves at = 3.
        at = static_cast<int32_t>(static_cast<const unsigned char*>(nul) - bytes_) + 1;
    }
    uint32_t U32()
    {
        if (!ok || available_ - at < 4) {
            ok = false;
            return 0;
        }
        at += 4;
        return ReadU32(bytes_ + at - 4);
    }
    uint16_t U16()
    {
        if (!ok || available_ - at < 2) {
            ok = false;
            return 0;
        }
        at += 2;
        return ReadU16(bytes_ + at - 2);
    }

private:
    const unsigned char* bytes_;
    int32_t available_;
};

int Column(ActionSet set)
{
    // The value is an array index, and WalkPayload compares sets with >=, so the enumerators must
    // keep this order.
    return static_cast<int>(set);  // Early, 107, 113, 114b, Reforged, Renumbered
}

// A payload length of a fixed size per set; kNone where the set has no such action.
int32_t Fixed(ActionSet set, const int32_t (&sizes)[6])
{
    return sizes[Column(set)];
}

// Game-cache unit: three texts, the unit and its items, hero data, abilities and
// the rest of its state.
void SkipCachedUnit(Payload& p)
{
    for (int i = 0; i < 3; ++i)
        p.Text();
    p.Skip(4);
    uint32_t items = p.U32();
    // Widened before the multiplication: 0x40000000 items times 12 would wrap to 0 in 32 bits and
    // pass the check in Skip. The smallest unit, with empty texts and zero counts, takes 85 bytes.
    p.Skip(static_cast<int64_t>(items) * 12);
    p.Skip(12 * 4);
    uint32_t abilities = p.U32();
    p.Skip(static_cast<int64_t>(abilities) * 8);
    p.Skip(12);
    uint32_t damages = p.U32();
    p.Skip(static_cast<int64_t>(damages) * 4);
    p.Skip(4 + 2);
}

// The payload of the action with this id, walked in p; false when the set has no
// layout for it.
bool WalkPayload(ActionSet set, uint8_t id, Payload& p)
{
    const bool early = set == ActionSet::Early;
    const bool subgroupsReworked = set >= ActionSet::Patch114b;
    const bool renumbered = set == ActionSet::Renumbered;
    const bool reforged = set >= ActionSet::Reforged;
    // Stays kNone for an id that no case names. Cases of variable length move p themselves and
    // return true even after an overrun, which p.ok then tells.
    int32_t size = kNone;
    switch (id) {
    case 0x01: case 0x02: case 0x04: case 0x05: size = 0; break;
    case 0x03: size = 1; break;
    case 0x06: p.Text(); return true;
    case 0x07: size = 4; break;
    case 0x10: size = Fixed(set, {5, 13, 14, 14, 14, 14}); break;
    case 0x11: size = Fixed(set, {13, 21, 22, 22, 22, 22}); break;
    case 0x12: size = Fixed(set, {21, 29, 30, 30, 30, 30}); break;
    case 0x13: size = Fixed(set, {29, 37, 38, 38, 38, 38}); break;
    case 0x14: size = Fixed(set, {34, 42, 43, 43, 43, 43}); break;
    case 0x15: size = Fixed(set, {42, 50, 51, 51, 51, 51}); break;
    case 0x16:
    case 0x17: {
        p.Skip(1);
        uint16_t k = p.U16();
        // With k = 3 the payload is 1 + 2 + 24 = 27 bytes.
        p.Skip(static_cast<int64_t>(k) * 8);
        return true;
    }
    case 0x18: size = 2; break;
    // From Patch114b on, the lengths that 0x1A to 0x1D had before (9, 9, 8, 5) belong to 0x1B to
    // 0x1E.
    case 0x19: size = subgroupsReworked ? 12 : 1; break;
    case 0x1A: size = subgroupsReworked ? 0 : 9; break;
    case 0x1B: size = 9; break;
    case 0x1C: size = subgroupsReworked ? 9 : 8; break;
    case 0x1D: size = subgroupsReworked ? 8 : 5; break;
    case 0x1E: size = subgroupsReworked ? 5 : kNone; break;
    case 0x20: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
    case 0x29: case 0x2A: case 0x2B: case 0x2C:
    case 0x2F: case 0x30: case 0x31: case 0x32: size = 0; break;
    case 0x21: size = 8; break;
    case 0x27: case 0x28: case 0x2D: size = 5; break;
    case 0x2E: size = 4; break;
    case 0x50: size = 5; break;
    case 0x51: size = 9; break;
    case 0x60: p.Skip(8); p.Text(); return true;
    case 0x61: size = 0; break;
    case 0x62: size = early ? 8 : 12; break;
    case 0x63: case 0x64: size = 8; break;
    case 0x65: size = early ? 0 : 8; break;
    case 0x66: size = 0; break;
    case 0x67: size = early ? 12 : 0; break;
    case 0x68: size = early ? 16 : 12; break;
    case 0x69: size = 16; break;
    case 0x6A: size = early ? kNone : 16; break;
    case 0x6B: case 0x6C: case 0x6D:
        if (early)
            return false;
        p.Text(); p.Text(); p.Text(); p.Skip(4);
        return true;
    case 0x6E:
        if (early)
            return false;
        SkipCachedUnit(p);
        return true;
    case 0x70: case 0x71: case 0x72: case 0x73:
        if (early)
            return false;
        p.Text(); p.Text(); p.Text();
        return true;
    case 0x75: size = early ? kNone : 1; break;
    case 0x76: size = reforged ? 10 : kNone; break;
    case 0x77:
        if (early)
            return false;
        if (renumbered) {  // sync: two texts and a dword
            p.Text(); p.Text(); p.Skip(4);
        } else {           // three dwords, the last the length of what follows
            p.Skip(8);
            // U32 runs before Skip, so the skip starts behind the dword: a length of 5 makes a
            // payload of 8 + 4 + 5 = 17 bytes.
            p.Skip(p.U32());
        }
        return true;
    case 0x78:
        if (!reforged)
            return false;
        // What Reforged has at 0x78 to 0x7B, Renumbered has one id lower, at 0x77 to 0x7A.
        if (renumbered) {
            p.Skip(16); p.Text();
        } else {
            p.Text(); p.Text(); p.Skip(4);
        }
        return true;
    case 0x79:
        if (!reforged)
            return false;
        if (renumbered)
            p.Skip(20);
        else {
            p.Skip(16); p.Text();
        }
        return true;
    case 0x7A: size = early ? kNone : renumbered ? 16 : 20; break;
    // Tested for equality because Renumbered, which also counts as reforged, has no layout here.
    case 0x7B: size = set == ActionSet::Reforged ? 16 : kNone; break;
    case 0x92: case 0x94: size = early ? kNone : 4; break;
    default: break;
    }
    if (size == kNone)
        return false;
    p.Skip(size);
    return true;
}

}  // namespace

int32_t ActionLength(ActionSet set, const unsigned char* action, int32_t available)
{
    if (action == nullptr || available < 1)
        return kNone;
    // No bytes may be left behind the id; an action with an empty payload still passes, since
    // Skip(0) succeeds.
    Payload payload(action + 1, available - 1);
    if (!WalkPayload(set, action[0], payload) || !payload.ok)
        return kNone;
    // At least 1, so the loop in WalkActions moves on with each action.
    return 1 + payload.at;
}

bool WalkActions(ActionSet set, const unsigned char* actions, int32_t length)
{
    int32_t at = 0;
    while (at < length) {
        int32_t size = ActionLength(set, actions + at, length - at);
        if (size < 0)
            return false;
        at += size;
    }
    // No size exceeds length - at, so the loop stops exactly on length. An empty block is true, a
    // negative length false.
    return at == length;
}
