#include "container/ReplayFormat.h"

#include <cstring>

#include "base/LittleEndian.h"
#include "container/Checksums.h"

namespace {

const char kSignature[kSignatureSize] = "Warcraft III recorded game\x1A";  // and its NUL

// Where a version-1 header is placed: the first row that holds its patch (or,
// when the patch field is no patch number, its build) and whose minimum build it
// reaches. One file carries text in its patch field; build 0 (official replays)
// says nothing of the version; 1.14 and 1.14b share the number 14.
struct Placing {
    uint32_t first, last;  // patch numbers, or builds
    uint16_t minimumBuild;
    FormatRange range;
    uint8_t observerTeam;
    bool numberingOpen;       // 2.0.x: the header may not tell the numbering
    uint8_t blockHeaderSize;  // when the first block's checksum cannot tell it
};

//   patch          build   range       observers  numbering  block header
const Placing kByPatch[] = {
    {7, 12, 0, FormatRange::Patch107, 12, false, 8},
    {13, 13, 0, FormatRange::Patch113, 12, false, 8},
    {14, 14, 6040, FormatRange::Patch114b, 12, false, 8},
    {14, 14, 1, FormatRange::Patch113, 12, false, 8},
    {15, 28, 0, FormatRange::Patch114b, 12, false, 8},
    {29, 31, 0, FormatRange::Patch114b, 24, false, 8},
    {10030, 10031, 0, FormatRange::Patch114b, 24, false, 8},
    {10032, 10099, 0, FormatRange::Reforged, 24, false, 12},
    {10100, 19999, 0, FormatRange::Reforged, 24, true, 12},
};

//   build          range                 observers  numbering  block header
const Placing kByBuild[] = {
    {6115, 0xFFFF, 0, FormatRange::Reforged, 24, true, 12},
    {6089, 6114, 0, FormatRange::Reforged, 24, false, 12},
    {6060, 6088, 0, FormatRange::Patch114b, 24, false, 8},
    {6040, 6059, 0, FormatRange::Patch114b, 12, false, 8},
    {6037, 6039, 0, FormatRange::Patch113, 12, false, 8},
    {1, 6036, 0, FormatRange::Patch107, 12, false, 8},
};

// Patch numbers as the headers write them: 0-99, or 10030 on for Reforged.
bool IsPatchNumber(uint32_t patch)
{
    return patch <= 99 || (patch >= 10030 && patch <= 19999);
}

template <size_t N>
const Placing* Find(const Placing (&rows)[N], uint32_t key, uint16_t build)
{
    for (const Placing& row : rows)
        if (key >= row.first && key <= row.last && build >= row.minimumBuild)
            return &row;
    return nullptr;
}

void PlaceVersion1(ReplayFormat* format)
{
    const Placing* row = IsPatchNumber(format->patch) ? Find(kByPatch, format->patch, format->build)
                                                      : Find(kByBuild, format->build, format->build);
    format->observerTeam = 12;
    format->numberingOpen = false;
    format->range = FormatRange::Classic;
    if (row == nullptr)
        return;
    format->range = row->range;
    format->observerTeam = row->observerTeam;
    format->numberingOpen = row->numberingOpen;
    format->blockHeaderSize = row->blockHeaderSize;
}

}  // namespace

bool HasSignature(const unsigned char* bytes, size_t size)
{
    return bytes != nullptr && size >= kSignatureSize && memcmp(bytes, kSignature, kSignatureSize) == 0;
}

ReplayFormat TellFormat(const unsigned char* bytes, size_t size)
{
    ReplayFormat format = {};
    format.headerSize = 64;
    format.blockHeaderSize = 8;
    format.observerTeam = 12;
    if (!HasSignature(bytes, size) || size < 64)  // every field read lies in the first 64
        return format;
    format.signature = true;
    format.headerVersion = ReadU32(bytes + 0x24);
    if (format.headerVersion == 0) {
        format.patch = ReadU16(bytes + 0x32);
        format.build = ReadU16(bytes + 0x34);
        format.flags = ReadU16(bytes + 0x36);
        format.durationMs = ReadU32(bytes + 0x38);
        format.earlyFallback = format.patch <= 2;
        return format;
    }
    if (format.headerVersion != 1)
        return format;
    format.headerSize = 68;
    for (int i = 0; i < 4; ++i)  // stored reversed
        format.product[i] = static_cast<char>(bytes[0x33 - i]);
    format.patch = ReadU32(bytes + 0x34);
    format.build = ReadU16(bytes + 0x38);
    format.flags = ReadU16(bytes + 0x3A);
    format.durationMs = ReadU32(bytes + 0x3C);
    PlaceVersion1(&format);
    if (format.range == FormatRange::Classic)
        format.headerSize = 64;
    return format;
}

uint32_t BlockHeaderSizeByChecksum(const unsigned char* first, size_t size)
{
    bool eight = size >= 8 && BlockHeaderSumOk(first, 8);
    bool twelve = size >= 12 && BlockHeaderSumOk(first, 12);
    if (eight == twelve)
        return 0;
    return eight ? 8 : 12;
}
