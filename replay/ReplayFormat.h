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
// Readings:
//   Classic    everything without the signature and a version-1 header, and header
//              version 0 with patch 3-6: the 64-byte reading, untouched
//   Early      1.00-1.02 (version 0, patch 0-2), only for files Classic refuses
//   Patch107   1.07-1.12, Patch113 1.13-1.14, Patch114b 1.14b-1.31,
//   Reforged   1.32 and later; from 2.0.2 some actions are numbered one lower
#pragma once

#include <cstddef>
#include <cstdint>

enum class FormatRange : uint8_t { Classic, Early, Patch107, Patch113, Patch114b, Reforged };

// How actions of command blocks are laid out; the order follows the versions.
enum class ActionSet : uint8_t { Early, Patch107, Patch113, Patch114b, Reforged, Renumbered };

// Plain data (a zeroed one is the classic reading's): records holding it are
// allocated and cleared as C structures.
struct ReplayFormat {
    FormatRange range;
    bool signature;            // the replay signature was found
    uint32_t signatureOffset;
    uint32_t headerVersion;    // as stored at 0x24 (0 without the signature)
    uint32_t headerSize;       // where the blocks begin, from the signature: 64 or 68
    char product[5];           // "WAR3" or "W3XP" in a version-1 header, else empty
    uint32_t patch;
    uint16_t build;
    uint16_t flags;
    uint32_t durationMs;
    uint32_t blockHeaderSize;  // 8 or 12
    uint32_t observerTeam;     // the team of observers: 12, or 24 from 1.29 on
    // A 2.0.x file whose numbering the header cannot tell (no 0x38 record): the
    // data decides it.
    bool numberingOpen;
    ActionSet actions;         // known once the file is loaded
};

const uint32_t kSignatureSize = 28;
const uint32_t kGrbnPrefixSize = 128;

// Whether bytes[0, size) begin with the replay signature.
bool HasSignature(const unsigned char* bytes, size_t size);

// The facts of a container header that begins with the signature at bytes
// (at least 64 bytes available, or it tells nothing) and the reading they choose. A header version other than
// 0 and 1, or a version-1 header of a patch and build no rule places, reads as
// Classic; so does a version-0 header (Early is chosen by the load, only after
// Classic refuses a file of patch 0-2).
ReplayFormat TellFormat(const unsigned char* bytes, size_t size);

// The block header size that the checksum of the first block header confirms:
// 8 or 12, or 0 when neither or both layouts match. first holds up to 12 bytes.
uint32_t BlockHeaderSizeByChecksum(const unsigned char* first, size_t size);

// The action layout of a reading (Renumbered only once the numbering is known).
ActionSet ActionSetOf(const ReplayFormat& format, bool renumbered);

// "classic", "1.00-1.02", "1.07-1.12", "1.13-1.14", "1.14b-1.31" or "Reforged".
const char* FormatRangeName(FormatRange range);
