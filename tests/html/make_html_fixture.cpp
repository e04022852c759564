// Writes the replay whose --html page html_test.py opens, into the folder given.
#include <cstdio>
#include <exception>
#include <string>

#include "ReplayWriter.h"
#include "VersionWriter.h"

using namespace fixture;

namespace {

// A 1.26 2v2 of 2:30 whose texts the page must show as text: a Latin, a Cyrillic
// and a Chinese name, a name that is markup, a map named in markup, chat lines
// that would end the page's script or start an element. Every player trains a
// Peasant every 20 seconds, so each has an APM line of three points.
Bytes Story()
{
    VersionedReplayPlan plan = PlanForRange('E');
    plan.header.hostName = "Grubby";
    plan.header.settings.mapPath = "Maps\\FrozenThrone\\(4)<b>&amp;\xE2\x80\xA8Isles.w3x";  // U+2028 in it
    plan.header.playerCount = 12;
    plan.header.players = {ListedPlayer{2, "\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81", Bytes(1, 0), {}},  // Борис
                           ListedPlayer{3, "\xE5\xB0\x8F\xE6\x98\x8E", Bytes(1, 0), {}},                  // 小明
                           ListedPlayer{4, "\"><svg onload=alert(1)>", Bytes(1, 0), {}},
                           ListedPlayer{5, "Watcher", Bytes(1, 0), {}}};
    plan.header.slots.clear();
    for (uint8_t id = 1; id <= 4; ++id) {
        SlotRecord slot;
        slot.playerId = id;
        slot.team = (id - 1) / 2;
        slot.colour = id - 1;
        slot.race = 0x41;  // Human, selectable
        plan.header.slots.push_back(slot);
    }
    SlotRecord watcher;  // an observer, in the table between the players
    watcher.playerId = 5;
    watcher.team = 12;
    watcher.colour = 12;
    watcher.race = 0x60;
    plan.header.slots.insert(plan.header.slots.begin() + 2, watcher);
    Bytes peasant = AbilityAction('E', 0x10, 0x40, OrderCode("hpea"));
    VersionedDataWriter data;
    data.StartBlocks();
    for (int slot = 0; slot < 7; ++slot) {
        data.TimeSlot(0x1F, slot == 0 ? 1000 : 20000,
                      {CommandBlock(1, peasant), CommandBlock(2, peasant), CommandBlock(3, peasant), CommandBlock(4, peasant)});
        // A record the game writes for a player, no command of his.
        if (slot == 0)
            data.TimeSlot(0x1F, 0, {CommandBlock(1, Bytes{0x1A})});
        if (slot == 1) {
            data.Chat(3, 0x20, 0x03, "gg to the host");  // private, to slot 0
            data.Chat(4, 0x20, 0x00, "</script><script>document.title='owned'</script>");
            data.Chat(2, 0x20, 0x01, "<img src=x onerror=alert(2)> \xE2\x80\xA8 & done");
        }
    }
    data.TimeSlot(0x1F, 20000, {});
    for (uint8_t id = 4; id >= 1; --id)
        data.LeaveGame(id, 0x01, id <= 2 ? 0x09 : 0x08);
    plan.data = data.Raw({0x00}).Get();
    plan.durationMs = 150000;
    return VersionedReplayBytes(plan);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_html_fixture FOLDER\n");
        return 2;
    }
    try {
        // A file name in markup, for the page's title.
        WriteFileBytes(std::string(argv[1]) + "/\"><i>story&amp;.w3g", Story());
    } catch (const std::exception& e) {
        fprintf(stderr, "make_html_fixture: %s\n", e.what());
        return 1;
    }
    return 0;
}
