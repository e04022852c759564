// Writes the replays that cli_test.py shows with vesmark-cli, into the folder given.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "ReplayWriter.h"
#include "VersionWriter.h"

using namespace fixture;

namespace {

OtherPlayer Player(uint8_t id, const std::string& name, uint8_t race)
{
    OtherPlayer player;
    player.id = id;
    player.name = name;
    player.extra = ExtraWithRace(race);
    return player;
}

// Grubby (Orc) and Moon (Night Elf) play 1v1 on Echo Isles for 61.999 s; Watcher
// observes. Five entries: train, right click, hotkey select, an unnamed action, and
// Moon leaving.
ReplayPlan Basic()
{
    ReplayPlan plan;
    plan.header.hostName = "Grubby";
    plan.header.hostExtra = ExtraWithRace(2);
    plan.header.playerCount = 3;
    plan.header.gameType = 1;
    plan.header.others = {Player(2, "Moon", 4), Player(3, "Watcher", 0x20)};
    plan.header.slots = {{1, 0, 0, 0, 2, 0}, {2, 0, 1, 1, 4, 0}, {3, 0, 12, 12, 0x20, 0}};
    plan.data = DataWriter()
                    .TimeSlot(250, {CommandBlock(1, {0x10, 0x40, 'o', 'e', 'p', 'o', 0xFF, 0xFF}),
                                    CommandBlock(2, {0x12, 0x40, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xC5})})
                    .TimeSlot(1000, {CommandBlock(1, {0x18, 0x00, 0x03}), CommandBlock(2, {0x1A})})
                    .LeaveGame(2, 0x01, 0x08)
                    .End()
                    .Get();
    plan.durationMs = 61999;
    return plan;
}

std::string AllBytes()
{
    std::string text;
    for (int c = 1; c < 256; ++c)
        text += static_cast<char>(c);
    return text;
}

// Names that need escaping in every view: TAB, LF, CR, backslash, quote, Latin-1
// bytes that are no UTF-8, every byte value, valid UTF-8, and terminal controls.
ReplayPlan Names()
{
    ReplayPlan plan;
    plan.header.hostName = "Tab\there";
    plan.header.mapPath = "Maps\\Tab\tMap.w3x";
    plan.header.playerCount = 6;
    plan.header.gameType = 9;
    plan.header.others = {Player(2, "Line\nbreak\rCR\\back\"quote", 1),
                          Player(3, "\xE9l\xE8ve\xFF\x80", 2),
                          Player(4, AllBytes(), 4),
                          Player(5, "\xC3\x9Cn\xC3\xAF"
                                    "c\xC3\xB8"
                                    "d\xC3\xA9",
                                 8),
                          Player(6, "\x1B]0;title\x07\x1B[31mred\xC2\x9B", 1)};
    plan.header.slots = {{1, 0, 0, 0, 1, 0}, {2, 0, 0, 1, 1, 0}, {3, 0, 1, 2, 2, 0}, {4, 0, 1, 3, 4, 0}, {5, 0, 2, 4, 8, 0}, {6, 0, 2, 5, 1, 0}};
    DataWriter data;
    std::vector<Bytes> commands;
    for (uint8_t id = 1; id <= 6; ++id)
        commands.push_back(CommandBlock(id, {0x18, static_cast<uint8_t>(id - 1), 0x03}));
    plan.data = data.TimeSlot(500, commands).End().Get();
    plan.durationMs = 10000;
    return plan;
}

// Names beyond ASCII, as the game writes them in UTF-8: Cyrillic (Сергей), Chinese
// (小猫爱干净#3102), one cut inside its last character as Reforged cuts long names
// (小猫 and two of 爱's three bytes), one with a combining accent (Ame + U+0301 +
// lie), and one of Windows-1252 bytes (Caf\xE9 and 0x81, which that code page
// leaves undefined). The map's name is Korean (지도).
ReplayPlan UnicodeNames()
{
    ReplayPlan plan;
    plan.header.hostName = "\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB3\xD0\xB5\xD0\xB9";
    plan.header.hostExtra = ExtraWithRace(1);
    plan.header.mapPath = "Maps\\\xEC\xA7\x80\xEB\x8F\x84.w3x";
    plan.header.playerCount = 5;
    plan.header.gameType = 9;
    plan.header.others = {Player(2, "\xE5\xB0\x8F\xE7\x8C\xAB\xE7\x88\xB1\xE5\xB9\xB2\xE5\x87\x80#3102", 2),
                          Player(3, "\xE5\xB0\x8F\xE7\x8C\xAB\xE7\x88", 4),
                          Player(4, "Ame\xCC\x81lie", 8),
                          Player(5, "Caf\xE9\x81", 1)};
    plan.header.slots = {{1, 0, 0, 0, 1, 0}, {2, 0, 0, 1, 2, 0}, {3, 0, 1, 2, 4, 0}, {4, 0, 1, 3, 8, 0}, {5, 0, 2, 4, 1, 0}};
    std::vector<Bytes> commands;
    for (uint8_t id = 1; id <= 5; ++id)
        commands.push_back(CommandBlock(id, {0x18, static_cast<uint8_t>(id - 1), 0x03}));
    plan.data = DataWriter().TimeSlot(500, commands).End().Get();
    plan.durationMs = 10000;
    return plan;
}

// A Windows-1252 name (Caf\xE9) on three entries: each entry's player carries
// its bytes, not only the first one made.
ReplayPlan RepeatedBytes()
{
    ReplayPlan plan;
    plan.header.hostName = "Caf\xE9";
    plan.header.hostExtra = ExtraWithRace(1);
    plan.header.playerCount = 2;
    plan.header.gameType = 1;
    plan.header.others = {Player(2, "Moon", 4)};
    plan.header.slots = {{1, 0, 0, 0, 1, 0}, {2, 0, 1, 1, 4, 0}};
    plan.data = DataWriter()
                    .TimeSlot(250, {CommandBlock(1, {0x18, 0x00, 0x03})})
                    .TimeSlot(500, {CommandBlock(1, {0x18, 0x01, 0x03}), CommandBlock(2, {0x1A})})
                    .TimeSlot(750, {CommandBlock(1, {0x18, 0x00, 0x03})})
                    .End()
                    .Get();
    plan.durationMs = 5000;
    return plan;
}

// One player, no map name, no entries.
ReplayPlan Empty()
{
    ReplayPlan plan;
    plan.header.mapPath = "";
    plan.header.playerCount = 1;
    plan.header.gameType = 0;
    plan.header.slots = {{1, 0, 0, 0, 0x20, 0}};
    plan.data = DataWriter().End().Get();
    plan.durationMs = 999;
    return plan;
}

// Two entries, then a block type that no scan can walk.
ReplayPlan Corrupted()
{
    ReplayPlan plan = Basic();
    plan.data = DataWriter()
                    .TimeSlot(250, {CommandBlock(1, {0x18, 0x00, 0x03}), CommandBlock(2, {0x1A})})
                    .Block(0x30, Bytes(4, 0))
                    .End()
                    .Get();
    return plan;
}

// Enough entries that the output outgrows any pipe.
ReplayPlan Long()
{
    ReplayPlan plan = Basic();
    DataWriter data;
    for (int slot = 0; slot < 2000; ++slot) {
        std::vector<Bytes> commands;
        for (int i = 0; i < 10; ++i)
            commands.push_back(CommandBlock(1 + i % 2, {0x12, 0x40, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xC5}));
        data.TimeSlot(250, commands);
    }
    plan.data = data.End().Get();
    plan.durationMs = 500000;
    return plan;
}

// Basic's game in one block that does not compress below 8200 bytes, so the reader
// writes its notice about a temporary buffer.
Bytes BigBlock()
{
    ReplayPlan plan = Basic();
    Bytes noise;
    uint32_t seed = 1;
    for (int i = 0; i < 12000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise.push_back(static_cast<uint8_t>(seed >> 16));
    }
    Bytes data = GameHeaderBytes(plan.header);
    Bytes blocks = DataWriter().Chat02(noise).Raw(plan.data).Get();
    data.insert(data.end(), blocks.begin(), blocks.end());
    ReplayFileWriter file;
    file.Version(plan.version).DurationMs(plan.durationMs).AddBlock(data);
    return file.Build();
}

// A 1.26 ladder game in the file's own layout: Grubby (Orc) against Moon, who
// picked Random and trains Wisps.
Bytes RandomPick()
{
    VersionedReplayPlan plan = TwoPlayersPlan('E');
    plan.header.gameName = "BNet";
    plan.header.gameType = 0x01;
    plan.header.slots[1].colour = 1;
    plan.header.slots[1].race = 0x60;  // Random
    Bytes wisp = AbilityAction('E', 0x10, 0x40, OrderCode("ewsp"));
    plan.data = VersionedDataWriter()
                    .StartBlocks()
                    .TimeSlot(0x1F, 250, {CommandBlock(2, wisp), CommandBlock(2, wisp)})
                    .LeaveGame(2)
                    .Raw({0x00})
                    .Get();
    return VersionedReplayBytes(plan);
}

// Game number of an archive of distinct games: its own seed, duration, and
// actions, so that no two share a game id.
Bytes ArchiveGame(uint32_t number)
{
    VersionedReplayPlan plan = TwoPlayersPlan('E');
    plan.header.gameName = "BNet";
    plan.header.seed = 1000 + number;
    plan.header.slots[1].colour = 1;
    Bytes wisp = AbilityAction('E', 0x10, 0x40, OrderCode("ewsp"));
    VersionedDataWriter data;
    data.StartBlocks();
    for (uint32_t i = 0; i < 1 + number % 7; ++i)
        data.TimeSlot(0x1F, 250 + 1000 * i, {CommandBlock(1 + i % 2, wisp)});
    plan.data = data.LeaveGame(2).Raw({0x00}).Get();
    plan.durationMs = 60000 + 1000 * (number % 50);
    return VersionedReplayBytes(plan);
}

}  // namespace

int main(int argc, char** argv)
{
    // --archive N FOLDER: N distinct games, FOLDER/gNNNNN.w3g.
    if (argc == 4 && std::string(argv[1]) == "--archive") {
        unsigned long count = strtoul(argv[2], nullptr, 10);
        try {
            for (unsigned long i = 0; i < count; ++i) {
                char name[32];
                snprintf(name, sizeof name, "/g%05lu.w3g", i);
                WriteFileBytes(std::string(argv[3]) + name, ArchiveGame(static_cast<uint32_t>(i)));
            }
        } catch (const std::exception& e) {
            fprintf(stderr, "make_cli_fixtures: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        fprintf(stderr, "usage: make_cli_fixtures FOLDER | --archive N FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    try {
        WriteFileBytes(folder + "/basic.w3g", ReplayBytes(Basic()));
        WriteFileBytes(folder + "/odd\tname.w3g", ReplayBytes(Names()));
        WriteFileBytes(folder + "/empty.w3g", ReplayBytes(Empty()));
        // The same game under a Chinese, a Cyrillic and a Windows-1252 file name.
        for (const char* name : {"\xE5\xB0\x8F\xE7\x8C\xAB\xE7\x88\xB1\xE5\xB9\xB2\xE5\x87\x80.w3g",
                                 "\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB3\xD0\xB5\xD0\xB9.w3g", "caf\xE9.w3g"})
            WriteFileBytes(folder + "/" + name, ReplayBytes(UnicodeNames()));
        WriteFileBytes(folder + "/corrupted.w3g", ReplayBytes(Corrupted()));
        WriteFileBytes(folder + "/long.w3g", ReplayBytes(Long()));
        WriteFileBytes(folder + "/--tsv", ReplayBytes(Basic()));
        WriteFileBytes(folder + "/big-block.w3g", BigBlock());
        WriteFileBytes(folder + "/random.w3g", RandomPick());
        WriteFileBytes(folder + "/repeated-bytes.w3g", ReplayBytes(RepeatedBytes()));
    } catch (const std::exception& e) {
        fprintf(stderr, "make_cli_fixtures: %s\n", e.what());
        return 1;
    }
    return 0;
}
