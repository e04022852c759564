// Each allocation of a whole load, failed in turn: the load either succeeds with
// what the failure allows or is refused, reports what the failure table says, and
// leaks nothing (LeakSanitizer checks at exit in the sanitizer build).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "FailingAllocator.h"
#include "Replay.h"
#include "ReplayWriter.h"

using namespace fixture;

namespace {

const int32_t kPlayerCount = 7;
const std::string kMapPath = "Maps\\Test\\(7)Seven Rivers Arena.w3x";  // 34 characters
const std::string kTrailing = "Hostess";
const uint16_t kBigBlockPayload = 9000;

// A replay that makes every kind of allocation once: a block too big for the fixed
// input buffer, other players, a computer player, and more than 1000 entries.
Bytes AllKindsReplay(uint32_t* dataSize, int32_t* entries, size_t* bigBlock)
{
    GameHeaderPlan header;
    header.hostName = "Host";
    header.mapPath = kMapPath;
    header.trailingText = kTrailing;
    header.playerCount = kPlayerCount;
    OtherPlayer other;
    other.id = 2;
    other.name = "Second";
    header.others = {other};
    header.slotWidth = 8;
    header.slots = {{1, 0, 0, 0, 1, 0}, {2, 0, 1, 1, 2, 0}, {0, 1, 1, 2, 4, 1}};
    int32_t dataStart = 0;
    Bytes data = GameHeaderBytes(header, &dataStart);

    DataWriter stream;
    for (int i = 0; i < 1200; ++i)
        stream.TimeSlot(100, {CommandBlock(1 + i % 2, Bytes{0x61 + 6, 0, 0})});
    stream.LeaveGame(2);
    stream.End();
    data.insert(data.end(), stream.Get().begin(), stream.Get().end());
    *entries = 1201;

    // The game header and the stream in ordinary blocks, then a stored block of
    // incompressible bytes past the end marker that needs the temporary buffer.
    ReplayFileWriter file;
    file.Version(4).DurationMs(600000).AddData(data);
    Bytes noise(kBigBlockPayload);
    uint32_t state = 12345;
    for (uint8_t& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    Block big;
    big.payload = Compress(noise);
    big.compressedSize = static_cast<uint16_t>(big.payload.size());
    *bigBlock = big.payload.size();
    big.decompressedSize = kBigBlockPayload;
    file.AddRawBlock(big);
    *dataSize = static_cast<uint32_t>(data.size() + noise.size());
    return file.Build();
}

struct Outcome {
    bool loaded;
    std::string errors;
    int32_t entries;
    int32_t playersFound;
    bool trailingText;
};

Outcome LoadFailing(const std::string& path, long failAt, std::vector<failing::Call>* calls = nullptr)
{
    Replay replay;
    testing::internal::CaptureStderr();
    failing::Arm(failAt);
    bool loaded = LoadReplay(&replay, path.c_str());
    std::vector<failing::Call> seen = failing::Disarm();
    Outcome outcome{loaded, testing::internal::GetCapturedStderr(), replay.actions.count, replay.playersFound,
                    replay.trailingText != nullptr};
    if (calls != nullptr)
        *calls = seen;
    return outcome;
}

}  // namespace

TEST(AllocationFailure, EveryAllocationOfALoadFailsCleanly)
{
    uint32_t dataSize = 0;
    int32_t entries = 0;
    size_t bigBlock = 0;
    std::string path = WriteTempFile(AllKindsReplay(&dataSize, &entries, &bigBlock), "alloc.w3g");
    ASSERT_GT(bigBlock, 8200u);

    // A first load fills the name tables, so that the counted loads allocate alike.
    std::vector<failing::Call> calls;
    Outcome clean = LoadFailing(path, 0, &calls);
    ASSERT_TRUE(clean.loaded) << clean.errors;
    ASSERT_EQ(clean.entries, entries);
    ASSERT_EQ(clean.playersFound, 3);
    ASSERT_TRUE(clean.trailingText);
    clean = LoadFailing(path, 0, &calls);
    ASSERT_FALSE(calls.empty());

    int nodesSeen = 0;
    std::set<std::string> kinds;
    for (size_t i = 0; i < calls.size(); ++i) {
        const failing::Call& call = calls[i];
        SCOPED_TRACE("allocation " + std::to_string(i + 1) + " of " + std::to_string(calls.size()) + ", size " +
                     std::to_string(call.size));
        Outcome failed = LoadFailing(path, static_cast<long>(i + 1));
        if (call.size == sizeof(ReplayFile) && call.kind != failing::Kind::New) {
            kinds.insert("record");
            EXPECT_FALSE(failed.loaded);
            EXPECT_EQ(failed.errors.rfind("malloc: ", 0), 0u) << failed.errors;
        } else if (call.size == dataSize) {
            kinds.insert("data");
            EXPECT_FALSE(failed.loaded);
            EXPECT_EQ(failed.errors.rfind("malloc: ", 0), 0u) << failed.errors;
        } else if (call.size == bigBlock) {
            kinds.insert("temporary");
            // The temporary block buffer, exactly the block's compressed size: the
            // reader keeps the blocks before it.
            EXPECT_TRUE(failed.loaded);
            EXPECT_EQ(failed.errors.rfind("malloc: ", 0), 0u) << failed.errors;
            EXPECT_EQ(failed.entries, entries);
        } else if (call.size == kPlayerCount * sizeof(PlayerRecord*)) {
            kinds.insert("table");
            EXPECT_FALSE(failed.loaded);
            EXPECT_EQ(failed.errors.rfind("malloc: players: ", 0), 0u) << failed.errors;
        } else if (call.size == kMapPath.size() + 1) {
            kinds.insert("map path");
            EXPECT_FALSE(failed.loaded);
            EXPECT_NE(failed.errors.find("GetMap: "), std::string::npos) << failed.errors;
        } else if (call.size == kTrailing.size() + 1) {
            kinds.insert("trailing text");
            EXPECT_TRUE(failed.loaded);
            EXPECT_FALSE(failed.trailingText);
        } else if (call.kind == failing::Kind::New &&
                   (call.size == sizeof(PlayerNode) || call.size == sizeof(PlayerRecord))) {
            kinds.insert("nodes and records");
            // Nodes and records in order: the host's (the header fails), the other
            // player's (the player loop ends on its kind byte, where the scan then
            // fails), the computer player's (the slot pass ends, the load goes on).
            int which = nodesSeen++ / 2;
            if (which == 0) {
                EXPECT_FALSE(failed.loaded);
                EXPECT_TRUE(failed.errors.rfind("new: ", 0) == 0 || failed.errors.rfind("new [GetPlayer]:: ", 0) == 0)
                    << failed.errors;
            } else if (which == 1) {
                EXPECT_FALSE(failed.loaded);
                EXPECT_TRUE(failed.errors.rfind("malloc: ", 0) == 0 || failed.errors.rfind("new [GetPlayer]:: ", 0) == 0)
                    << failed.errors;
            } else {
                EXPECT_TRUE(failed.loaded);
                EXPECT_EQ(failed.playersFound, clean.playersFound - 1);
                EXPECT_EQ(failed.errors.rfind("malloc: ", 0), 0u) << failed.errors;
            }
        } else if (call.size % (1000 * sizeof(ActionEntry)) == 0) {
            kinds.insert("entries");
            // The entry array: that one entry is dropped, the scan goes on.
            EXPECT_TRUE(failed.loaded);
            EXPECT_EQ(failed.entries, entries - 1);
        } else {
            ADD_FAILURE() << "an allocation this test does not know";
        }
    }
    EXPECT_EQ(kinds.size(), 8u) << "every kind of allocation is failed once";
    EXPECT_EQ(nodesSeen, 6);
}
