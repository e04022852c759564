// Writes the seed corpora of the fuzz targets: small replays laid out by the
// fixture writer, one folder per target.
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ReplayWriter.h"
#include "VersionWriter.h"

using namespace fixture;

namespace {

Bytes Action(std::initializer_list<uint8_t> bytes)
{
    return Bytes(bytes);
}

// One time slot of every action the names and formatters know, and some they do not.
Bytes ActionData()
{
    DataWriter data;
    // The four bytes 0x68 0x66 0x6F 0x6F are the ASCII letters "hfoo", while the second block's
    // action carries 0x19 and zeros in the same area, so both a printable and a plain numeric
    // value are among the seeds.
    data.TimeSlot(250, {CommandBlock(1, Action({0x10, 0x40, 0x00, 0x68, 0x66, 0x6F, 0x6F, 0, 0, 0, 0, 0, 0, 0})),
                        CommandBlock(2, Action({0x10, 0x42, 0x19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
                        CommandBlock(1, Action({0x11, 0x40, 'a', 'b', 'c', 'h', 1, 0, 2, 0, 3, 0, 4, 0, 0}))});
    data.TimeSlot(100, {CommandBlock(2, Action({0x12, 0x40, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
                        CommandBlock(1, Action({0x16, 0x01, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00})),
                        CommandBlock(1, Action({0x17, 0x02, 0x02, 0x00, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0})),
                        CommandBlock(2, Action({0x18, 0x02, 0x00})),
                        CommandBlock(1, Action({0x19, 0x41, 0x41, 0x41, 0x41})),
                        CommandBlock(1, Action({0x61})), CommandBlock(1, Action({0x65})), CommandBlock(1, Action({0x66})),
                        CommandBlock(2, Action({0x67, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F}))});
    // The writer's calls chain, and the order of the calls is the order of the blocks in the
    // stream, so these three stand between two time slots and a scan has to get past them.
    data.Chat02(Bytes{1, 2, 3}).Block(0x1A, Bytes(4, 0)).Checksum22(Bytes{9, 9, 9, 9});
    // Here 0x19 is the whole action, whereas the slot above puts four bytes behind it. A reader
    // that wants parameters meets the end of the command block at once.
    data.TimeSlot(40, {CommandBlock(1, Action({0x19}))});
    data.LeaveGame(2);
    data.End();
    return data.Get();
}

// One game in both slot widths: main asks for 8-byte slots for version 4 and 7-byte slots for
// version 2. Width and version have to be changed together, since the parser takes the width from
// the version.
GameHeaderPlan Header(int slotWidth)
{
    GameHeaderPlan header;
    header.hostName = "Grubby";
    header.hostExtra = ExtraWithRace(2);
    header.playerCount = 4;
    header.gameType = 9;
    OtherPlayer other;
    other.id = 2;
    other.name = "Moon";
    other.extra = ExtraWithRace(4);
    header.others = {other};
    header.slotWidth = slotWidth;
    // The first two slots belong to ids 1 and 2, and their fifth values, 2 and 4, agree with the
    // races put into the extra bytes above. The last two begin with id 0, which no player record
    // has.
    header.slots = {{1, 0, 0, 0, 2, 0}, {2, 0, 1, 1, 4, 0}, {0, 1, 1, 2, 8, 2}, {0, 0, 12, 13, 0x20, 0}};
    return header;
}

// A zlib stream ended by a sync flush and no final block, as the game writes them.
Bytes SyncFlushed(const Bytes& plain)
{
    // Zeroed allocator fields make zlib use its own malloc and free.
    z_stream z = {};
    deflateInit(&z, 6);
    // compressBound is meant for a stream finished in one go. A sync flush adds an empty stored
    // block instead, and the 16 spare bytes leave room for it.
    Bytes out(compressBound(static_cast<uLong>(plain.size())) + 16);
    z.next_in = const_cast<Bytef*>(plain.data());
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // One call is enough because all input and ample output space are given up front. The flush
    // ends on a byte boundary with the bytes 00 00 FF FF; no final block and no Adler-32 checksum
    // follow.
    deflate(&z, Z_SYNC_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void Write(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes)
{
    std::filesystem::create_directories(folder);
    WriteFileBytes((folder / name).string(), bytes);
}

// A game of a range's layout: two players, a computer, metadata names from
// Reforged on, and data blocks of that version.
VersionedReplayPlan VersionedGame(char range)
{
    // The letter steers the layout below: 'A' is the early form, and 'F' and 'G' add a metadata
    // record, so the comparison range >= 'F' relies on the letters' order.
    VersionedReplayPlan plan = PlanForRange(range);
    plan.header.hostName = "Grubby";
    plan.header.playerCount = 3;
    plan.header.players = {ListedPlayer{2, "Moo", Bytes(1, 0), {}}};
    SlotRecord host, guest, computer;
    host.playerId = 1;
    guest.playerId = 2;
    guest.team = 1;
    computer.computer = 1;
    computer.race = 0x48;
    plan.header.slots = {host, guest, computer};
    if (range >= 'F')
        plan.header.metadata = {MetadataRecord{static_cast<uint8_t>(range == 'G' ? 0x38 : 0x39), 3, ProfileListPayload({PlayerProfile{2, "Moon#2", "", {}}}), {}}};
    bool early = range == 'A';
    // The number of flag bytes behind the action id 0x10. The early train is 2 + 4 = 6 bytes; the
    // later one is 3 + 4 + 8 = 15 bytes, with eight 0xFF at its end.
    uint8_t flags = early ? 1 : 2;
    Bytes train = {0x10, 0x40};
    train.resize(flags + 1, 0);
    Bytes order = {'h', 'p', 'e', 'o'};
    train.insert(train.end(), order.begin(), order.end());
    train.resize(train.size() + (early ? 0 : 8), 0xFF);
    VersionedDataWriter data;
    data.StartBlocks();
    if (!early)
        data.Chat(1, 0x20, 0, "gl hf");
    // The block id has to suit the range as well: 0x1E for the early layout and 0x1F for the
    // others, just as the checksum below changes from 0x20 to 0x22.
    data.TimeSlot(early ? 0x1E : 0x1F, 250,
                  {CommandBlock(1, train), CommandBlock(2, {0x18, 0x01, 0x00}),
                   CommandBlock(2, {0x51, 0x01, 100, 0, 0, 0, 50, 0, 0, 0}),
                   CommandBlock(1, {0x60, 0, 0, 0, 0, 0, 0, 0, 0, 'h', 'i', 0})});
    data.Checksum(early ? 0x20 : 0x22).LeaveGame(2).Raw({0x00});
    plan.data = data.Get();
    return plan;
}

// Calls can be nested, and the outermost prefix comes first in the result.
Bytes Prefixed(const Bytes& prefix, const Bytes& bytes)
{
    Bytes out = prefix;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    fs::path root = argc > 1 ? argv[1] : "fuzz-seeds";

    ReplayPlan v4;
    v4.header = Header(8);
    v4.data = ActionData();
    v4.version = 4;
    v4.durationMs = 123456;
    ReplayPlan v2 = v4;
    v2.header = Header(7);
    v2.version = 2;

    std::vector<std::pair<std::string, Bytes>> replays = {
        {"v4.w3g", ReplayBytes(v4)},
        {"v2.w3g", ReplayBytes(v2)},
    };
    // A copy and not a reference, because push_back may move the vector's elements. Half of the
    // version 4 file gives the loader a replay that breaks off.
    Bytes cut = replays[0].second;
    cut.resize(cut.size() / 2);
    replays.push_back({"cut.w3g", cut});
    Bytes header = GameHeaderBytes(Header(8));
    // 9000 bytes of action data are more than the 8192 of one block, so this game needs a second
    // one.
    Bytes big = Prefixed(header, DataWriter().TimeSlot(1, {CommandBlock(1, Bytes(9000, 0x20))}).End().Get());
    replays.push_back({"two-blocks.w3g", ReplayFileWriter().Version(4).AddData(big).Build()});

    for (const auto& [name, bytes] : replays) {
        Write(root / "fuzz_load", name, bytes);
        Write(root / "fuzz_cells", name, Prefixed({0x7F, 0x03, 0x00, 0x02}, bytes));
        Write(root / "fuzz_cells", "small-" + name, Prefixed({0x05, 0x01, 0x00, 0x00}, bytes));
    }

    // Blocks as the game writes them (flushed, not ended) and as zlib ends them,
    // each behind its stated size; and one stated longer than it holds.
    {
        Bytes plain = VersionedHeaderBytes(VersionedGame('F').header);
        plain.resize(8192, 0x2A);
        // The size goes low byte first, as fuzz_inflaters reads it: 8192 becomes 00 20.
        auto stated = [](uint16_t size, const Bytes& stream) { return Prefixed({static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)}, stream); };
        Bytes flushed = SyncFlushed(plain);
        Write(root / "fuzz_inflaters", "flushed", stated(8192, flushed));
        // States less than the 8192 bytes the stream holds, so the output is full before the
        // stream is used up.
        Write(root / "fuzz_inflaters", "flushed-part", stated(3000, flushed));
        Write(root / "fuzz_inflaters", "ended", stated(8192, Compress(plain)));
        Write(root / "fuzz_inflaters", "ended-longer", stated(8200, Compress(plain)));
        Write(root / "fuzz_inflaters", "stored", stated(8192, CompressStored(plain)));
    }

    const char ranges[] = "ACDEFG";
    for (const char* range = ranges; *range != '\0'; ++range) {
        VersionedReplayPlan plan = VersionedGame(*range);
        std::string name = std::string("range-") + *range;
        Bytes file = VersionedReplayBytes(plan);
        Write(root / "fuzz_load", name + ".w3g", file);
        Write(root / "fuzz_cells", name + ".w3g", Prefixed({0x7F, 0x00, 0x00, 0x01}, file));
        Bytes stream = VersionedHeaderBytes(plan.header);
        stream.insert(stream.end(), plan.data.begin(), plan.data.end());
        // For 'A' to 'F' the selector is the letter's index, 0 to 4, in the order of the ranges
        // table in fuzz_versioned: 'D' gives 2, which is Patch113. The letters and that table must
        // stay in step.
        uint8_t selector = static_cast<uint8_t>(std::string("ACDEF").find(*range == 'G' ? 'F' : *range));
        if (*range == 'G')
            selector |= 0x40;
        Write(root / "fuzz_versioned", name, Prefixed({selector}, stream));
    }
    Write(root / "fuzz_load", "grbn.w3g", Prefixed(GrbnPrefix(64, 60000), VersionedReplayBytes(VersionedGame('E'))));

    Write(root / "fuzz_header", "v4", Prefixed({4, 60}, Prefixed(header, ActionData())));
    Write(root / "fuzz_header", "v2", Prefixed({2, 60}, GameHeaderBytes(Header(7))));

    Write(root / "fuzz_scan", "actions", ActionData());
    Write(root / "fuzz_scan", "leave", DataWriter().LeaveGame(1).LeaveGame(2).Get());

    // The explicit length 31 keeps the embedded NULs: 23 characters of path, a NUL, 6 of name and
    // a NUL. Without it the string would end at the first NUL.
    Write(root / "fuzz_decode", "map", EncodeString(std::string("Maps\\(4)Lost Temple.w3m\0Grubby\0", 31)));
    Write(root / "fuzz_decode", "masks", EncodeString(std::string("abc\0def\0", 8), {0x00, 0xFF}));
    // 250 characters without a NUL run past the decoder's limit of 199.
    Write(root / "fuzz_decode", "long", EncodeString(std::string(250, 'q')));
    return 0;
}
