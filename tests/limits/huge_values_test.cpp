// Huge and odd values from the file: each gives its defined result in bounded time
// and memory, on 64-bit and on 32-bit (Windows) builds alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Replay.h"
#include "ReplayWriter.h"

using namespace fixture;

namespace {

// Feeds LoadReplay files with extreme sizes and counts and checks what comes back. A test joins a
// game header from HeaderWith to a data stream such as TwoSlots, has ReplayFileWriter wrap both in
// a file and passes it to Load, which condenses the outcome into a Loaded. The last test calls
// LoadReplay itself, because it needs the players and the capacity, which Loaded does not carry.
struct Loaded {
    bool ok;
    std::string errors;
    int32_t entries;
    int32_t playersFound;
};

// Stderr is captured just around the load, so errors holds what the load printed and nothing of
// the writer's. The figures are copied out because replay dies with this function.
Loaded Load(const Bytes& file)
{
    std::string path = WriteTempFile(file, "huge.w3g");
    Replay replay;
    testing::internal::CaptureStderr();
    bool ok = LoadReplay(&replay, path.c_str());
    return Loaded{ok, testing::internal::GetCapturedStderr(), replay.actions.count, replay.playersFound};
}

// The header claims playerCount players, but one slot is given and no further player is added, so
// the count can be a value that the records do not back.
Bytes HeaderWith(int32_t playerCount, const Bytes& stream)
{
    GameHeaderPlan header;
    header.playerCount = playerCount;
    header.slots = {{1, 0, 0, 0, 1, 0}};
    Bytes data = GameHeaderBytes(header);
    data.insert(data.end(), stream.begin(), stream.end());
    return data;
}

Bytes TwoSlots()
{
    return DataWriter().TimeSlot(100, {CommandBlock(1, {0x67, 0, 0})}).TimeSlot(100, {CommandBlock(1, {0x12, 0x40, 0x0F})}).Get();
}

}  // namespace

TEST(HugeValues, DataSizeZeroGivesNoDataAndTheHeaderFails)
{
    Loaded loaded = Load(ReplayFileWriter().Version(4).DataSize(0).AddData(HeaderWith(2, TwoSlots())).Build());
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.entries, 0);
}

TEST(HugeValues, DataSizeOfFourGigabytes)
{
    Loaded loaded = Load(ReplayFileWriter().Version(4).DataSize(0xFFFFFFFFu).AddData(HeaderWith(2, TwoSlots())).Build());
    // On 64 bits both outcomes are accepted, since it depends on the machine whether such a buffer
    // can be had; with a 32-bit size_t the load has to fail.
    if (sizeof(size_t) == 4 || !loaded.ok) {
        // Where the buffer cannot be had, the reader says so and the load is refused.
        EXPECT_FALSE(loaded.ok);
        // rfind from position 0 can match at the start alone, so this is a starts-with test.
        EXPECT_EQ(loaded.errors.rfind("malloc: ", 0), 0u) << loaded.errors;
    } else {
        // The length behind the header is negative as a signed 32-bit number:
        // there is no data to scan, and the load succeeds without entries.
        EXPECT_TRUE(loaded.ok) << loaded.errors;
        EXPECT_EQ(loaded.entries, 0);
    }
}

TEST(HugeValues, BlockCountFarBeyondTheBlocksStopsAtTheEndOfTheFile)
{
    Loaded loaded = Load(ReplayFileWriter().Version(4).BlockCount(INT32_MAX).AddData(HeaderWith(2, TwoSlots()), 64).Build());
    EXPECT_TRUE(loaded.ok) << loaded.errors;
    EXPECT_EQ(loaded.entries, 2);
}

TEST(HugeValues, PlayerCountsThatNoTableCanHold)
{
    struct Case {
        const char* name;
        int32_t playerCount;
    } cases[] = {
        {"largest", INT32_MAX},
        {"beyond any game", 1 << 20},
        {"negative", -1},
        {"most negative", INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = Load(ReplayFileWriter().Version(4).AddData(HeaderWith(c.playerCount, TwoSlots())).Build());
        EXPECT_FALSE(loaded.ok);
        // A negative count has to be refused too, but no particular message is asked of it.
        if (c.playerCount > 0) {
            EXPECT_NE(loaded.errors.find("malloc: players: "), std::string::npos) << loaded.errors;
        }
    }
}

TEST(HugeValues, TimeSlotsShorterThanTheirHeadStillWalkOneCommandBlock)
{
    for (uint16_t n : {0, 1}) {
        SCOPED_TRACE(n);
        Bytes stream = DataWriter().TimeSlot(100, {CommandBlock(1, {0x67, 0, 0})}, n).End().Get();
        Loaded loaded = Load(ReplayFileWriter().Version(4).AddData(HeaderWith(2, stream)).Build());
        EXPECT_TRUE(loaded.ok) << loaded.errors;
        EXPECT_EQ(loaded.entries, 1);
    }
}

TEST(HugeValues, ThousandsOfPlayerRecords)
{
    GameHeaderPlan header;
    header.playerCount = 6000;
    for (int i = 0; i < 5999; ++i) {
        OtherPlayer other;
        // The ids run from 2 to 255 and start again: i = 253 gives 255, i = 254 gives 2. With the
        // host's id 1 that makes 255 different ids for 6000 records.
        other.id = static_cast<uint8_t>(2 + i % 254);
        other.name = "p" + std::to_string(i);
        header.others.push_back(other);
    }
    header.slots = {{1, 0, 0, 0, 1, 0}};
    Bytes data = GameHeaderBytes(header);
    Bytes stream = TwoSlots();
    data.insert(data.end(), stream.begin(), stream.end());
    Loaded loaded = Load(ReplayFileWriter().Version(4).AddData(data).Build());
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.entries, 2);
    EXPECT_EQ(loaded.playersFound, 255);  // ids are bytes: 1 to 255, each once
}

TEST(HugeValues, MoreThanAMillionEntries)
{
    const int32_t kEntries = 1000000 + 1234;
    DataWriter stream;
    std::vector<Bytes> slot(100, CommandBlock(1, {0x67, 0, 0}));
    // 1001234 / 100 gives 10012 full slots, or 1001200 entries; the next loop adds the other 34
    // one by one.
    for (int32_t i = 0; i < kEntries / 100; ++i)
        stream.TimeSlot(10, slot);
    for (int32_t i = 0; i < kEntries % 100; ++i)
        stream.TimeSlot(10, {slot[0]});
    std::string path = WriteTempFile(ReplayFileWriter().Version(4).DurationMs(3600000).AddData(HeaderWith(2, stream.Get())).Build(),
                                     "million.w3g");
    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, path.c_str()));
    EXPECT_EQ(replay.actions.count, kEntries);
    EXPECT_EQ(replay.actions.capacity, 1002000);  // grown by 1000 at a time
    ASSERT_NE(FindPlayer(&replay, 1), nullptr);
    EXPECT_EQ(FindPlayer(&replay, 1)->actionCount, static_cast<uint32_t>(kEntries));
    // 1001234 * 60 is 60074040, which still fits 32 bits; over 3600 seconds it gives 16687.
    EXPECT_EQ(FindPlayer(&replay, 1)->apm, static_cast<uint32_t>(kEntries) * 60u / 3600u);
}
