// Each allocation of a load in the layout of a later version, failed in turn: the
// load is refused with a report, or succeeds with what the failure allows; nothing
// leaks (LeakSanitizer, in the sanitizer build).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FailingAllocator.h"
#include "Replay.h"
#include "TextRules.h"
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
