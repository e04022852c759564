#include "container/ReplayFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "base/Compat.h"
#include "base/Diagnostics.h"
#include "base/LittleEndian.h"
#include "container/BlockInflate.h"
#include "container/Checksums.h"

namespace {

const unsigned kHeaderSize = 64;  // also where the first block begins
const unsigned kBlockHeaderSize = 8;
// Blocks of up to this many compressed bytes go through the call's own buffer.
const unsigned kInputBufferSize = 8200;

// Reads count bytes unless the file ends or fails first; a plain _read may
// return fewer than asked. Returns the number of bytes read; *failed (when
// given) tells a failed read from the end of the file, with errno kept.
unsigned ReadFully(int fd, void* buffer, unsigned count, bool* failed = nullptr)
{
    unsigned char* at = static_cast<unsigned char*>(buffer);
    unsigned done = 0;
    while (done < count) {
        int got = _read(fd, at + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (failed != nullptr)
                *failed = got < 0;
            break;
        }
        done += static_cast<unsigned>(got);
    }
    return done;
}

// The block stream, read ahead in large pieces: a replay holds thousands of small
// blocks, and two reads of the file for each one cost more than the copies. The
// bytes arrive as they are in the file, and a file that ends early gives fewer.
class BlockStream {
public:
    explicit BlockStream(int fd) : fd_(fd) {}

    // Copies count bytes to buffer unless the file ends or fails first. Returns
    // the number of bytes copied.
    unsigned Read(void* buffer, unsigned count)
    {
        unsigned char* to = static_cast<unsigned char*>(buffer);
        unsigned done = 0;
        while (done < count) {
            if (at_ == have_ && !Refill())
                break;
            unsigned piece = have_ - at_ < count - done ? have_ - at_ : count - done;
            memcpy(to + done, ahead_ + at_, piece);
            at_ += piece;
            done += piece;
        }
        return done;
    }

private:
    bool Refill()
    {
        int got = _read(fd_, ahead_, sizeof ahead_);
        at_ = 0;
        have_ = got > 0 ? static_cast<unsigned>(got) : 0;
        return have_ > 0;
    }

    int fd_;
    unsigned at_ = 0;
    unsigned have_ = 0;
    unsigned char ahead_[64 * 1024];
};

void NoteDamage(Damage* damage, DamageKind kind, uint32_t block, const ReplayFile* file)
{
    if (damage->kind != DamageKind::None)
        return;
    damage->kind = kind;
    damage->block = block;
    damage->blocks = static_cast<uint32_t>(file->header.blockCount);
}

// Decompresses the blocks into file->data, each into a slot of
// min(decompressedSize, room left). Stops quietly where the file ends, or where a
// temporary input buffer cannot be had (the blocks before it stay). A 1.00-1.02
// file has its checksums checked on the way (file->damage), for the reading of
// its own that follows when the classic one refuses it.
void ReadBlocks(int fd, ReplayFile* file, const DiagnosticSink* sink)
{
    unsigned char input[kInputBufferSize];
    BlockStream stream(fd);
    uint32_t remaining = file->header.dataSize;
    uint32_t position = 0;
    const bool checked = file->format.earlyFallback;
    if (checked && !ContainerHeaderCrcOk(reinterpret_cast<const unsigned char*>(&file->header), kHeaderSize))
        NoteDamage(&file->damage, DamageKind::HeaderChecksum, 0, file);

    for (int32_t i = 0; i < file->header.blockCount; ++i) {
        BlockHeader block;
        if (stream.Read(&block, kBlockHeaderSize) != kBlockHeaderSize)
            break;

        unsigned char* source = input;
        unsigned char* temporary = nullptr;
        if (block.compressedSize > kInputBufferSize) {
            ReportNotice(sink, "Too big - creating temp buffer!\n");
            temporary = static_cast<unsigned char*>(malloc(block.compressedSize));
            if (temporary == nullptr) {
                ReportError(sink, "malloc");
                return;
            }
            source = temporary;
        }

        if (stream.Read(source, block.compressedSize) != block.compressedSize) {
            free(temporary);
            break;
        }
        if (checked) {
            const unsigned char* head = reinterpret_cast<const unsigned char*>(&block);
            if (!BlockSumsOk(head, kBlockHeaderSize, source, block.compressedSize))
                NoteDamage(&file->damage, DamageKind::BlockChecksum, static_cast<uint32_t>(i) + 1, file);
        }

        // uncompress writes no more than the slot; a stream that fails or comes
        // out short still has its slot given out.
        uint32_t slot = block.decompressedSize < remaining ? block.decompressedSize : remaining;
        uLongf written = slot;
        uncompress(file->data + position, &written, source, block.compressedSize);
        free(temporary);

        position += slot;
        remaining -= slot;
    }
}

// A block of the later readings never states more than this (the game writes
// 8192 bytes a block, the last one padded).
const uint32_t kMostBlockSize = 8192;

// A block cannot give more than this many bytes for each byte of its stream
// (a 258-byte match in two bits).
const uint64_t kMostInflatedPerByte = 1032;

// Where each block of a version-1 file lies in bytes[0, size) (the file from its
// first block header on) and where its output goes: block headers of
// format.blockHeaderSize bytes, each block's output placed behind the one before,
// until the data buffer is full (the last block's output may reach past it:
// *extent is where the last one ends). Each block placed has passed its checks,
// or, when lenient, is placed as far as its bytes can give whatever they failed.
// The first failure goes into *damage; false when it refuses the file (not
// lenient). *filled is the data the blocks placed give (dataSize when they fill
// it). places holds room for min(blockCount, size / header size).
bool PlaceVersionedBlocks(const unsigned char* bytes, uint32_t size, const ReplayFile* file, bool lenient,
                          BlockPlace* places, size_t* count, uint64_t* extent, uint32_t* filled, Damage* damage)
{
    uint32_t headerSize = file->format.blockHeaderSize;
    uint32_t remaining = file->header.dataSize;
    uint32_t position = 0, offset = 0;
    *count = 0;
    *extent = 0;
    *filled = 0;
    int32_t i = 0;
    for (; i < file->header.blockCount && remaining > 0; ++i) {
        uint32_t block = static_cast<uint32_t>(i) + 1;
        if (size - offset < headerSize) {
            NoteDamage(damage, DamageKind::BlockCutShort, block, file);
            return lenient;
        }
        const unsigned char* head = bytes + offset;
        uint32_t compressed = headerSize == 8 ? ReadU16(head) : ReadU32(head);
        uint32_t decompressed = headerSize == 8 ? ReadU16(head + 2) : ReadU32(head + 4);
        offset += headerSize;
        if (compressed > size - offset) {
            NoteDamage(damage, DamageKind::BlockCutShort, block, file);
            return lenient;
        }
        if (!BlockSumsOk(head, headerSize, bytes + offset, compressed)) {
            NoteDamage(damage, DamageKind::BlockChecksum, block, file);
            if (!lenient)
                return false;
        }
        uint64_t most = kMostInflatedPerByte * compressed;
        if (most > kMostBlockSize)
            most = kMostBlockSize;
        if (decompressed > most) {
            NoteDamage(damage, DamageKind::BlockCorrupted, block, file);
            if (!lenient)
                return false;
            decompressed = static_cast<uint32_t>(most);
        }
        uint32_t slot = decompressed < remaining ? decompressed : remaining;
        places[(*count)++] = BlockPlace{offset, compressed, position, decompressed};
        *extent = static_cast<uint64_t>(position) + decompressed;
        offset += compressed;
        position += slot;
        remaining -= slot;
        *filled = position;
    }
    if (remaining > 0) {
        NoteDamage(damage, DamageKind::DataShort, 0, file);
        return lenient;
    }
    return true;
}

// Inflates the blocks placed, for a lenient read: each block that does not
// inflate whole keeps what zlib decodes of it, the rest of its slot zero.
BlocksInflated InflateWhatComes(unsigned char* bytes, const BlockPlace* places, size_t count, unsigned char* data,
                                const ReplayFile* file, Damage* damage)
{
    size_t from = 0;
    while (from < count) {
        size_t failed = 0;
        BlocksInflated inflated =
            InflateBlocks(bytes, places + from, count - from, data, LoadInflater(), 0, &failed);
        if (inflated == BlocksInflated::NoMemory)
            return inflated;
        if (inflated == BlocksInflated::Whole)
            break;
        size_t at = from + failed;
        NoteDamage(damage, DamageKind::BlockCorrupted, static_cast<uint32_t>(at) + 1, file);
        const BlockPlace& place = places[at];
        memset(data + place.target, 0, place.size);
        BlockInflater* zlib = NewBlockInflater(Inflater::Zlib);
        if (zlib == nullptr)
            return BlocksInflated::NoMemory;
        InflateBlock(zlib, bytes + place.source, place.compressed, data + place.target, place.size);
        ReleaseBlockInflater(zlib);
        from = at + 1;
    }
    return BlocksInflated::Whole;
}

// The blocks of a version-1 file, from bytes[0, size) into a new file->data:
// every block placed, then inflated (BlockInflate.h) as a whole. False when the
// file is refused (*damage) or memory runs out (*wanted).
bool ReadVersionedBlocks(unsigned char* bytes, uint32_t size, ReplayFile* file, bool lenient, Damage* damage,
                         uint64_t* wanted)
{
    size_t room = size / file->format.blockHeaderSize;
    size_t blocks = file->header.blockCount > 0 ? static_cast<size_t>(file->header.blockCount) : 0;
    if (blocks > room)
        blocks = room;
    size_t placesSize = (blocks != 0 ? blocks : 1) * sizeof(BlockPlace);
    BlockPlace* places = static_cast<BlockPlace*>(malloc(placesSize));
    if (places == nullptr) {
        *wanted = placesSize;
        return false;
    }
    size_t count = 0;
    uint64_t extent = 0;
    uint32_t filled = 0;
    bool read = PlaceVersionedBlocks(bytes, size, file, lenient, places, &count, &extent, &filled, damage);
    if (read) {
        // Zero-filled as every data buffer is; the blocks write every byte up to
        // where the last one ends, so only the rest is cleared. malloc(0) may be null.
        uint64_t allocated = extent > filled ? extent : filled;
        if (allocated == 0)
            allocated = 1;
        file->data = allocated <= SIZE_MAX ? static_cast<unsigned char*>(malloc(static_cast<size_t>(allocated)))
                                           : nullptr;
        file->dataLength = filled;
        if (file->data == nullptr) {
            *wanted = allocated;
            read = false;
        } else {
            uint64_t written = count == 0 ? 0 : extent;
            memset(file->data + written, 0, static_cast<size_t>(allocated - written));
        }
    }
    if (read) {
        size_t failed = 0;
        BlocksInflated inflated = lenient ? InflateWhatComes(bytes, places, count, file->data, file, damage)
                                          : InflateBlocks(bytes, places, count, file->data, LoadInflater(), 0, &failed);
        if (inflated == BlocksInflated::NoMemory) {
            *wanted = sizeof(z_stream);
            read = false;
        } else if (inflated == BlocksInflated::Corrupted) {
            NoteDamage(damage, DamageKind::BlockCorrupted, static_cast<uint32_t>(failed) + 1, file);
            read = false;
        }
    }
    free(places);
    return read;
}

// Where the version-1 header of a prefixed file begins, from the prefix's own size
// field; 0 when the first bytes are no such prefix.
uint32_t PrefixedSignatureOffset(const unsigned char* first)
{
    if (memcmp(first, "GRBN", 4) != 0)
        return 0;
    // Within what a 32-bit seek reaches.
    uint32_t area = ReadU32(first + 0x0C);
    return area <= 0x7FFFFFFFu - kGrbnPrefixSize ? kGrbnPrefixSize + area : 0;
}

// The bytes of the file from `from` to its end, at most `limit` of them, in a new
// buffer the caller frees (*size of them); null when memory runs out.
unsigned char* ReadRest(int fd, int64_t from, int64_t limit, uint32_t* size)
{
    long end = _lseek(fd, 0, SEEK_END);
    int64_t left = end > from ? end - from : 0;
    if (left > limit)
        left = limit;
    unsigned char* bytes = static_cast<unsigned char*>(malloc(left != 0 ? static_cast<size_t>(left) : 1));
    if (bytes == nullptr)
        return nullptr;
    _lseek(fd, static_cast<long>(from), SEEK_SET);
    *size = ReadFully(fd, bytes, static_cast<unsigned>(left));
    return bytes;
}

// Reads the rest of a file in the version-1 layout: the header at
// format.signatureOffset is in file->header, file->data is null. The file's
// bytes up to its stated size are read whole, then inflated block by block.
// False when memory runs out (*wanted) or the blocks are damaged (*damage) and
// the rules are not lenient.
bool ReadVersioned(int fd, ReplayFile* file, bool lenient, Damage* damage, uint64_t* wanted)
{
    int64_t firstBlock = static_cast<int64_t>(file->format.signatureOffset) + file->format.headerSize;
    // Nothing beyond the size the header states is read; what lies there is no
    // part of the replay.
    uint32_t stated = ReadU32(reinterpret_cast<const unsigned char*>(&file->header) + 0x20);
    int64_t limit = stated > file->format.headerSize ? stated - file->format.headerSize : 0;
    uint32_t size = 0;
    unsigned char* bytes = ReadRest(fd, firstBlock, limit, &size);
    if (bytes == nullptr) {
        *wanted = static_cast<uint64_t>(limit);
        return false;
    }

    // The first block header tells its own size by its checksum; the version tells
    // it when the checksum cannot.
    uint32_t headerSize = BlockHeaderSizeByChecksum(bytes, size < 12 ? size : 12);
    if (headerSize != 0)
        file->format.blockHeaderSize = headerSize;

    bool read = ReadVersionedBlocks(bytes, size, file, lenient, damage, wanted);
    free(bytes);
    return read;
}

// Whether the version-1 header at the file's signature passes its CRC.
bool VersionedHeaderCrcOk(int fd, const ReplayFile* file)
{
    unsigned char header[68];
    long at = static_cast<long>(file->format.signatureOffset);
    return _lseek(fd, at, SEEK_SET) == at && ReadFully(fd, header, sizeof header) == sizeof header &&
           ContainerHeaderCrcOk(header, sizeof header);
}

// The version-1 header behind a prefix of the file, into file: true when there
// is one that a reading places. file->header holds the file's first bytes.
bool FindPrefixedHeader(int fd, ReplayFile* file)
{
    const unsigned char* first = reinterpret_cast<const unsigned char*>(&file->header);
    uint32_t offset = PrefixedSignatureOffset(first);
    if (offset == 0 || _lseek(fd, static_cast<long>(offset), SEEK_SET) != static_cast<long>(offset))
        return false;
    ReplayHeader inner;
    if (ReadFully(fd, &inner, kHeaderSize) != kHeaderSize)
        return false;
    ReplayFormat format = TellFormat(reinterpret_cast<const unsigned char*>(&inner), kHeaderSize);
    if (!VersionedContainer(format))
        return false;
    format.signatureOffset = offset;
    file->header = inner;
    file->format = format;
    return true;
}

// Whether the file holds fewer bytes than its signed container header says it
// has from the signature on (a header without the signature declares nothing),
// or than a prefix says lie in front of the header.
bool ShorterThanDeclared(const ReplayFile& file, long long fileSize)
{
    if (!file.format.signature) {
        uint32_t offset = PrefixedSignatureOffset(reinterpret_cast<const unsigned char*>(&file.header));
        return offset != 0 && static_cast<long long>(offset) + kHeaderSize > fileSize;
    }
    uint32_t declared = ReadU32(reinterpret_cast<const unsigned char*>(&file.header) + 0x20);
    return static_cast<long long>(declared) > fileSize - static_cast<long long>(file.format.signatureOffset);
}

// Tells the caller why there is no file, and reports it to the sink only when
// the caller does not take the reason (it says it itself then).
void Refuse(FileOutcome* outcome, FileProblem problem, int error, bool report, const DiagnosticSink* sink)
{
    outcome->problem = problem;
    outcome->systemError = error;
    if (!report)
        return;
    errno = error;
    switch (problem) {
    case FileProblem::CannotOpen:
        ReportError(sink, "open");
        break;
    case FileProblem::NotRegularFile:
        ReportWarning(sink, "open: not a regular file\n");
        break;
    case FileProblem::Empty:
        ReportWarning(sink, "read: empty file\n");
        break;
    case FileProblem::CutShort:
        ReportWarning(sink, "read: cut short\n");
        break;
    case FileProblem::CannotRead:
        ReportError(sink, "read");
        break;
    case FileProblem::NotReplay:
        ReportWarning(sink, "read: not a replay file\n");
        break;
    case FileProblem::Damaged:
    case FileProblem::NoMemory:
    case FileProblem::None:
        break;
    }
}

// The damage said to the sink, unless the caller says it.
void ReportDamage(const Damage& damage, bool report, const DiagnosticSink* sink)
{
    if (!report || damage.kind == DamageKind::None)
        return;
    char text[96];
    DamageText(damage, text, sizeof text);
    ReportWarning(sink, "Error - %s\n", text);
}

// Whether the first bytes of a file (got of them) could begin a replay: the
// signature, or a prefix that may hold one.
bool MayBeReplay(const unsigned char* first, unsigned got)
{
    static const char kSignatureText[] = "Warcraft III recorded game\x1A";
    size_t compared = got < kSignatureSize ? got : kSignatureSize;
    return memcmp(first, kSignatureText, compared) == 0 || (got >= 4 && memcmp(first, "GRBN", 4) == 0) ||
           (got < 4 && memcmp(first, "GRBN", got) == 0);
}

}  // namespace

ReplayFile* ReadReplayFile(const char* path, const DiagnosticSink* sink, FileOutcome* outcome, const ReadRules& rules)
{
    FileOutcome own;
    const bool report = sink == nullptr || !sink->fileProblemsTold;
    FileOutcome* told = outcome != nullptr ? outcome : &own;
    *told = FileOutcome();
    if (path == nullptr)
        return nullptr;
    const bool signatureRequired = rules.signatureRequired && !rules.lenient;

    long long fileSize = 0;
    bool notRegular = false;
    int fd = OpenRegularFile(path, &fileSize, &notRegular);
    if (fd < 0) {
        Refuse(told, notRegular ? FileProblem::NotRegularFile : FileProblem::CannotOpen, notRegular ? 0 : errno,
               report, sink);
        return nullptr;
    }

    ReplayFile* file = static_cast<ReplayFile*>(malloc(sizeof(ReplayFile)));
    if (file == nullptr) {
        ReportError(sink, "malloc");
        told->memoryWanted = sizeof(ReplayFile);
        Refuse(told, FileProblem::NoMemory, 0, false, sink);
        _close(fd);
        return nullptr;
    }
    file->data = nullptr;
    file->dataLength = 0;
    file->damage = Damage();

    bool failed = false;
    unsigned got = ReadFully(fd, &file->header, kHeaderSize, &failed);
    if (got != kHeaderSize) {
        int error = errno;
        bool replay = MayBeReplay(reinterpret_cast<const unsigned char*>(&file->header), got);
        _close(fd);
        free(file);
        if (failed)
            Refuse(told, FileProblem::CannotRead, error, report, sink);
        else if (got != 0 && signatureRequired && !replay)
            Refuse(told, FileProblem::NotReplay, 0, report, sink);
        else
            Refuse(told, got == 0 ? FileProblem::Empty : FileProblem::CutShort, 0, report, sink);
        return nullptr;
    }

    file->format = TellFormat(reinterpret_cast<const unsigned char*>(&file->header), kHeaderSize);
    bool versioned = VersionedContainer(file->format) || FindPrefixedHeader(fd, file);
    if (!versioned && !file->format.signature) {
        if (signatureRequired) {
            _close(fd);
            free(file);
            Refuse(told, FileProblem::NotReplay, 0, report, sink);
            return nullptr;
        }
        // Read the classic way, as asked; a lenient reader says so.
        if (rules.lenient)
            file->damage.kind = DamageKind::NoSignature;
    }
    // A header that fails its CRC says nothing reliable of the file's size. One
    // that says it is 68 bytes long, but whose version or patch no reading
    // places, is a version-1 header that a change has made unreadable, unless
    // its CRC says otherwise.
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&file->header);
    bool saysVersioned = file->format.signature && ReadU32(raw + 0x1C) == 0x44 && signatureRequired;
    if ((versioned || saysVersioned) && !VersionedHeaderCrcOk(fd, file)) {
        NoteDamage(&file->damage, DamageKind::HeaderChecksum, 0, file);
        if (!rules.lenient) {
            told->damage = file->damage;
            _close(fd);
            free(file);
            Refuse(told, FileProblem::Damaged, 0, false, sink);
            ReportDamage(told->damage, report, sink);
            return nullptr;
        }
    }
    // Said beside the record where one comes back: a classic file keeps the
    // blocks it holds whole, for whoever shows cut files.
    if (ShorterThanDeclared(*file, fileSize))
        told->problem = FileProblem::CutShort;
    uint64_t wanted = 0;
    if (versioned) {
        bool read = ReadVersioned(fd, file, rules.lenient, &file->damage, &wanted);
        _close(fd);
        told->damage = file->damage;
        ReportDamage(file->damage, report, sink);
        if (!read) {
            if (wanted != 0) {
                ReportError(sink, "malloc");
                told->memoryWanted = wanted;
                told->problem = FileProblem::NoMemory;
            } else if (told->problem != FileProblem::CutShort) {
                told->problem = FileProblem::Damaged;
            }
            ReleaseReplayFile(file);
            return nullptr;
        }
        return file;
    }

    // The blocks start at 64 whatever the header says about its own size.
    _lseek(fd, kHeaderSize, SEEK_SET);

    // Zero-filled, so bytes that no block writes read as 0 rather than as
    // leftovers; calloc also spares touching a large buffer page by page, so the
    // pages that no block or walk reaches cost nothing. A byte is asked for at
    // least, as calloc(0) may give null.
    uint32_t dataSize = file->header.dataSize;
    file->data = static_cast<unsigned char*>(calloc(dataSize != 0 ? dataSize : 1, 1));
    if (file->data == nullptr) {
        ReportError(sink, "malloc");
        told->memoryWanted = dataSize;
        told->problem = FileProblem::NoMemory;
        _close(fd);
        free(file);
        return nullptr;
    }
    file->dataLength = dataSize;

    ReadBlocks(fd, file, sink);
    _close(fd);
    if (rules.lenient)
        told->damage = file->damage;
    return file;
}

void DamageText(const Damage& damage, char* text, size_t size)
{
    unsigned long block = damage.block;
    unsigned long blocks = damage.blocks;
    switch (damage.kind) {
    case DamageKind::None:
        snprintf(text, size, "no damage");
        return;
    case DamageKind::HeaderChecksum:
        snprintf(text, size, "the header fails its checksum");
        return;
    case DamageKind::BlockChecksum:
        snprintf(text, size, "block %lu of %lu fails its checksum", block, blocks);
        return;
    case DamageKind::BlockCorrupted:
        snprintf(text, size, "block %lu of %lu is corrupted", block, blocks);
        return;
    case DamageKind::BlockCutShort:
        snprintf(text, size, "block %lu of %lu is cut short", block, blocks);
        return;
    case DamageKind::DataShort:
        snprintf(text, size, "the blocks hold less than the header declares");
        return;
    case DamageKind::NoSignature:
        snprintf(text, size, "not a replay file");
        return;
    }
    snprintf(text, size, "damaged");
}

const char* DamageReason(DamageKind kind)
{
    switch (kind) {
    case DamageKind::None:
        return "none";
    case DamageKind::HeaderChecksum:
        return "header checksum";
    case DamageKind::BlockChecksum:
        return "checksum";
    case DamageKind::BlockCorrupted:
        return "inflate";
    case DamageKind::BlockCutShort:
        return "cut short";
    case DamageKind::DataShort:
        return "short data";
    case DamageKind::NoSignature:
        return "no signature";
    }
    return "damaged";
}

void ReleaseReplayFile(ReplayFile* file)
{
    if (file == nullptr)
        return;
    free(file->data);
    file->data = nullptr;
    free(file);
}
