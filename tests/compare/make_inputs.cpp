// Writes the inputs on which scripts/compare-cli runs two vesmark-cli builds:
//
//   make_compare_inputs variants FILE FOLDER
//       FILE cut at every length and with single-byte changes at every position
//       (XOR 0xFF, XOR 0x80, XOR 0x01, set to 0x00); a file of more than
//       kWholeLimit bytes gets every position of its first and last kEdge bytes
//       and about kMiddle evenly spaced ones between them.
//   make_compare_inputs random FOLDER COUNT SEED
//       COUNT replays of the classic reading from a seeded generator, half as a
//       game records them and half with oddities; each whole, cut, or damaged in
//       its data (under intact zlib blocks), in the file or in the container. The
//       same seed writes the same files on every machine.
//
// Both print the number of files written.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ReplayWriter.h"

using namespace fixture;

namespace {

// long.w3g (3350 bytes, 20000 entries) is the largest cost of a comparison: each of
// its cuts still shows thousands of entries.
const size_t kWholeLimit = 2048;
// Twice this must stay below kWholeLimit, or the subtraction in Positions could wrap: the smallest
// file that is sampled has 2049 bytes, of which 1025 lie between the two edges.
const size_t kEdge = 512;
// An upper bound rather than an exact count, since the stride between the sampled positions is
// rounded up.
const size_t kMiddle = 512;

// splitmix64: its sequence is fixed, unlike the standard distributions'.
class Rng {
public:
    // Any seed will do, zero included, because Next adds an odd constant to the state before it
    // mixes it.
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A zero n gives 0 without drawing, so the generator does not advance in that case.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }
    // Both ends are included, so low must not exceed high. Between(1, 3) is 1 + Below(3), that is
    // 1, 2 or 3.
    uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }
    // Draws one number whatever p is; 0 is never true and 100 is true each time.
    bool Percent(uint32_t p) { return Below(100) < p; }
    // Oddities that a recorded game does not hold, only in the files meant to have them.
    bool Odd(uint32_t p) { return odd && Percent(p); }
    // RandomReplay sets this once per replay, before anything else is drawn. While it is false,
    // Odd returns without drawing, so adding an Odd call leaves the sequence of the regular
    // replays as it was, whereas adding a Percent call shifts everything drawn after it.
    bool odd = false;
    uint8_t Byte() { return static_cast<uint8_t>(Next()); }
    // The list must not be empty: Below(0) gives 0 and items[0] would be read. A value listed
    // several times is picked that much more often, which is how the lists below set their
    // weights.
    template <typename T>
    const T& Pick(const std::vector<T>& items) { return items[Below(static_cast<uint32_t>(items.size()))]; }

private:
    uint64_t state_;
};

// Returns ascending offsets below size, each one once. An empty file has none.
std::vector<size_t> Positions(size_t size)
{
    std::vector<size_t> positions;
    if (size <= kWholeLimit) {
        for (size_t p = 0; p < size; ++p)
            positions.push_back(p);
        return positions;
    }
    // The division rounds down and the 1 added makes up for it, so the middle gets at most kMiddle
    // positions and the stride is at least 1. For 3350 bytes: (3350 - 1024) / 512 + 1 = 5, which
    // gives 466 positions in the middle and 1490 in all.
    size_t stride = (size - 2 * kEdge) / kMiddle + 1;
    for (size_t p = 0; p < kEdge; ++p)
        positions.push_back(p);
    // Stops short of size - kEdge, where the next loop begins, so no position is listed twice and
    // no file is written twice under the same name.
    for (size_t p = kEdge; p < size - kEdge; p += stride)
        positions.push_back(p);
    for (size_t p = size - kEdge; p < size; ++p)
        positions.push_back(p);
    return positions;
}

// The format has to consume exactly one size_t, as %zu does. A result of more than 63 characters
// would be cut to fit.
std::string Numbered(const char* format, size_t value)
{
    char name[64];
    snprintf(name, sizeof name, format, value);
    return name;
}

Bytes ReadWhole(const std::string& path)
{
    // An empty result alone does not tell an empty file from a missing one, hence the second look
    // at the path. An empty regular file passes and then yields no variants, because it has no
    // positions.
    Bytes bytes = fixture::ReadFileBytes(path);
    if (bytes.empty() && !std::filesystem::is_regular_file(path))
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

// Writes at most five files per position: one cut and four changes. The count returned is that of
// the files written, without the changes that were skipped.
size_t WriteVariants(const std::string& path, const std::filesystem::path& folder)
{
    Bytes original = ReadWhole(path);
    std::filesystem::create_directories(folder);
    size_t written = 0;
    std::vector<size_t> positions = Positions(original.size());
    for (size_t p : positions) {
        // The cut at p keeps the first p bytes, so position 0 gives an empty file and the whole
        // length is not among the cuts. Six digits with leading zeros keep the names in the order
        // of the positions.
        WriteFileBytes((folder / Numbered("cut-%06zu", p)).string(), Bytes(original.begin(), original.begin() + static_cast<long>(p)));
        ++written;
    }
    struct Change {
        const char* name;
        uint8_t xorWith;
        // When true, xorWith replaces the byte instead of being combined with it.
        bool set;
    };
    const Change changes[] = {{"xff", 0xFF, false}, {"x80", 0x80, false}, {"x01", 0x01, false}, {"z00", 0x00, true}};
    for (size_t p : positions) {
        for (const Change& change : changes) {
            Bytes bytes = original;
            bytes[p] = change.set ? change.xorWith : static_cast<uint8_t>(bytes[p] ^ change.xorWith);
            // Happens when a byte that is already zero is set to zero; the result would be a plain
            // copy of the original. Two changes may still agree with each other: a byte of 0x80
            // becomes 0x00 under both x80 and z00, and both files are written.
            if (bytes[p] == original[p])
                continue;
            WriteFileBytes((folder / (Numbered("at-%06zu-", p) + change.name)).string(), bytes);
            ++written;
        }
    }
    return written;
}

// ---- generated replays -------------------------------------------------------

Bytes RandomBytes(Rng& rng, size_t count)
{
    Bytes bytes(count);
    for (uint8_t& b : bytes)
        b = rng.Byte();
    return bytes;
}

void Append(Bytes& to, const Bytes& bytes)
{
    size_t at = to.size();
    to.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), to.begin() + static_cast<ptrdiff_t>(at));
}

// Low byte first, the upper 16 bits dropped: 0x1234 is stored as 34 12.
void AppendU16(Bytes& to, uint32_t value)
{
    to.push_back(static_cast<uint8_t>(value));
    to.push_back(static_cast<uint8_t>(value >> 8));
}

// Low byte first: 0x3F800000 is stored as 00 00 80 3F.
void AppendU32(Bytes& to, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Names as players pick them, and the bytes that every view has to escape.
std::string Name(Rng& rng)
{
    static const std::vector<std::string> known = {
        "Grubby", "Moon", "Sky", "ToD", "Insomnia", "Fly100%", "Lyn", "Remind", "Happy",
        "Computer", "Player 1", "a", "[TeaM]Long_Name", "Ğrübbÿ"};
    std::string name;
    // The default branch needs a draw of 9, which is possible only among ten choices, so a regular
    // replay gets no name with a NUL inside.
    switch (rng.Below(rng.odd ? 10 : 9)) {
    case 0: return "";
    case 1:
    case 2:
    case 3: return rng.Pick(known);
    case 4:
        // The length is drawn once, when the loop starts; the characters are printable ASCII,
        // space included.
        for (uint32_t i = rng.Between(1, 15); i > 0; --i)
            name += static_cast<char>(rng.Between(0x20, 0x7E));
        return name;
    case 5:
        // Any byte but NUL, so the text is often not valid UTF-8 and may hold control characters.
        for (uint32_t i = rng.Between(1, 40); i > 0; --i)
            name += static_cast<char>(rng.Between(1, 255));
        return name;
    case 6: {
        static const char specials[] = "\t\n\r\\\"'\x1B\x7F ;%$&<>";
        // sizeof counts the literal's closing NUL, so one is taken off to keep it out of the name.
        for (uint32_t i = rng.Between(1, 12); i > 0; --i)
            name += rng.Percent(50) ? specials[rng.Below(sizeof specials - 1)] : static_cast<char>(rng.Between('a', 'z'));
        return name;
    }
    case 7: {
        // Stray bytes mixed with whole UTF-8 sequences of two, three and four bytes. Neighbours
        // may join by chance: E9 followed by 80 and 80 is one valid character, while E9 followed
        // by x is broken.
        static const std::vector<std::string> pieces = {"\xE9", "\xFF", "\x80", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC2\x9B", "x"};
        for (uint32_t i = rng.Between(1, 8); i > 0; --i)
            name += rng.Pick(pieces);
        return name;
    }
    // Starts at 16 characters, one more than the longest name of the printable case above, and
    // goes far beyond it.
    case 8: return std::string(rng.Between(16, 300), static_cast<char>(rng.Between('A', 'Z')));
    default: {
        // A NUL inside: the record ends early and the rest is read as what follows.
        name = rng.Pick(known);
        // The position runs from 0 to the length inclusive. At 0 a reader that stops at the NUL
        // sees an empty name, at the length it sees the whole name and then one stray NUL.
        name.insert(rng.Below(static_cast<uint32_t>(name.size()) + 1), 1, '\0');
        return name;
    }
    }
}

std::string MapPath(Rng& rng)
{
    static const std::vector<std::string> maps = {
        "Maps\\FrozenThrone\\(2)EchoIsles.w3x", "Maps\\(4)Lost Temple.w3m",
        "Maps\\FrozenThrone\\(4)TwistedMeadows.w3x", "Maps\\Download\\DotA v6.83d.w3x",
        "Maps/Scenario/(10)DotA.w3x", "(2)Map.w3m", "Maps\\Tab\tMap.w3x"};
    switch (rng.Below(8)) {
    case 0: return "";
    case 1: return std::string(rng.Between(150, 260), 'm');  // the decoder stops at 199
    // Name brings its control characters, invalid UTF-8 and lengths of up to 300 into the path,
    // and in an odd replay a NUL as well.
    case 2: return "Maps\\" + Name(rng) + ".w3x";
    default: return rng.Pick(maps);
    }
}

uint8_t Race(Rng& rng)
{
    static const std::vector<uint8_t> races = {0x01, 0x02, 0x04, 0x08, 0x20, 0x40, 0x41, 0x42, 0x44, 0x48, 0x60, 0x00};
    // One in ten is an arbitrary byte, which may again be one of the listed values.
    return rng.Percent(90) ? rng.Pick(races) : rng.Byte();
}

Bytes Extra(Rng& rng)
{
    if (rng.Percent(85))
        return ExtraWithRace(Race(rng));
    static const std::vector<uint32_t> sizes = {0, 1, 2, 7, 8, 9, 16};
    // Fills the field with noise of a size that need not suit it: mostly one of the listed sizes,
    // otherwise 0 to 29 bytes.
    return RandomBytes(rng, rng.Percent(70) ? rng.Pick(sizes) : rng.Below(30));
}

// Four-character codes as stored: reversed, the race letter last.
Bytes Code(Rng& rng)
{
    static const std::vector<std::string> codes = {
        "opeo", "hpea", "ewsp", "uaco", "otrb", "hbar", "etol", "unpl", "Rhme", "Robs", "AHbz", "AOcr",
        "Otch", "Hpal", "hfoo", "ogru", "estr", "ugho", "nspi", "x123"};
    std::string code;
    if (rng.Percent(85)) {
        code = rng.Pick(codes);
    } else {
        // Still four characters, since the callers append the result as a field of fixed width;
        // one in five may be any byte, NUL included.
        for (int i = 0; i < 4; ++i)
            code += static_cast<char>(rng.Percent(80) ? rng.Between(0x21, 0x7E) : rng.Byte());
    }
    // Built from the reverse iterators, so "hfoo" is stored as o, o, f, h.
    return Bytes(code.rbegin(), code.rend());
}

// An order as a number: the id, then 0x0D00 for the usual orders or 0.
Bytes NumericOrder(Rng& rng, const std::vector<uint8_t>& ids)
{
    Bytes order = {rng.Percent(85) ? rng.Pick(ids) : rng.Byte(), static_cast<uint8_t>(rng.Percent(70) ? 0x0D : 0), 0, 0};
    // Drops the id and the usual form altogether; the length stays at four bytes.
    if (rng.Percent(10))
        order = RandomBytes(rng, 4);
    return order;
}

// Gives eight bytes on either path, two 32-bit values, so that what follows a point in an action
// keeps its place.
Bytes Point(Rng& rng)
{
    Bytes point;
    if (rng.Percent(70)) {
        // Floats of map coordinates.
        static const std::vector<uint32_t> floats = {0xC5200000, 0x45100000, 0x46000000, 0xC6000000, 0x3F800000, 0x00000000, 0x7F800000, 0xFFFFFFFF};
        // The bit patterns are those of IEEE single floats: 0xC5200000 is -2560 and 0x46000000 is
        // 8192. The last two of the list are infinity and a NaN, which a printer of coordinates
        // has to cope with.
        AppendU32(point, rng.Pick(floats));
        AppendU32(point, rng.Pick(floats));
    } else {
        Append(point, RandomBytes(rng, 8));
    }
    return point;
}

// Each object takes eight bytes, two ids of 32 bits that are equal in at least four of five. A
// count of 0 gives no bytes.
Bytes Objects(Rng& rng, uint32_t count)
{
    Bytes objects;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = rng.Percent(70) ? rng.Between(0x1000, 0x4000) : static_cast<uint32_t>(rng.Next());
        AppendU32(objects, id);
        AppendU32(objects, rng.Percent(80) ? id : static_cast<uint32_t>(rng.Next()));
    }
    return objects;
}

uint8_t Flags(Rng& rng)
{
    static const std::vector<uint8_t> flags = {0x40, 0x42, 0x44, 0x00, 0x01, 0x02, 0x04, 0x08, 0x41};
    return rng.Percent(90) ? rng.Pick(flags) : rng.Byte();
}

// Builds the id byte and its arguments, without a length; Data hands the result to CommandBlock
// together with an optional false length. Even a regular replay holds arbitrary ids and bodies
// here, because one id in twenty is a random byte.
Bytes Action(Rng& rng)
{
    static const std::vector<uint8_t> ids = {
        0x10, 0x10, 0x10, 0x11, 0x11, 0x12, 0x12, 0x12, 0x16, 0x16, 0x17, 0x18, 0x18, 0x19,
        0x61, 0x65, 0x66, 0x67, 0x13, 0x14, 0x1A, 0x1B, 0x1D, 0x1E, 0x50, 0x51, 0x60, 0x62, 0x68, 0x6B};
    // The ids without a case of their own, and most of the random ones, end in the default branch
    // with a body of noise.
    uint8_t id = rng.Percent(95) ? rng.Pick(ids) : rng.Byte();
    Bytes action = {id};
    switch (id) {
    case 0x10:
        action.push_back(Flags(rng));
        Append(action, rng.Percent(60) ? Code(rng) : NumericOrder(rng, {0x04, 0x08, 0x19, 0x31, 0x9F, 0xA1, 0xFC, 0xFD, 0xFE, 0xFF}));
        // Optional filler behind the order: four or eight bytes, either all 0xFF or all zero. The
        // order is therefore met with three different lengths of what follows it.
        if (rng.Percent(60))
            Append(action, Bytes(rng.Percent(50) ? 8 : 4, rng.Percent(50) ? 0xFF : 0x00));
        break;
    case 0x11:
        action.push_back(rng.Percent(70) ? 4 : rng.Byte());  // code length
        // Four bytes follow whatever length was written before them, so three times in ten that
        // length is a random byte that need not match.
        Append(action, rng.Percent(70) ? Code(rng) : NumericOrder(rng, {0x16, 0x03, 0x0C}));
        Append(action, Point(rng));
        // The second point is optional, which makes this action either 14 or 22 bytes long before
        // any odd change.
        if (rng.Percent(40))
            Append(action, Point(rng));
        break;
    case 0x12:
        action.push_back(Flags(rng));
        Append(action, NumericOrder(rng, {0x03, 0x0C, 0x0F, 0x12, 0x32, 0x38, 0x16}));
        Append(action, Point(rng));
        Append(action, Objects(rng, 1));
        break;
    case 0x16:
    case 0x17: {
        // Selection or hotkey assignment: mode or group, u16 count, the objects.
        action.push_back(static_cast<uint8_t>(id == 0x16 ? rng.Between(1, 2) : rng.Below(10)));
        uint32_t count = rng.Percent(90) ? rng.Below(13) : rng.Between(20, 80);  // many: the 511-character cut
        // Only an odd replay may state a count that its objects do not bear out, for example 40000
        // ahead of three objects. In the others the two agree.
        uint32_t stated = rng.Odd(15) ? rng.Below(0x10000) : count;
        AppendU16(action, stated);
        Append(action, Objects(rng, count));
        break;
    }
    case 0x18:
        action.push_back(static_cast<uint8_t>(rng.Percent(90) ? rng.Below(10) : rng.Byte()));
        action.push_back(0x03);
        break;
    case 0x19:
        // In the remaining cases the action is the bare id byte, without its arguments.
        if (rng.Percent(70)) {
            Append(action, Code(rng));
            Append(action, Objects(rng, 1));
        }
        break;
    case 0x61:
    case 0x65:
    case 0x66:
        break;
    case 0x67:
        Append(action, Point(rng));
        // The bit pattern of the float 1.0.
        AppendU32(action, 0x3F800000);
        break;
    default:
        Append(action, RandomBytes(rng, rng.Below(20)));
        break;
    }
    // Odd lengths: cut short or with bytes behind.
    if (rng.Odd(10))
        action.resize(rng.Below(static_cast<uint32_t>(action.size()) + 1));
    else if (rng.Odd(8))
        Append(action, RandomBytes(rng, rng.Between(1, 6)));
    return action;
}

uint8_t PlayerId(Rng& rng, int players)
{
    // The ids 1 to players are those that Header gives its humans. As Header reports at least one
    // player, the fallback below is reached only in odd replays.
    if (!rng.Odd(8) && players > 0)
        return static_cast<uint8_t>(rng.Between(1, static_cast<uint32_t>(players)));
    return rng.Percent(50) ? 0 : rng.Byte();
}

// An empty result means that no false length is to be stated; a value replaces the natural one,
// which the caller passes in as the size of what it is about to write.
std::optional<uint16_t> OddLength(Rng& rng, size_t natural, uint32_t percent)
{
    if (!rng.Odd(percent))
        return {};
    static const std::vector<int> deltas = {-3, -2, -1, 1, 2, 3};
    switch (rng.Below(4)) {
    case 0: return static_cast<uint16_t>(rng.Below(3));
    // A near miss, up to three bytes off. The sum wraps within 16 bits: a natural length of 2 with
    // a delta of -3 becomes 0xFFFF.
    case 1: return static_cast<uint16_t>(natural + rng.Pick(deltas));
    case 2: return 0xFFFF;
    default: return static_cast<uint16_t>(rng.Next());
    }
}

Bytes Data(Rng& rng, int players)
{
    DataWriter data;
    // One replay in twenty is long, so that its data spans several container blocks; the others
    // have at most 39 data blocks, and possibly none.
    uint32_t blocks = rng.Percent(5) ? rng.Between(200, 1500) : rng.Below(40);
    for (uint32_t b = 0; b < blocks; ++b) {
        // The two last branches need a kind of 95 or more, so they are out of reach unless the
        // replay is odd. A new kind of block that a game records belongs below 95.
        uint32_t kind = rng.Below(rng.odd ? 100 : 95);
        if (kind < 70) {
            std::vector<Bytes> commands;
            // The length of a time slot covers its 16-bit time step as well as the commands, hence
            // the start at 2. It is only the base for a false length.
            size_t size = 2;
            // One time slot in ten holds no commands at all, just the passing of time.
            for (uint32_t c = rng.Percent(10) ? 0 : rng.Between(1, 6); c > 0; --c) {
                Bytes action = Action(rng);
                commands.push_back(CommandBlock(PlayerId(rng, players), action, OddLength(rng, action.size(), 3)));
                size += commands.back().size();
            }
            static const std::vector<uint16_t> steps = {0, 100, 250, 250, 250, 1000};
            // 250 is listed three times to make it the usual step; one step in ten is any 16-bit
            // value.
            uint16_t dt = rng.Percent(90) ? rng.Pick(steps) : static_cast<uint16_t>(rng.Next());
            data.TimeSlot(dt, commands, OddLength(rng, size, 4));
        } else if (kind < 75) {
            static const std::vector<uint32_t> reasons = {0x01, 0x07, 0x08, 0x09, 0x0B, 0x0C};
            static const std::vector<uint32_t> results = {0x01, 0x07, 0x08, 0x09, 0x0A, 0x0B};
            data.LeaveGame(PlayerId(rng, players), rng.Percent(90) ? rng.Pick(reasons) : static_cast<uint32_t>(rng.Next()),
                           rng.Percent(90) ? rng.Pick(results) : static_cast<uint32_t>(rng.Next()),
                           rng.Percent(80) ? 0 : static_cast<uint32_t>(rng.Next()));
        } else if (kind < 81) {
            // 0x02 / 0x0A: u16 n, n bytes.
            Bytes body = RandomBytes(rng, rng.Below(40));
            Bytes block;
            // Usually the true size of the body. An odd replay may state any 16-bit number
            // instead, which makes a reader skip too little or run into the blocks that follow.
            AppendU16(block, rng.Odd(10) ? rng.Below(0x10000) : static_cast<uint32_t>(body.size()));
            Append(block, body);
            data.Block(rng.Percent(50) ? 0x02 : 0x0A, block);
        } else if (kind < 88) {
            static const std::vector<uint8_t> types = {0x1A, 0x1B, 0x1C, 0x1E};
            data.Block(rng.Pick(types), RandomBytes(rng, 4));
        } else if (kind < 95) {
            Bytes body = RandomBytes(rng, rng.Percent(80) ? 4 : rng.Below(12));
            if (!rng.Odd(10)) {
                data.Checksum22(body);
            } else {
                // A random byte goes in front of the body here, so it need not agree with the
                // number of bytes behind it.
                Bytes block = {static_cast<uint8_t>(rng.Byte())};
                Append(block, body);
                data.Block(0x22, block);
            }
        } else if (kind < 97) {
            // The checksum block of the earliest patches, or a chat message of later ones.
            data.Block(0x20, RandomBytes(rng, rng.Below(8)));
        } else {
            // Any block id, known or not, followed by up to 15 bytes of noise.
            data.Block(rng.Byte(), RandomBytes(rng, rng.Below(16)));
        }
    }
    // A regular replay takes 0 without a draw and so gets its end marker. Of the odd ones 85 in
    // 100 end the same way, 7 have noise behind the end and 8 just stop after their last block.
    uint32_t ending = rng.odd ? rng.Below(100) : 0;
    if (ending < 85)
        data.End();
    else if (ending < 92)
        data.End().Raw(RandomBytes(rng, rng.Between(1, 16)));
    return data.Get();
}

// Fills the plan from which GameHeaderBytes makes the header, and reports through players how many
// humans it holds. Data needs that number to name players that exist, so Header has to run first.
GameHeaderPlan Header(Rng& rng, int* players)
{
    GameHeaderPlan header;
    if (rng.Odd(5))
        header.lead = RandomBytes(rng, 5);
    header.hostId = rng.Odd(5) ? rng.Byte() : 1;
    header.hostName = Name(rng);
    header.hostExtra = Extra(rng);
    header.gameName = rng.Percent(60) ? "Local Game (" + header.hostName + ")" : Name(rng);
    if (rng.Odd(5))
        header.afterGameName = RandomBytes(rng, rng.Below(20));
    header.mapPath = MapPath(rng);
    header.trailingText = rng.Percent(80) ? header.hostName : Name(rng);
    if (rng.Percent(10)) {
        for (uint32_t i = rng.Between(1, 40); i > 0; --i)
            header.masks.push_back(rng.Byte());
    }
    if (rng.Odd(3))
        header.encodedOverride = RandomBytes(rng, rng.Below(60));
    header.throwawayByte = rng.Odd(10) ? rng.Byte() : 0x01;

    // Humans 1..count with their records, then computers; the count of positions
    // that the header states holds both.
    int count = static_cast<int>(rng.Percent(85) ? rng.Between(1, 12) : rng.Between(1, 24));
    int computers = static_cast<int>(rng.Percent(70) ? 0 : rng.Between(1, 3));
    int empty = static_cast<int>(rng.Percent(60) ? 0 : rng.Between(1, 3));
    // Empty slots are left out of the count: four humans, two computers and one empty slot give 6
    // here but seven slots below.
    header.playerCount = count + computers;
    // The value 100 passes all three branches and leaves the true count. Of the odd replays 30 in
    // 100 draw below that: half of these are off by one to three, others get 0 to 300, -1 or any
    // 32-bit number, and from 90 on the count stays true.
    uint32_t stated = rng.Odd(30) ? rng.Below(100) : 100;
    if (stated < 50)
        header.playerCount += static_cast<int>(rng.Between(1, 3)) * (rng.Percent(50) ? 1 : -1);
    else if (stated < 70)
        header.playerCount = static_cast<int32_t>(rng.Between(0, 300));
    else if (stated < 90)
        header.playerCount = rng.Percent(50) ? -1 : static_cast<int32_t>(rng.Next());
    static const std::vector<uint8_t> gameTypes = {0x00, 0x01, 0x01, 0x08, 0x09, 0x09, 0x0D, 0x1D, 0x20, 0x40};
    header.gameType = rng.Percent(85) ? rng.Pick(gameTypes) : rng.Byte();
    if (rng.Odd(5))
        header.afterGameType = RandomBytes(rng, rng.Below(10));

    // Starts at 2 because the host, usually player 1, has its record in the header itself. With a
    // single human the list stays empty.
    for (int id = 2; id <= count; ++id) {
        OtherPlayer other;
        if (rng.Odd(5))
            other.kind = rng.Percent(50) ? 0x17 : rng.Byte();
        other.id = rng.Odd(5) ? rng.Byte() : static_cast<uint8_t>(id);
        other.name = Name(rng);
        other.extra = Extra(rng);
        if (rng.Odd(5))
            other.trailing = RandomBytes(rng, rng.Below(8));
        header.others.push_back(other);
    }
    header.withSlotRecord = !rng.Odd(4);
    if (rng.Odd(3))
        header.slotKind = rng.Byte();
    // Forces a width whatever the version is. Left at 0, the width is chosen in RandomReplay,
    // where the version is known.
    if (rng.Odd(8))
        header.slotWidth = rng.Percent(50) ? 7 : 8;
    // Covers the host too, so there is one slot more than there are records in others. The ids are
    // the regular ones even where a record above was given an odd id.
    for (int id = 1; id <= count; ++id) {
        Slot slot;
        slot.playerId = static_cast<uint8_t>(id);
        slot.team = static_cast<uint8_t>(rng.Percent(85) ? rng.Below(4) : 12);
        slot.colour = static_cast<uint8_t>(id - 1);
        slot.race = Race(rng);
        slot.difficulty = static_cast<uint8_t>(rng.Below(3));
        header.slots.push_back(slot);
    }
    // The computers come first and the empty slots after them; both keep the default player id of
    // Slot.
    for (int i = 0; i < computers + empty; ++i) {
        Slot slot;
        slot.computer = i < computers ? 1 : 0;
        slot.team = static_cast<uint8_t>(rng.Below(4));
        slot.colour = static_cast<uint8_t>(rng.Below(12));
        slot.race = Race(rng);
        slot.difficulty = static_cast<uint8_t>(rng.Below(3));
        header.slots.push_back(slot);
    }
    if (rng.Percent(10)) {
        // A Fisher-Yates shuffle: each step swaps the last open slot with one at or before it.
        // Afterwards a slot's place says nothing about its player's id.
        for (size_t i = header.slots.size(); i > 1; --i)
            std::swap(header.slots[i - 1], header.slots[rng.Below(static_cast<uint32_t>(i))]);
    }
    if (rng.Odd(4))
        header.slotCountOverride = rng.Byte();
    if (rng.Odd(5))
        header.afterSlots = RandomBytes(rng, rng.Below(10));
    *players = count;
    return header;
}

uint16_t Version(Rng& rng)
{
    static const std::vector<uint16_t> versions = {4, 4, 4, 4, 3, 2, 2, 1, 0, 5, 6};
    // The list favours 4 and 2. The versions below 3 matter most for the slot width that
    // RandomReplay derives from them.
    return rng.Odd(10) ? static_cast<uint16_t>(rng.Next()) : rng.Pick(versions);
}

uint32_t Duration(Rng& rng)
{
    // Values at the edges of formatting: 999 is just short of a second, 61999 just short of 1:02,
    // and the last is the largest that 32 bits hold.
    static const std::vector<uint32_t> durations = {0, 1, 999, 60000, 61999, 3600000, 0xFFFFFFFF};
    return rng.Percent(60) ? rng.Between(1000, 4000000) : rng.Pick(durations);
}

// Changes one byte at or behind from, and does nothing if there is none. The XOR value is never 0,
// so one call does change the byte; a second call may hit the same place and undo it.
void Flip(Rng& rng, Bytes& bytes, size_t from)
{
    if (bytes.size() <= from)
        return;
    size_t at = from + rng.Below(static_cast<uint32_t>(bytes.size() - from));
    bytes[at] ^= static_cast<uint8_t>(rng.Between(1, 255));
}

// The container around the decompressed bytes: zlib or stored blocks, of 8192
// bytes or smaller ones.
ReplayFileWriter Container(Rng& rng, const Bytes& decompressed, uint16_t version, bool stored)
{
    ReplayFileWriter file;
    file.Version(version).DurationMs(Duration(rng));
    size_t blockSize = rng.Percent(80) ? 8192 : rng.Between(1, 8192);
    // The second condition lets empty data through once, so that the container still gets one
    // block, of zero bytes. With 20000 bytes and the usual size the blocks hold 8192, 8192 and
    // 3616 bytes.
    for (size_t at = 0; at < decompressed.size() || at == 0; at += blockSize) {
        size_t end = at + blockSize < decompressed.size() ? at + blockSize : decompressed.size();
        Bytes chunk(decompressed.begin() + static_cast<long>(at), decompressed.begin() + static_cast<long>(end));
        Block block;
        block.payload = stored ? CompressStored(chunk) : Compress(chunk);
        // Blocks of at most 8192 bytes keep both sizes within 16 bits, even where zlib makes the
        // data a little longer.
        block.compressedSize = static_cast<uint16_t>(block.payload.size());
        block.decompressedSize = static_cast<uint16_t>(chunk.size());
        file.AddRawBlock(block);
        if (end == decompressed.size())
            break;
    }
    return file;
}

struct Generated {
    Bytes bytes;
    // Points to a string literal and ends up in the file's name.
    const char* kind;
};

// Half of the replays are what a game records, half hold oddities as well; then
// each is left whole or damaged.
Generated RandomReplay(Rng& rng)
{
    // Has to come before the first use of Version, Header and Data, which all ask Odd.
    rng.odd = rng.Percent(50);
    int players = 0;
    uint16_t version = Version(rng);
    GameHeaderPlan header = Header(rng, &players);
    // A width that Header forced is kept; otherwise version 2 gets slots of 7 bytes and version 4
    // slots of 8.
    if (header.slotWidth == 0)
        header.slotWidth = version < 3 ? 7 : 8;
    Bytes decompressed = GameHeaderBytes(header);
    Append(decompressed, Data(rng, players));
    bool stored = rng.Percent(15);

    // Shares out of 100: 45 valid, 17 with damaged data, 15 cut, 13 with a damaged file and 10
    // with odd container fields. "valid" speaks of the container only; the replay inside may still
    // be an odd one.
    uint32_t kind = rng.Below(100);
    if (kind < 45)
        return {Container(rng, decompressed, version, stored).Build(), "valid"};
    if (kind < 62) {
        // Damage the replay's own bytes, under intact zlib blocks.
        uint32_t how = rng.Below(4);
        if (how == 0 && !decompressed.empty()) {
            // The new size is below the old one, so at least one byte goes and possibly all of
            // them.
            decompressed.resize(rng.Below(static_cast<uint32_t>(decompressed.size())));
        } else if (how == 1 && !decompressed.empty()) {
            // Removing one byte shifts all that follow, so the fields behind it are read out of
            // step; inserting one below does the same in the other direction.
            decompressed.erase(decompressed.begin() + rng.Below(static_cast<uint32_t>(decompressed.size())));
        } else if (how == 2) {
            decompressed.insert(decompressed.begin() + rng.Below(static_cast<uint32_t>(decompressed.size()) + 1), rng.Byte());
        } else {
            for (uint32_t n = rng.Between(1, 4); n > 0; --n)
                Flip(rng, decompressed, 0);
        }
        // Compressed after the damage, so the zlib streams and their checksums fit the damaged
        // bytes and the reader gets past the container to the replay data.
        return {Container(rng, decompressed, version, stored).Build(), "data"};
    }
    Bytes file = Container(rng, decompressed, version, stored).Build();
    if (kind < 77) {
        file.resize(rng.Below(static_cast<uint32_t>(file.size())));
        return {file, "cut"};
    }
    if (kind < 90) {
        // Three in five of these changes spare the first 64 bytes, so that more of the files get
        // past the start of the header and fail, if they do, further on.
        for (uint32_t n = rng.Between(1, 3); n > 0; --n)
            Flip(rng, file, rng.Percent(40) ? 0 : 64);
        if (rng.Percent(30))
            file[rng.Below(64)] ^= static_cast<uint8_t>(rng.Between(1, 255));
        return {file, "file"};
    }
    // The container's own fields.
    ReplayFileWriter container = Container(rng, decompressed, version, stored);
    switch (rng.Below(6)) {
    case 0: {
        static const std::vector<uint32_t> sizes = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF};
        // Adds -49 to 50 to the true size, computed in 32 bits; once in a hundred that is 0 and
        // the size stays right.
        container.DataSize(rng.Percent(50) ? rng.Pick(sizes) : static_cast<uint32_t>(decompressed.size() + rng.Between(1, 100) - 50));
        break;
    }
    case 1: {
        static const std::vector<int32_t> counts = {0, -1, 2, 100, 0x7FFFFFFF};
        container.BlockCount(rng.Pick(counts));
        break;
    }
    case 2:
        container.HeaderByte(28, rng.Percent(50) ? 68 : rng.Byte());  // header size
        break;
    case 3:
        container.HeaderByte(rng.Below(28), rng.Byte());  // signature
        break;
    case 4:
        container.Trailing(RandomBytes(rng, rng.Between(1, 64)));
        break;
    default: {
        // One more block behind the regular ones. Its stream is sound, but each of its two sizes
        // is random half the time and it may be marked as truncated, with fewer bytes to keep than
        // its payload has.
        Block block;
        Bytes tail = RandomBytes(rng, rng.Between(1, 200));
        block.payload = Compress(tail);
        block.compressedSize = static_cast<uint16_t>(rng.Percent(50) ? block.payload.size() : rng.Below(0x10000));
        block.decompressedSize = static_cast<uint16_t>(rng.Percent(50) ? tail.size() : rng.Below(0x10000));
        block.truncated = rng.Percent(50);
        block.keepBytes = rng.Below(static_cast<uint32_t>(block.payload.size()));
        container.AddRawBlock(block);
        break;
    }
    }
    return {container.Build(), "container"};
}

size_t WriteRandom(const std::filesystem::path& folder, unsigned long count, uint64_t seed)
{
    std::filesystem::create_directories(folder);
    Rng rng(seed);
    for (unsigned long i = 0; i < count; ++i) {
        // Each file from a generator of its own, so that a file stays the same when
        // the generator of another one changes.
        Rng one(rng.Next());
        Generated replay = RandomReplay(one);
        // one.odd is read after RandomReplay has set it. A name looks like 00012-odd-cut.w3g or
        // 00013-valid.w3g, so a difference between two builds tells at once what sort of file
        // caused it.
        std::string name = Numbered("%05zu-", i) + (one.odd ? "odd-" : "") + replay.kind + ".w3g";
        WriteFileBytes((folder / name).string(), replay.bytes);
    }
    return count;
}

// Goes to stderr, as stdout is kept for the number of files; the exit status 2 tells wrong usage
// from a failure, which is 1.
int Usage()
{
    fprintf(stderr,
            "usage: make_compare_inputs variants FILE FOLDER\n"
            "       make_compare_inputs random FOLDER COUNT SEED\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        // COUNT is read as decimal and SEED with base 0, so 0x1F is 31 and a leading 0 means
        // octal. Text that does not begin with a number counts as 0.
        std::string command = argc > 1 ? argv[1] : "";
        size_t written = 0;
        if (command == "variants" && argc == 4)
            written = WriteVariants(argv[2], argv[3]);
        else if (command == "random" && argc == 5)
            written = WriteRandom(argv[2], strtoul(argv[3], nullptr, 10), strtoull(argv[4], nullptr, 0));
        else
            return Usage();
        // Reached only when all files were written; an exception leaves stdout without a number.
        printf("%zu\n", written);
    } catch (const std::exception& e) {
        fprintf(stderr, "make_compare_inputs: %s\n", e.what());
        return 1;
    }
    return 0;
}
