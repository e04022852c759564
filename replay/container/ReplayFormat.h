// Which reading a replay file gets, told from the file's own container header.
//
// The container header, from the replay signature on (little-endian):
//   0x00  28  "Warcraft III recorded game" 0x1A 0x00
//   0x1C   4  header size (0x40 or 0x44), 0x20 file size, 0x24 header version (0 or 1),
//             0x28 decompressed size, 0x2C block count
//   version 0 (64 bytes): 0x32 u16 patch, 0x34 u16 build, 0x36 u16 flags, 0x38 u32 duration
//   version 1 (68 bytes): 0x30 product id stored reversed ("PX3W" = W3XP), 0x34 u32 patch,
//                         0x38 u16 build, 0x3A u16 flags, 0x3C u32 duration, 0x40 CRC
// The signature is at offset 0, or behind a 128-byte "GRBN" prefix whose dword at
// 0x0C gives the size of the area that follows the prefix.
//
// A version-1 header is placed by its patch number when that is one (the table
// kByPatch in ReplayFormat.cpp), else by its build (kByBuild); what each range
// reads is the table of readings (Readings.h). Without the signature and a
// version-1 header a placed, a file is read in the classic reading; a version-0
// header of patch 0-2 at the start of the file also names the 1.00-1.02 reading,
// for when the classic one refuses the file.
#pragma once

#include <cstddef>
#include <cstdint>

// clang-format off
enum class FormatRange : uint8_t { Classic, Early, Patch107, Patch113, Patch114b, Reforged };
// clang-format on

// How actions of command blocks are laid out. Classic is the 1.03-1.06
// reading's own; the others follow the versions.
// clang-format off
enum class ActionSet : uint8_t { Classic, Early, Patch107, Patch113, Patch114b, Reforged, Renumbered };
// clang-format on

// Plain data (a zeroed one is the classic reading's): records holding it are
// allocated and cleared as C structures.
struct ReplayFormat {
    FormatRange range;
    bool signature;  // the replay signature was found
    uint32_t signatureOffset;
    uint32_t headerVersion;  // as stored at 0x24 (0 without the signature)
    uint32_t headerSize;     // where the blocks begin, from the signature: 64 or 68
    char product[5];         // "WAR3" or "W3XP" in a version-1 header, else empty
    uint32_t patch;
    uint16_t build;
    uint16_t flags;
    uint32_t durationMs;
    uint32_t blockHeaderSize;  // 8 or 12: the placing's, until the first block's checksum tells
    uint32_t observerTeam;     // the team of observers: 12, or 24 from 1.29 on
    // A version-0 header of 1.00-1.02 at the start of the file: the files the
    // classic reading refuses are read again in the 1.00-1.02 reading.
    bool earlyFallback;
    // A 2.0.x file whose numbering the header cannot tell (no 0x38 record): the
    // data decides it.
    bool numberingOpen;
    ActionSet actions;  // known once the file is loaded
};

const uint32_t kSignatureSize = 28;
const uint32_t kGrbnPrefixSize = 128;

// Whether bytes[0, size) begin with the replay signature.
bool HasSignature(const unsigned char* bytes, size_t size);

// The facts of a container header that begins with the signature at bytes (at
// least 64 bytes available, or it tells nothing) and the reading they choose. A
// header version other than 0 and 1, or a version-1 header of a patch and build
// no row places, reads as Classic; so does a version-0 header (Early is chosen by
// the load, only after Classic refuses a file of patch 0-2: earlyFallback).
ReplayFormat TellFormat(const unsigned char* bytes, size_t size);

// The block header size that the checksum of the first block header confirms:
// 8 or 12, or 0 when neither or both layouts match. first holds up to 12 bytes.
uint32_t BlockHeaderSizeByChecksum(const unsigned char* first, size_t size);

// Whether the container is the 68-byte version-1 one, read in its own layout.
inline bool VersionedContainer(const ReplayFormat& format)
{
    return format.headerSize == 68;
}
