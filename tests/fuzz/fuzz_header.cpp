// The game header parse over data of exactly the given size.
#include <cstdlib>
#include <cstring>

#include "FuzzCheck.h"
#include "header/GameHeader.h"
#include "header/ClassicGameHeader.h"
#include "container/ReplayFile.h"

// The first byte sets the version and the second the duration in seconds; the rest is the inflated
// data that the parser reads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    ReplayFile file = {};
    file.header.version = data[0];
    file.header.durationMs = 1000u * data[1];
    file.header.dataSize = static_cast<uint32_t>(size - 2);
    file.dataLength = file.header.dataSize;
    // Exactly dataSize bytes, so that any read past the end is seen.
    file.data = static_cast<unsigned char*>(malloc(size - 2 == 0 ? 1 : size - 2));
    FUZZ_CHECK(file.data != nullptr);
    memcpy(file.data, data + 2, size - 2);

    GameInfo info;
    int32_t dataStart = -1;
    if (ParseGameHeader(&info, &file, &dataStart)) {
        FUZZ_CHECK(dataStart >= 0);
        FUZZ_CHECK(info.mapPath != nullptr && info.mapName != nullptr);
        // playerCount bounds the slots of players, some of which may be null; playersFound must
        // equal the filled ones, counted below.
        FUZZ_CHECK(info.playerCount >= 0 && info.playersFound <= info.playerCount);
        int32_t found = 0;
        for (int32_t i = 0; i < info.playerCount; ++i) {
            if (info.players[i] == nullptr)
                continue;
            ++found;
            // A player's slot follows from the id: id 1 sits in slot 0.
            FUZZ_CHECK(info.players[i]->id == static_cast<uint32_t>(i) + 1);
            FUZZ_CHECK(info.players[i]->colour <= 13);
            FUZZ_CHECK(strlen(info.players[i]->name) < size);
        }
        FUZZ_CHECK(found == info.playersFound);
        // The result is dropped; the call only has to survive any parsed game type.
        GameTypeName(&info);
    }
    // Runs after a failed parse as well, so it must cope with a partly filled info.
    ReleaseGameInfo(&info);
    // After the release a lookup must find nothing, not a freed player.
    FUZZ_CHECK(FindPlayer(&info, 1) == nullptr);
    free(file.data);
    return 0;
}
