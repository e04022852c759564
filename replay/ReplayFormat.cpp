/*
 * Tells from the first bytes of a file which range of versions it belongs to and how large its
 * headers are. TellFormat checks the signature, then reads fields at offsets that depend on the
 * header version; for version 1, PlaceVersion1 derives the range, observer team and open numbering
 * from the patch or build. A version-1 header it cannot place becomes classic. A separate checksum
 * test works out the block header size from the first block header.
 */
#include "ReplayFormat.h"

#include <cstring>

#include <zlib.h>

#include "LittleEndian.h"

namespace {

const char kSignature[kSignatureSize] = "Warcraft III recorded game\x1A";  // and its NUL

// The two checksums of a block header: CRC-32 folded to 16 bits.
uint16_t Folded(const unsigned char* bytes, size_t size)
{
    // For example, a CRC of 0x12345678 folds to 0x5678 ^ 0x1234 = 0x444C.
    uLong crc = crc32(0L, bytes, static_cast<uInt>(size));
    return static_cast<uint16_t>((crc ^ (crc >> 16)) & 0xFFFF);
}

bool HeaderChecksumMatches(const unsigned char* first, size_t headerSize)
{
    unsigned char copy[12];
    memcpy(copy, first, headerSize);
    // The sum is taken with both checksum fields zeroed, so the stored value is saved before they
    // are cleared in the copy.
    size_t at = headerSize - 4;  // header checksum, then data checksum
    uint16_t stored = ReadU16(copy + at);
    memset(copy + at, 0, 4);
    return Folded(copy, headerSize) == stored;
}

// The range of a version-1 header: by the patch when it is a patch number, else by
// the build (one file carries text in its patch field).
void PlaceVersion1(ReplayFormat* format)
{
    uint32_t patch = format->patch;
    uint16_t build = format->build;
    bool plausible = patch <= 99 || (patch >= 10030 && patch <= 19999);
    FormatRange range = FormatRange::Classic;
    if (plausible) {
        // Plausible patches that no branch names, such as 5 or 40, stay Classic, and their build
        // is not consulted.
        if (patch >= 7 && patch <= 12)
            range = FormatRange::Patch107;
        else if (patch == 13)
            range = FormatRange::Patch113;
        else if (patch == 14)  // 1.14 and 1.14b share the number; build 0 tells neither
            range = build >= 6040 ? FormatRange::Patch114b : build != 0 ? FormatRange::Patch113
                                                                         : FormatRange::Classic;
        else if ((patch >= 15 && patch <= 31) || patch == 10030 || patch == 10031)
            range = FormatRange::Patch114b;
        else if (patch >= 10032)
            range = FormatRange::Reforged;
        format->observerTeam = (patch >= 29 && patch <= 99) || patch >= 10030 ? 24 : 12;
        format->numberingOpen = patch >= 10100;
    } else if (build != 0) {  // build 0 (official replays) says nothing of the version
        // The highest threshold comes first because the first match wins. Build 6059 gives
        // Patch114b with observer team 12, build 6060 the same range with 24.
        if (build >= 6089)
            range = FormatRange::Reforged;
        else if (build >= 6040)
            range = FormatRange::Patch114b;
        else if (build >= 6037)
            range = FormatRange::Patch113;
        else
            range = FormatRange::Patch107;
        format->observerTeam = build >= 6060 ? 24 : 12;
        format->numberingOpen = build >= 6115;
    }
    format->range = range;
    // Patch 40 got team 24 above but no range, so the classic values are restored here.
    if (range == FormatRange::Classic) {
        format->observerTeam = 12;
        format->numberingOpen = false;
    }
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
        return format;
    }
    if (format.headerVersion != 1)
        return format;
    format.headerSize = 68;
    // These four bytes and a 32-bit patch push build, flags and duration 4 bytes further than in
    // version 0.
    for (int i = 0; i < 4; ++i)  // stored reversed
        format.product[i] = static_cast<char>(bytes[0x33 - i]);
    format.patch = ReadU32(bytes + 0x34);
    format.build = ReadU16(bytes + 0x38);
    format.flags = ReadU16(bytes + 0x3A);
    format.durationMs = ReadU32(bytes + 0x3C);
    PlaceVersion1(&format);
    // Must follow PlaceVersion1, which sets the range; classic undoes the 68 set above.
    if (format.range == FormatRange::Classic)
        format.headerSize = 64;
    return format;
}

uint32_t BlockHeaderSizeByChecksum(const unsigned char* first, size_t size)
{
    bool eight = size >= 8 && HeaderChecksumMatches(first, 8);
    bool twelve = size >= 12 && HeaderChecksumMatches(first, 12);
    // A 16-bit sum can match by chance, so two matches decide as little as none; 0 means
    // undecided.
    if (eight == twelve)
        return 0;
    return eight ? 8 : 12;
}

ActionSet ActionSetOf(const ReplayFormat& format, bool renumbered)
{
    // The flag counts for Reforged alone; Classic and Early share the Early set.
    switch (format.range) {
    case FormatRange::Patch107: return ActionSet::Patch107;
    case FormatRange::Patch113: return ActionSet::Patch113;
    case FormatRange::Patch114b: return ActionSet::Patch114b;
    case FormatRange::Reforged: return renumbered ? ActionSet::Renumbered : ActionSet::Reforged;
    case FormatRange::Classic:
    case FormatRange::Early: break;
    }
    return ActionSet::Early;
}

const char* FormatRangeName(FormatRange range)
{
    switch (range) {
    case FormatRange::Classic: return "classic";
    case FormatRange::Early: return "1.00-1.02";
    case FormatRange::Patch107: return "1.07-1.12";
    case FormatRange::Patch113: return "1.13-1.14";
    case FormatRange::Patch114b: return "1.14b-1.31";
    case FormatRange::Reforged: return "Reforged";
    }
    // Reached only by a value outside the cases; without a default label, compilers can warn about
    // an unhandled enumerator.
    return "classic";
}
