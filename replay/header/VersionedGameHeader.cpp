/*
 * Walks a replay's game header front to back with one cursor and fills a GameInfo from it: texts
 * and masked settings first, then the player records, then the slots that give those players team,
 * colour and race. Each stage moves the cursor to where the next one reads, and a failed bounds
 * check or allocation ends the parse with false. Order matters: the player table needs the count
 * that follows the settings, slots look players up by id, and the full names come last, from
 * metadata records whose range was noted on the way past.
 */
#include "header/VersionedGameHeader.h"

// The game header as every format version other than the classic reading lays it
// out (see VersionedGameHeader.h). Every read is bounded by the data, as in the classic walk.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Diagnostics.h"
#include "base/LittleEndian.h"
#include "container/ReplayFile.h"
#include "header/HeaderWalk.h"
#include "header/Protobuf.h"

using header_walk::AddComputer;
using header_walk::MakePlayerTable;
using header_walk::Place;
using header_walk::PlayerRecordInside;
using header_walk::Walk;

namespace {

const int64_t kSettingsLead = 13;  // decoded settings bytes before the map path
// Four bytes at 9 to 12, ending right where the map path begins, so a size of kSettingsLead is
// enough to read them.
const size_t kMapChecksumAt = 9;   // in the decoded settings
const size_t kSha1Size = 20;
const uint8_t kPlayerKind = 0x16;
const uint8_t kSlotKind = 0x19;
const uint8_t kMetadataOld = 0x39;
const uint8_t kMetadataNew = 0x38;
const uint8_t kProfiles = 3;
const uint8_t kSlotUsed = 2;
const uint8_t kSelectableRace = 0x40;
const char kLadderGameName[] = "BNet";
const uint16_t kMultiplayer = 0x8000;  // of the container header's flags

// Groups of a mask byte and up to seven data bytes; a data byte whose mask bit is
// clear is stored one higher. Returns the decoded length.
size_t DecodeSettings(const unsigned char* stored, size_t length, unsigned char* decoded)
{
    size_t count = 0;
    uint8_t mask = 0;
    for (size_t j = 0; j < length; ++j) {
        // Every eighth byte, from index 0 on, is a mask and yields no output, so 16 stored bytes
        // decode to 14. Bit 0 of a mask is unused. With mask 0x02 the byte at index 1 is kept as
        // it is, while the one at index 2 is stored as 0x42 and decodes to 0x41.
        if (j % 8 == 0) {
            mask = stored[j];
            continue;
        }
        bool asStored = (mask >> (j % 8)) & 1;
        decoded[count++] = asStored ? stored[j] : static_cast<unsigned char>(stored[j] - 1);
    }
    return count;
}

char* CopyText(const unsigned char* text, size_t length)
{
    char* copy = static_cast<char*>(malloc(length + 1));
    if (copy != nullptr) {
        memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// The map path and the creator from the decoded settings; false when the
// settings end before them or memory runs out.
bool TakeSettings(GameInfo* info, const unsigned char* stored, size_t length, const DiagnosticSink* sink)
{
    // Decoding never lengthens the data, so the stored length is room enough. At least one byte is
    // requested because malloc(0) may return null, which would pass for a lack of memory.
    unsigned char* decoded = static_cast<unsigned char*>(malloc(length != 0 ? length : 1));
    if (decoded == nullptr) {
        ReportError(sink, "malloc");
        return false;
    }
    size_t size = DecodeSettings(stored, length, decoded);
    if (size >= sizeof info->settings) {
        memcpy(info->settings, decoded, sizeof info->settings);
        info->hasSettings = true;
    }
    if (size >= kSettingsLead) {
        info->mapChecksum = ReadU32(decoded + kMapChecksumAt);
        info->hasMapChecksum = true;
    }
    bool ok = false;
    if (size > kSettingsLead) {
        const unsigned char* path = decoded + kSettingsLead;
        size_t left = size - kSettingsLead;
        // The path must have its NUL or the settings are refused. The creator may lack one, and
        // then runs to the end of the decoded bytes.
        const void* end = memchr(path, 0, left);
        if (end != nullptr) {
            size_t pathLength = static_cast<const unsigned char*>(end) - path;
            const unsigned char* creator = path + pathLength + 1;
            left -= pathLength + 1;
            const void* creatorEnd = memchr(creator, 0, left);
            size_t creatorLength = creatorEnd != nullptr
                                       ? static_cast<size_t>(static_cast<const unsigned char*>(creatorEnd) - creator)
                                       : left;
            // From 1.26 on the map's SHA-1 stands behind an empty third text.
            if (creatorEnd != nullptr && left - creatorLength - 1 >= 1 + kSha1Size && creator[creatorLength + 1] == 0) {
                // Worked example: for a creator of 3 characters, its NUL is at 3, the empty text's
                // NUL at 4 and the hash at 5 to 24, so left must be at least 25. That is what the
                // condition asks for: 25 - 3 - 1 = 21 bytes.
                memcpy(info->mapSha1, creator + creatorLength + 2, kSha1Size);
                info->hasMapSha1 = true;
            }
            info->mapPath = CopyText(path, pathLength);
            info->trailingText = CopyText(creator, creatorLength);
            ok = info->mapPath != nullptr && info->trailingText != nullptr;
            if (!ok)
                ReportError(sink, "malloc");
        }
    }
    free(decoded);
    if (!ok)
        return false;
    // Paths of later versions use forward slashes.
    char* name = info->mapPath;
    for (char* c = info->mapPath; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/')
            name = c + 1;
    // mapName points into mapPath's buffer and is no allocation of its own. Cutting the extension
    // below therefore shortens mapPath too: "Maps/a.b/Echo.w3x" becomes "Maps/a.b/Echo" and
    // mapName "Echo". The search starts at the name, so dots in directories do not count.
    info->mapName = name;
    char* dot = strrchr(name, '.');
    if (dot != nullptr)
        *dot = '\0';
    return true;
}

// The name points into the message's bytes and has no NUL, so it must be used with its length and
// while those bytes exist.
struct Profile {
    uint32_t id;
    const unsigned char* name;
    size_t length;
};

// One profile message: field 1 the player id, field 2 the full name.
bool ReadProfile(const unsigned char* bytes, size_t length, Profile* profile)
{
    ProtoMessage message(bytes, length);
    ProtoField field;
    bool hasId = false;
    *profile = Profile{0, nullptr, 0};
    // Fields may come in any order, and a repeated one replaces the earlier value. hasId tells an
    // id of 0 from a missing one.
    while (message.Next(&field)) {
        if (field.number == 1 && field.wireType == 0) {
            profile->id = static_cast<uint32_t>(field.value);
            hasId = true;
        } else if (field.number == 2 && field.wireType == 2) {
            profile->name = field.bytes;
            profile->length = field.length;
        }
    }
    return hasId && profile->name != nullptr;
}

// Calls take(profile) for each profile of a subtype-3 payload: a list of profile
// messages in field 1 (saved by the game), or one profile itself (server-written).
template <typename Take>
void ForEachProfile(const unsigned char* payload, size_t length, Take take)
{
    ProtoMessage message(payload, length);
    ProtoField field;
    Profile profile{0, nullptr, 0};
    if (!message.Next(&field))
        return;
    // The first field decides the form. A list opens with a length-delimited field 1, while a lone
    // profile has its id there as a varint. The lone profile is read again from the payload's
    // start because this message has already moved past its first field.
    if (field.number != 1 || field.wireType != 2) {
        if (ReadProfile(payload, length, &profile))
            take(profile);
        return;
    }
    do {
        if (field.number == 1 && field.wireType == 2 && ReadProfile(field.bytes, field.length, &profile))
            take(profile);
    } while (message.Next(&field));
}

// The player whose record holds a shortened name (a proper prefix of the profile's)
// and the profile to take it from.
PlayerRecord* Shortened(const GameInfo* info, const Profile& profile)
{
    PlayerRecord* record = FindPlayer(info, profile.id);
    if (record == nullptr)
        return nullptr;
    size_t length = strlen(record->name);
    // The length test comes first, so memcmp stays inside the profile's name: "Anna" matches
    // "Anna#12", but an equal name does not. A name with a NUL inside is refused, since it would
    // end early as a C string.
    if (length >= profile.length || memcmp(record->name, profile.name, length) != 0 ||
        memchr(profile.name, 0, profile.length) != nullptr)
        return nullptr;
    return record;
}

// Gives shortened names their full text, from the profiles of the metadata
// records at [first, end) of the data; the texts live in info->fullNames.
bool TakeFullNames(GameInfo* info, const Cursor& walk, int64_t first, int64_t end, const DiagnosticSink* sink)
{
    // Runs over the same records twice, first to add up the sizes, then to copy. Each pass works
    // on copies of the cursor, so the caller's position does not move.
    auto eachProfile = [&](auto take) {
        for (int64_t at = first; at < end;) {
            Cursor record = walk;
            record.position = at;
            uint8_t subtype = 0;
            uint32_t length = 0;  // the walk that found the records checked their bytes
            if (!record.Read8(1, &subtype) || !record.Read32(2, &length))
                return;
            size_t count;
            const unsigned char* payload = record.Rest(6, &count);
            if (subtype == kProfiles && length <= count)
                ForEachProfile(payload, length, take);
            at += 6 + static_cast<int64_t>(length);
        }
    };
    size_t needed = 0;
    eachProfile([&](const Profile& profile) {
        if (Shortened(info, profile) != nullptr)
            needed += profile.length + 1;
    });
    if (needed == 0)
        return true;
    info->fullNames = static_cast<char*>(malloc(needed));
    if (info->fullNames == nullptr) {
        ReportError(sink, "malloc");
        return false;
    }
    char* next = info->fullNames;
    // Names change during this pass, yet the buffer suffices. For a record "An", profiles "Anna"
    // and "Annabel" counted 5 + 8 = 13 bytes. In that order both are written; in the other order
    // only "Annabel" is, as "Anna" no longer extends the name. Whatever matches a lengthened name
    // also matched the short one.
    eachProfile([&](const Profile& profile) {
        PlayerRecord* record = Shortened(info, profile);
        if (record == nullptr)
            return;
        memcpy(next, profile.name, profile.length);
        next[profile.length] = '\0';
        record->name = next;
        next += profile.length + 1;
    });
    return true;
}

// Applies one used slot, the index-th; false when its fields lie outside the data.
bool ApplySlot(const Walk& walk, int64_t slot, int64_t width, uint8_t index)
{
    GameInfo* info = walk.info;
    const Cursor& cursor = walk.cursor;
    uint8_t id, status, computer, team, colour, race;
    if (!cursor.Read8(slot, &id) || !cursor.Read8(slot + 2, &status) || !cursor.Read8(slot + 3, &computer) ||
        !cursor.Read8(slot + 4, &team) || !cursor.Read8(slot + 5, &colour) || !cursor.Read8(slot + 6, &race))
        return false;
    if (status != kSlotUsed)
        return true;
    PlayerRecord* record = nullptr;
    if (computer != 0) {
        bool inside;
        record = AddComputer(walk, slot, width, &inside);
        if (!inside)
            return false;
    } else {
        record = FindPlayer(info, id);
    }
    // A used slot without a record is skipped and does not fail the header.
    if (record == nullptr)
        return true;
    record->team = team;
    record->colour = colour;
    record->race = race & ~kSelectableRace;
    record->hasSlot = true;
    record->slot = index;
    return true;
}

}  // namespace

bool ParseVersionedGameHeader(GameInfo* info, const ReplayFile* file, int32_t* dataStart,
                              const DiagnosticSink* sink)
{
    Walk walk;
    if (file == nullptr)
        return false;
    PlayerNode* host = header_walk::Begin(&walk, info, file, dataStart, sink, static_cast<int32_t>(file->format.patch),
                                          file->format.durationMs);
    if (host == nullptr)
        return false;
    const ReplayFormat& format = file->format;
    Cursor& cursor = walk.cursor;
    auto moveTo = [&](int64_t position) { walk.MoveTo(position); };
    host->record->race &= ~kSelectableRace;

    // Game name, second text, masked settings.
    int32_t recordSize;
    int64_t length;
    // The positions given to the cursor count from where it stands, so each text is at 0. The
    // extra 1 steps over its NUL.
    for (int text = 0; text < 2; ++text) {
        if (!cursor.TextLength(0, &length))
            return false;
        if (text == 0)
            info->battleNetLadder = length == 4 && memcmp(cursor.Checked(0), kLadderGameName, 4) == 0;
        moveTo(cursor.position + length + 1);
    }
    if (!cursor.TextLength(0, &length) ||
        !TakeSettings(info, cursor.Checked(0), static_cast<size_t>(length), sink))
        return false;
    moveTo(cursor.position + length + 1);

    uint32_t count, gameType;
    if (!cursor.Read32(0, &count) || !cursor.Read32(4, &gameType) || !cursor.Has(8, 4))
        return false;
    info->playerCount = static_cast<int32_t>(count);
    info->gameType = static_cast<uint8_t>(gameType);
    info->hasGameFlags = true;
    info->gameFlags = gameType;
    info->sizedLadders = format.range == FormatRange::Reforged;
    info->singlePlayer = (format.flags & kMultiplayer) == 0;
    // A stored count of 0x80000000 or more turns negative here and is refused before a table is
    // made for it.
    if (info->playerCount < 0)
        return false;
    if (!MakePlayerTable(walk, count, false))
        return false;
    // The host's record was read before the count was known, so it is placed only now, ahead of
    // the 0x16 players.
    Place(info, host, sink);
    moveTo(cursor.position + 12);

    uint8_t kind;
    while (cursor.Read8(0, &kind) && kind == kPlayerKind) {
        if (!PlayerRecordInside(cursor, 1))
            return false;
        PlayerNode* node = new (std::nothrow) PlayerNode();
        if (node == nullptr) {
            ReportError(sink, "malloc");
            return false;
        }
        node->record = GetPlayer(cursor.Checked(1), &recordSize, sink);
        if (node->record == nullptr) {
            // The node is not in the player list until Place runs, so it has to be freed here.
            delete node;
            return false;
        }
        node->record->race &= ~kSelectableRace;
        moveTo(cursor.position + 1 + recordSize + 4);
        Place(info, node, sink);
    }

    int64_t metadata = cursor.position;
    while (cursor.Read8(0, &kind) && (kind == kMetadataOld || kind == kMetadataNew)) {
        uint32_t size;
        if (!cursor.Read32(2, &size) || !cursor.Has(6, size))
            return false;
        // Once 0x38 has been seen it stays: records 0x39, 0x38, 0x39 leave 0x38.
        if (info->metadataId != kMetadataNew)
            info->metadataId = kind;
        moveTo(cursor.position + 6 + size);
    }

    uint16_t n;
    uint8_t slots;
    if (!cursor.Read8(0, &kind) || kind != kSlotKind || !cursor.Read16(1, &n) || !cursor.Read8(3, &slots) ||
        !cursor.Has(0, 3 + static_cast<int64_t>(n)))
        return false;
    // n counts the bytes behind itself: the slot count, the slots and 6 more. With n = 223 and 24
    // slots the width is (223 - 7) / 24 = 9. ApplySlot reads offsets 0 to 6, hence the minimum of
    // 7, which also refuses an n too small for its slots.
    int64_t width = slots != 0 ? (static_cast<int64_t>(n) - 7) / slots : 0;
    if (slots != 0 && width < 7)
        return false;
    for (int64_t k = 0; k < slots; ++k)
        if (!ApplySlot(walk, 4 + k * width, width, static_cast<uint8_t>(k)))
            return false;
    int64_t seed = 4 + slots * width;
    // In the same example the seed is at 4 + 24 * 9 = 220 and ends at 224, inside the record's 226
    // bytes. A record too short for it is still accepted, only without a seed.
    if (seed + 4 <= 3 + static_cast<int64_t>(n) && cursor.Read32(seed, &info->randomSeed))
        info->hasRandomSeed = true;
    for (PlayerNode* node = info->playerList; node != nullptr; node = node->next)
        node->record->observerTeam = format.observerTeam;  // computers included
    // The cursor still stands on the 0x19 byte, which is where the metadata records end. This has
    // to be taken before the move past the start record.
    int64_t records = cursor.position;
    moveTo(cursor.position + 3 + n);
    return TakeFullNames(info, cursor, metadata, records, sink);
}
