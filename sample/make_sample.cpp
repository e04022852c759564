// Writes the sample game that `make run` shows: a short custom game on Twisted
// Meadows with three players, a computer, an observer, actions of every kind the
// viewer names, and the leave-game records at the end.
#include <cstdio>
#include <exception>

#include "ReplayWriter.h"

using namespace fixture;

namespace {

// Four-character order codes are stored back to front.
Bytes Code(const char code[5])
{
    return Bytes{static_cast<uint8_t>(code[3]), static_cast<uint8_t>(code[2]),
                 static_cast<uint8_t>(code[1]), static_cast<uint8_t>(code[0])};
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes U32(uint32_t value)
{
    ByteWriter w;
    w.U32(value);
    return w.Get();
}

// 0x10: flags, order; the rest of the command as the game writes it.
Bytes Ability(uint8_t flags, const Bytes& order)
{
    return Concat({{0x10, flags}, order, U32(0xFFFFFFFF), U32(0xFFFFFFFF)});
}

// 0x11: flags, order, then the point as two floats.
Bytes Build(uint8_t flags, const Bytes& order, uint32_t x, uint32_t y)
{
    return Concat({{0x11, flags}, order, U32(x), U32(y)});
}

// 0x12: flags, order, point, target object.
Bytes Target(uint8_t order, uint32_t x, uint32_t y, uint32_t object)
{
    return Concat({{0x12, 0x40, order, 0, 0, 0}, U32(x), U32(y), U32(object), U32(object)});
}

Bytes Select(std::initializer_list<uint32_t> objects)
{
    ByteWriter w;
    w.U8(0x16).U8(0x01).U16(static_cast<uint32_t>(objects.size()));
    for (uint32_t object : objects)
        w.U32(object).U32(object);
    return w.Get();
}

Bytes Assign(uint8_t group, std::initializer_list<uint32_t> objects)
{
    ByteWriter w;
    w.U8(0x17).U8(group).U16(static_cast<uint32_t>(objects.size()));
    for (uint32_t object : objects)
        w.U32(object).U32(object + 1);
    return w.Get();
}

uint32_t gameTimeMs = 0;  // the duration the header records

// A quarter of a second of the game, with what the players did in it.
void Slot(DataWriter& data, const std::vector<Bytes>& commands)
{
    data.TimeSlot(250, commands);
    gameTimeMs += 250;
}

// Real games write a time slot every quarter of a second, most of them empty.
void Wait(DataWriter& data, uint32_t ms)
{
    for (; ms >= 250; ms -= 250)
        Slot(data, {});
}

const uint32_t kNearX = 0xC5200000;  // -2560.0f
const uint32_t kNearY = 0x45100000;  //  2304.0f
const uint32_t kFarX = 0x45400000;   //  3072.0f
const uint32_t kFarY = 0xC5300000;   // -2816.0f

Bytes GameData()
{
    DataWriter data;
    // Start-of-game records.
    data.Block(0x1A, U32(1)).Block(0x1B, U32(1)).Block(0x1C, U32(1));

    Wait(data, 1000);
    Slot(data, {CommandBlock(1, Select({0x0A01})),
                CommandBlock(2, Select({0x0B01})),
                CommandBlock(3, Select({0x0C01}))});
    Slot(data, {CommandBlock(1, Ability(0x40, Code("opeo"))),
                CommandBlock(2, Ability(0x40, Code("ewsp"))),
                CommandBlock(3, Ability(0x40, Code("hpea")))});
    Wait(data, 1500);
    Slot(data, {CommandBlock(1, Select({0x0A11, 0x0A12, 0x0A13})),
                CommandBlock(1, Target(0x32, kNearX, kNearY, 0x0D01)),
                CommandBlock(3, Target(0x0C, kNearX, kFarY, 0x0D02))});
    Wait(data, 20000);
    Slot(data, {CommandBlock(1, Build(0x40, Code("otrb"), kNearX, kNearY)),
                CommandBlock(1, {0x66}),  // opening the build menu is not listed
                CommandBlock(2, Build(0x40, Code("emow"), kFarX, kFarY))});
    data.Checksum22(U32(0x5EED5EED));
    Wait(data, 30000);
    Slot(data, {CommandBlock(1, Ability(0x40, Code("Obla"))),
                CommandBlock(3, Ability(0x40, Code("hfoo"))),
                CommandBlock(2, Ability(0x40, Code("Rews")))});
    Wait(data, 25000);
    Slot(data, {CommandBlock(1, Select({0x0A21})),
                CommandBlock(1, Assign(0, {0x0A21})),
                CommandBlock(3, Assign(1, {0x0C21, 0x0C22}))});
    Slot(data, {CommandBlock(1, Ability(0x42, Code("AOwk"))),
                CommandBlock(3, {0x18, 0x01, 0x03}),
                CommandBlock(3, Target(0x12, kFarX, kNearY, 0xFFFFFFFF))});
    Wait(data, 15000);
    Slot(data, {CommandBlock(1, Target(0x03, kFarX, kFarY, 0xFFFFFFFF)),
                CommandBlock(2, {0x19, 0x01, 0x0B, 0x21, 0x00, 0x00, 0x00}),  // subgroup, then more
                CommandBlock(2, Ability(0x40, {0x19, 0x00, 0x00, 0x00})),
                CommandBlock(1, {0x18, 0x00, 0x03})});
    Slot(data, {CommandBlock(2, {0x67, 0x00, 0x00, 0x40, 0x45, 0x00, 0x00, 0x30, 0xC5,
                                 0x00, 0x00, 0x80, 0x3F}),
                CommandBlock(3, Target(0x0F, kFarX, kFarY, 0x0B21)),
                CommandBlock(3, Build(0x40, {0x16, 0x00, 0x00, 0x00}, kNearX, kFarY))});
    Wait(data, 5000);
    Slot(data, {CommandBlock(1, {0x1A, 0x19, 0x0A, 0x21, 0x00, 0x00}),
                CommandBlock(2, Ability(0x40, {0x04, 0x00, 0x00, 0x00})),
                CommandBlock(1, {0x19, 0x01, 0x0A, 0x21, 0x00, 0x00, 0x00})});  // ends the slot: not listed
    data.Checksum22(U32(0x0BADF00D));
    Wait(data, 20000);
    Slot(data, {CommandBlock(1, Target(0x0F, kFarX, kFarY, 0x0B01)),
                CommandBlock(1, Assign(0, {0x0A21, 0x0A11, 0x0A12}))});
    Wait(data, 8000);
    data.LeaveGame(3, 0x01, 0x08);
    Wait(data, 10000);
    Slot(data, {CommandBlock(2, Target(0x0F, kNearX, kNearY, 0x0A01))});
    Wait(data, 2750);
    data.LeaveGame(2, 0x01, 0x08);
    data.LeaveGame(1, 0x0C, 0x09);
    data.End();
    return data.Get();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_sample OUTPUT.w3g\n");
        return 2;
    }
    ReplayPlan plan;
    GameHeaderPlan& header = plan.header;
    header.hostId = 1;
    header.hostName = "Grubby";
    header.hostExtra = ExtraWithRace(2);
    header.gameName = "Grubby's Game";
    header.mapPath = "Maps\\FrozenThrone\\(4)TwistedMeadows.w3x";
    header.trailingText = "Grubby";
    header.playerCount = 6;
    header.gameType = 9;
    OtherPlayer moon;
    moon.id = 2;
    moon.name = "Moon";
    moon.extra = ExtraWithRace(4);
    OtherPlayer sky;
    sky.id = 3;
    sky.name = "Sky";
    sky.extra = ExtraWithRace(1);
    OtherPlayer watcher;
    watcher.id = 4;
    watcher.name = "Watcher";
    watcher.extra = ExtraWithRace(0x20);
    header.others = {moon, sky, watcher};
    // id, computer, team, colour, race, difficulty
    header.slots = {{1, 0, 0, 0, 2, 0},
                    {2, 0, 1, 1, 4, 0},
                    {3, 0, 0, 2, 1, 0},
                    {0, 1, 1, 3, 8, 1},
                    {4, 0, 12, 12, 0x20, 0}};
    plan.data = GameData();
    plan.version = 6;
    plan.durationMs = gameTimeMs;
    try {
        WriteFileBytes(argv[1], ReplayBytes(plan));
    } catch (const std::exception& e) {
        fprintf(stderr, "make_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
