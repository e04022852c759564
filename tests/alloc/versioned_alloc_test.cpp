// Each allocation of a load in the layout of a later version, failed in turn: the
// load is refused with a report, or succeeds with what the failure allows; nothing
// leaks (LeakSanitizer, in the sanitizer build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <unistd.h>

#include "FailingAllocator.h"
#include "Replay.h"
#include "TextRules.h"
#include "base/LittleEndian.h"
#include "container/Checksums.h"
#include "VersionWriter.h"

using namespace fixture;

namespace {

// A Reforged game with a shortened name that a profile gives in full, a computer,
// more than 1000 entries, and a compressed block larger than the reader's own
// input buffer.
Bytes ReforgedReplay()
{
    VersionedReplayPlan plan = PlanForRange('F');
    plan.header.hostName = "Grubby";
    plan.header.playerCount = 3;
    plan.header.players = {ListedPlayer{2, "Moo", Bytes(2, 0), {}}};
    plan.header.metadata = {MetadataRecord{0x39, 3, ProfileListPayload({PlayerProfile{2, "Moon#2", "", {}}}), {}}};
    SlotRecord host, guest, computer;
    host.playerId = 1;
    guest.playerId = 2;
    computer.computer = 1;
    plan.header.slots = {host, guest, computer};
    VersionedDataWriter data;
    data.StartBlocks();
    for (int i = 0; i < 1200; ++i)
        data.TimeSlot(0x1F, 100, {CommandBlock(1 + i % 2, {0x18, 0x01, 0x00})});
    // A chat message no compression shrinks: its block is larger than 8200 bytes.
    std::string noise(12000, ' ');
    uint32_t state = 7;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(1 + (state >> 16) % 255);
    }
    data.Chat(1, 0x10, 0, noise).Raw({0x00});
    plan.data = data.Get();
    return VersionedReplayBytes(plan);
}

struct Outcome {
    bool loaded;
    std::string errors;
    int32_t entries;
    std::string names;
};

Outcome LoadFailing(const std::string& path, long failAt, size_t* calls = nullptr)
{
    Replay replay;
    testing::internal::CaptureStderr();
    failing::Arm(failAt);
    bool loaded = LoadReplay(&replay, path.c_str());
    std::vector<failing::Call> seen = failing::Disarm();
    Outcome outcome{loaded, testing::internal::GetCapturedStderr(), replay.actions.count, ""};
    for (int32_t i = 0; loaded && i < replay.playerCount; ++i)
        if (replay.players[i] != nullptr)
            outcome.names += std::string(replay.players[i]->name) + ";";
    if (calls != nullptr)
        *calls = seen.size();
    return outcome;
}

}  // namespace

TEST(AllocationFailure, EveryAllocationOfAVersionedLoadFailsCleanly)
{
    std::string path = WriteTempFile(ReforgedReplay(), "alloc-reforged.w3g");
    size_t calls = 0;
    Outcome clean = LoadFailing(path, 0, &calls);
    ASSERT_TRUE(clean.loaded) << clean.errors;
    ASSERT_EQ(clean.entries, 1200);
    ASSERT_EQ(clean.names, "Grubby;Moon#2;Computer(Normal);");
    clean = LoadFailing(path, 0, &calls);
    ASSERT_GT(calls, 10u);

    int refused = 0, shorter = 0;
    for (size_t i = 0; i < calls; ++i) {
        SCOPED_TRACE("allocation " + std::to_string(i + 1) + " of " + std::to_string(calls));
        Outcome failed = LoadFailing(path, static_cast<long>(i + 1));
        if (!failed.loaded) {
            ++refused;
            EXPECT_NE(failed.errors.find(": "), std::string::npos) << "a refusal says why";
            continue;
        }
        // What loads is what the file holds, less what the failure cost: one entry,
        // a computer player, or a full name.
        EXPECT_GE(failed.entries, clean.entries - 1);
        if (failed.entries < clean.entries || failed.names != clean.names)
            ++shorter;
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(shorter, 0);
}

namespace {

size_t LargestAllocation(const std::string& path, bool lenient, bool* loaded)
{
    Replay replay;
    replay.rules.lenient = lenient;
    testing::internal::CaptureStderr();
    failing::Arm(0);
    *loaded = LoadReplay(&replay, path.c_str());
    std::vector<failing::Call> seen = failing::Disarm();
    testing::internal::GetCapturedStderr();
    size_t largest = 0;
    for (const failing::Call& call : seen)
        largest = call.size > largest ? call.size : largest;
    return largest;
}

}  // namespace

// No buffer is sized by a header field beyond what the bytes present can give: a
// declared data size of 0xFFFFFFFF, and a file of 5 GiB whose replay fills its
// first bytes and whose header states that size.
TEST(AllocationBound, HeaderFieldsDoNotSizeBuffers)
{
    Bytes bytes = ReforgedReplay();
    const size_t blocks = ReadU32(bytes.data() + 0x2C);
    // The file's bytes and per block at most 8192 bytes of data, or what the
    // intact file's load asks for at most (its entries).
    std::string intactPath = WriteTempFile(bytes, "alloc-intact.w3g");
    bool intactLoaded = false;
    size_t intact = LargestAllocation(intactPath, false, &intactLoaded);
    ASSERT_TRUE(intactLoaded);
    const size_t bound = std::max(bytes.size() + blocks * 8192, intact);

    Bytes huge = bytes;
    huge[0x28] = huge[0x29] = huge[0x2A] = huge[0x2B] = 0xFF;
    WriteContainerHeaderCrc(huge.data(), 68);
    std::string hugePath = WriteTempFile(huge, "alloc-huge-size.w3g");
    for (bool lenient : {false, true}) {
        SCOPED_TRACE(lenient ? "lenient" : "strict");
        bool loaded = false;
        EXPECT_LE(LargestAllocation(hugePath, lenient, &loaded), bound);
        EXPECT_EQ(loaded, lenient);  // the blocks hold less than the header declares
    }

    std::string sparsePath = WriteTempFile(bytes, "alloc-sparse.w3g");
    ASSERT_EQ(truncate(sparsePath.c_str(), 5LL << 30), 0);
    bool loaded = false;
    size_t largest = LargestAllocation(sparsePath, false, &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_LE(largest, bound);
    unlink(sparsePath.c_str());
}
