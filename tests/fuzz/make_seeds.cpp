// Writes the seed corpora of the fuzz targets: small replays laid out by the
// fixture writer, one folder per target.
#include <filesystem>
#include <string>
#include <vector>

#include "ReplayWriter.h"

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
    data.Chat02(Bytes{1, 2, 3}).Block(0x1A, Bytes(4, 0)).Checksum22(Bytes{9, 9, 9, 9});
    data.TimeSlot(40, {CommandBlock(1, Action({0x19}))});
    data.LeaveGame(2);
    data.End();
    return data.Get();
}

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
    header.slots = {{1, 0, 0, 0, 2, 0}, {2, 0, 1, 1, 4, 0}, {0, 1, 1, 2, 8, 2}, {0, 0, 12, 13, 0x20, 0}};
    return header;
}

void Write(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes)
{
    std::filesystem::create_directories(folder);
    WriteFileBytes((folder / name).string(), bytes);
}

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
    Bytes cut = replays[0].second;
    cut.resize(cut.size() / 2);
    replays.push_back({"cut.w3g", cut});
    Bytes header = GameHeaderBytes(Header(8));
    Bytes big = Prefixed(header, DataWriter().TimeSlot(1, {CommandBlock(1, Bytes(9000, 0x20))}).End().Get());
    replays.push_back({"two-blocks.w3g", ReplayFileWriter().Version(4).AddData(big).Build()});

    for (const auto& [name, bytes] : replays) {
        Write(root / "fuzz_load", name, bytes);
        Write(root / "fuzz_cells", name, Prefixed({0x7F, 0x03, 0x00, 0x02}, bytes));
        Write(root / "fuzz_cells", "small-" + name, Prefixed({0x05, 0x01, 0x00, 0x00}, bytes));
    }

    Write(root / "fuzz_header", "v4", Prefixed({4, 60}, Prefixed(header, ActionData())));
    Write(root / "fuzz_header", "v2", Prefixed({2, 60}, GameHeaderBytes(Header(7))));

    Write(root / "fuzz_scan", "actions", ActionData());
    Write(root / "fuzz_scan", "leave", DataWriter().LeaveGame(1).LeaveGame(2).Get());

    Write(root / "fuzz_decode", "map", EncodeString(std::string("Maps\\(4)Lost Temple.w3m\0Grubby\0", 31)));
    Write(root / "fuzz_decode", "masks", EncodeString(std::string("abc\0def\0", 8), {0x00, 0xFF}));
    Write(root / "fuzz_decode", "long", EncodeString(std::string(250, 'q')));
    return 0;
}
