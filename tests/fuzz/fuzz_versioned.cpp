// The readings of the other format versions over data of exactly the given size:
// the game header, the data blocks with every command block walked, and the
// names and texts of the entries. The first byte chooses the version.
#include <cstdlib>
#include <cstring>

#include "blocks/ActionList.h"
#include "names/ActionNames.h"
#include "names/EntryTexts.h"
#include "FuzzCheck.h"
#include "header/GameHeader.h"
#include "header/VersionedGameHeader.h"
#include "container/ReplayFile.h"
#include "Readings.h"
#include "base/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitNameTables();
    if (size < 1)
        return 0;
    static const FormatRange ranges[] = {FormatRange::Early, FormatRange::Patch107, FormatRange::Patch113,
                                         FormatRange::Patch114b, FormatRange::Reforged};
    ReplayFile file = {};
    file.format.range = ranges[data[0] % 5];
    file.format.observerTeam = data[0] & 0x80 ? 24 : 12;
    bool renumbered = (data[0] & 0x40) != 0;
    file.header.dataSize = static_cast<uint32_t>(size - 1);
    file.dataLength = file.header.dataSize;
    // Exactly dataSize bytes, so that any read past the end is seen.
    file.data = static_cast<unsigned char*>(malloc(size - 1 == 0 ? 1 : size - 1));
    FUZZ_CHECK(file.data != nullptr);
    memcpy(file.data, data + 1, size - 1);

    GameInfo info;
    int32_t dataStart = -1;
    if (ParseVersionedGameHeader(&info, &file, &dataStart)) {
        FUZZ_CHECK(dataStart >= 0);
        FUZZ_CHECK(info.mapPath != nullptr && info.mapName != nullptr && info.trailingText != nullptr);
        int32_t found = 0;
        for (int32_t i = 0; i < info.playerCount; ++i) {
            if (info.players[i] == nullptr)
                continue;
            ++found;
            FUZZ_CHECK(info.players[i]->id == static_cast<uint32_t>(i) + 1);
            FUZZ_CHECK(strlen(info.players[i]->name) < size);
        }
        FUZZ_CHECK(found == info.playersFound);
    }
    ReleaseGameInfo(&info);

    // The data blocks from wherever the header ended, or from the start.
    int32_t start = dataStart >= 0 && static_cast<size_t>(dataStart) <= size - 1 ? dataStart : 0;
    ActionList list;
    CommandWalk walk;
    walk.sets[0] = ActionSetOf(file.format, renumbered);
    walk.sets[1] = ActionSetOf(file.format, !renumbered);
    walk.setCount = 2;
    list.Scan(file.data + start, static_cast<int32_t>(size - 1) - start, *ReadingOf(file.format.range).blocks,
              walk.sets[0], &walk);
    FUZZ_CHECK(walk.failures[0] <= walk.blocks && walk.failures[1] <= walk.blocks);
    for (int32_t i = 0; i < list.count; ++i) {
        const ActionEntry& entry = list.entries[i];
        FUZZ_CHECK(entry.offset >= 0 && static_cast<int64_t>(entry.offset) + entry.length <= list.streamLength);
        EntryText text;
        FUZZ_CHECK(strlen(ActionName(&entry, &text)) < 512);
        FUZZ_CHECK(strlen(FormatParameters(&entry, &text)) < 512);
    }
    free(file.data);
    return 0;
}
