#include "Output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/Unicode.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef _WIN32
// A Windows console shows bytes in its own code page, not UTF-8: it gets the
// text as UTF-16, read by the rule (so --tsv's bytes show as the dialog shows
// them). Pipes and files get the UTF-8 bytes. Null when stdout is no console.
static HANDLE ConsoleOut()
{
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

static bool WriteConsoleText(HANDLE console, const std::string& text)
{
    std::u16string wide = TextToUtf16(text.data(), text.size());
    const size_t kPiece = 8192;  // older consoles refuse very long writes
    for (size_t at = 0; at < wide.size();) {
        size_t n = std::min(kPiece, wide.size() - at);
        // Keep a surrogate pair together.
        if (n == kPiece && wide[at + n - 1] >= 0xD800 && wide[at + n - 1] <= 0xDBFF)
            --n;
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(n), &written, nullptr) || written == 0)
            return false;
        at += written;
    }
    return true;
}
#endif

// -o writes to a temporary file beside its target, renamed over it at the end:
// a run that fails (a full disk) leaves the target as it was.
#ifdef _WIN32
static std::wstring Wide(const std::string& utf8)
{
    std::u16string wide = TextToUtf16(utf8.data(), utf8.size());
    return std::wstring(wide.begin(), wide.end());
}

static FILE* OpenTemporary(const char* target, std::string* temporary)
{
    for (unsigned n = 0; n < 100; ++n) {
        *temporary = std::string(target) + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n) + ".tmp";
        int fd = _wopen(Wide(*temporary).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            FILE* file = _fdopen(fd, "wb");
            if (file == nullptr)
                _close(fd);
            return file;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

static bool RenameOver(const std::string& from, const char* to)
{
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0 ||
           (errno = EACCES, false);
}

static void RemoveFile(const std::string& path)
{
    _wremove(Wide(path).c_str());
}
#else
static FILE* OpenTemporary(const char* target, std::string* temporary)
{
    for (unsigned n = 0; n < 100; ++n) {
        *temporary = std::string(target) + "." + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
        int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FILE* file = fdopen(fd, "wb");
            if (file == nullptr)
                close(fd);
            return file;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

static bool RenameOver(const std::string& from, const char* to)
{
    return rename(from.c_str(), to) == 0;
}

static void RemoveFile(const std::string& path)
{
    unlink(path.c_str());
}
#endif

Output::~Output()
{
    // Not closed: the run did not end as it should, and the target stays as it was.
    if (file_ != nullptr && file_ != stdout) {
        fclose(file_);
        RemoveFile(temporary_);
    }
}

bool Output::Open()
{
    if (file_ != nullptr)
        return true;
    if (path_ == nullptr || strcmp(path_, "-") == 0) {
        file_ = stdout;
        return true;
    }
    errno = 0;
    file_ = OpenTemporary(path_, &temporary_);
    if (file_ == nullptr) {
        failed_ = true;
        error_ = errno;
    }
    return file_ != nullptr;
}

void Output::Flush()
{
    if (!toStdout_)
        return;
    WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

namespace {

// Taken pieces for the next views, up to a bound.
std::mutex spareLock;
std::vector<std::string> spares;
const size_t kMostSpares = 64;

}  // namespace

// Pieces of a megabyte or a little more, so that a long view is never copied to
// grow its buffer.
void Output::SetAside()
{
    collected_ += buffer_.size();
    pieces_.push_back(std::move(buffer_));
    buffer_ = std::string();
    {
        std::lock_guard<std::mutex> held(spareLock);
        if (!spares.empty()) {
            buffer_ = std::move(spares.back());
            spares.pop_back();
        }
    }
    buffer_.clear();
    buffer_.reserve(kPiece + kPiece / 4);
}

void Output::Recycle(View& view)
{
    std::lock_guard<std::mutex> held(spareLock);
    for (std::string& piece : view.pieces)
        if (spares.size() < kMostSpares && piece.capacity() >= kPiece)
            spares.push_back(std::move(piece));
    view.pieces.clear();
}

Output::View Output::Collected()
{
    if (!buffer_.empty())
        SetAside();
    View view;
    view.pieces = std::move(pieces_);
    view.flows = std::move(flows_);
    pieces_.clear();
    flows_.clear();
    collected_ = 0;
    return view;
}

void Output::Take(const View& view)
{
    // The last point at which Flow() would have flushed, as it checks the buffer.
    size_t held = buffer_.size();
    size_t start = 0;  // where the buffer would refill after a flush
    size_t flushed = 0;
    bool flushes = false;
    for (size_t at : view.flows) {
        if (held + (at - start) >= kChunk) {
            flushes = true;
            flushed = at;
            start = at;
            held = 0;
        }
    }
    size_t offset = 0;
    if (flushes)
        Flush();
    for (const std::string& piece : view.pieces) {
        size_t end = offset + piece.size();
        if (offset < flushed) {
            size_t n = std::min(end, flushed) - offset;
            WriteOut(piece.data(), n);
            buffer_.append(piece, n, std::string::npos);
        } else {
            buffer_ += piece;
        }
        offset = end;
    }
}

void Output::WriteOut(const char* data, size_t size)
{
    if (failed_ || size == 0 || !Open())
        return;
#ifdef _WIN32
    static HANDLE console = ConsoleOut();
    if (file_ == stdout && console != nullptr) {
        fflush(stdout);
        if (!WriteConsoleText(console, std::string(data, size))) {
            failed_ = true;
            error_ = EIO;
        }
        return;
    }
#endif
    errno = 0;
    if (fwrite(data, 1, size, file_) != size || fflush(file_) != 0) {
        failed_ = true;
        error_ = errno;
    }
}

bool Output::Close()
{
    Flush();
    if (file_ != nullptr && file_ != stdout) {
        errno = 0;
        if (fclose(file_) != 0 && !failed_) {
            failed_ = true;
            error_ = errno;
        }
        file_ = nullptr;
        errno = 0;
        if (!failed_ && !RenameOver(temporary_, path_)) {
            failed_ = true;
            error_ = errno;
        }
        if (failed_)
            RemoveFile(temporary_);
    }
    return !failed_;
}

bool OutputGoesOn(const Output& out, int* status)
{
    if (!out.Failed())
        return true;
    if (out.Error() != EPIPE) {
        const char* error = out.Error() != 0 ? strerror(out.Error()) : "write error";
        if (out.Path() != nullptr) {
            std::string path;
            AppendShown(path, out.Path());
            fprintf(stderr, "vesmark-cli: cannot write %s: %s\n", path.c_str(), error);
        }
        else
            fprintf(stderr, "vesmark-cli: cannot write the output: %s\n", error);
        *status = 1;
    }
    return false;
}

void AppendTsvField(std::string& out, const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        // Runs of plain bytes go in one piece.
        size_t plain = strcspn(p, "\\\t\n\r");
        out.append(p, plain);
        p += plain;
        switch (*p) {
        case '\0':
            return;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        }
    }
}

static const char kHex[] = "0123456789abcdef";

namespace {

struct CodePointRange {
    uint32_t first;
    uint32_t last;
};

#include "DisplayWidth.inc"

template <size_t N>
bool InRanges(const CodePointRange (&ranges)[N], uint32_t c)
{
    const CodePointRange* end = ranges + N;
    const CodePointRange* at = std::lower_bound(ranges, end, c, [](const CodePointRange& range, uint32_t value) {
        return range.last < value;
    });
    return at != end && at->first <= c;
}

// C0, DEL and C1: the characters that can drive a terminal or break a line.
bool IsControl(uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

}  // namespace

int DisplayWidth(uint32_t codePoint)
{
    if (codePoint < 0x300)
        return 1;
    if (InRanges(kZeroWidth, codePoint))
        return 0;
    return InRanges(kDoubleWidth, codePoint) ? 2 : 1;
}

namespace {

// The bytes a JSON string takes as they are: printable ASCII but '"' and '\\'.
struct PlainBytes {
    bool plain[256];
    PlainBytes() : plain()
    {
        for (int c = 0x20; c < 0x7F; ++c)
            plain[c] = c != '"' && c != '\\';
    }
};
const PlainBytes kPlain;

char* Extend(std::string& out, size_t n)
{
    size_t at = out.size();
    out.resize(at + n);
    return &out[at];
}

char* Extend(InlineText& out, size_t n) { return out.Extend(n); }

template <typename Out>
void AppendCharacter(Out& out, uint32_t c)
{
    std::string utf8;
    AppendUtf8(utf8, c);
    out.append(utf8.data(), utf8.size());
}

template <typename Out>
void AppendEscapedCharacter(Out& out, uint32_t c)
{
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
    out.append(escape, sizeof escape);
}

// AppendJsonString of n bytes; returns whether they are valid UTF-8, so that a
// text is read once. Runs of plain ASCII and valid UTF-8 sequences are copied as
// they are: UTF-8 of what they decode to is the same bytes.
template <typename Out>
bool AppendJson(Out& out, const char* text, size_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    bool valid = true;
    out += '"';
    size_t i = 0;
    size_t run = 0;  // the start of the bytes not yet copied
    while (i < n) {
        unsigned char b = p[i];
        if (kPlain.plain[b]) {
            ++i;
            continue;
        }
        if (b < 0x80) {
            out.append(text + run, i - run);
            AppendEscapedCharacter(out, b);
            run = ++i;
            continue;
        }
        uint32_t c;
        size_t length = DecodeCharacter(p + i, n - i, &c);
        if (length > 1 && !IsControl(c)) {  // valid UTF-8: copied with its run
            i += length;
            continue;
        }
        out.append(text + run, i - run);
        valid = valid && length > 1;
        if (IsControl(c))
            AppendEscapedCharacter(out, c);
        else
            AppendCharacter(out, c);  // a byte that is no UTF-8: rare
        run = i += length;
    }
    out.append(text + run, n - run);
    out += '"';
    return valid;
}

}  // namespace

void AppendJsonString(std::string& out, const char* text)
{
    AppendJson(out, text, strlen(text));
}

static size_t AppendEscaped(std::string* out, uint32_t c)
{
    const char* named = c == '\t' ? "\\t" : c == '\n' ? "\\n"
                                        : c == '\r'   ? "\\r"
                                                      : nullptr;
    if (named != nullptr) {
        if (out != nullptr)
            *out += named;
        return 2;
    }
    if (out != nullptr) {
        *out += "\\x";
        *out += kHex[c >> 4];
        *out += kHex[c & 15];
    }
    return 4;
}

static size_t Show(std::string* out, const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t n = strlen(text);
    size_t columns = 0;
    size_t i = 0;
    while (i < n) {
        // Runs of printable ASCII go in one piece.
        size_t start = i;
        while (i < n && p[i] >= 0x20 && p[i] < 0x7F)
            ++i;
        if (out != nullptr)
            out->append(text + start, i - start);
        columns += i - start;
        if (i == n)
            break;
        uint32_t c;
        i += DecodeCharacter(p + i, n - i, &c);
        if (IsControl(c)) {
            columns += AppendEscaped(out, c);
        } else {
            if (out != nullptr)
                AppendUtf8(*out, c);
            columns += static_cast<size_t>(DisplayWidth(c));
        }
    }
    return columns;
}

size_t AppendShown(std::string& out, const char* text)
{
    return Show(&out, text);
}

size_t ShownWidth(const char* text)
{
    return Show(nullptr, text);
}

void JsonKey(std::string& out, const char* key)
{
    out += '"';
    out += key;
    out += "\":";
}

void JsonText(std::string& out, const char* key, const char* value)
{
    JsonKey(out, key);
    JsonTextValue(out, key, value);
}

template <typename Out>
void JsonTextValue(Out& out, const char* key, const char* value)
{
    size_t n = strlen(value);
    if (AppendJson(out, value, n))
        return;
    out += ",\"";
    out += key;
    out += "Bytes\":\"";
    char* at = Extend(out, 2 * n);
    for (size_t i = 0; i < n; ++i) {
        unsigned char byte = static_cast<unsigned char>(value[i]);
        at[2 * i] = kHex[byte >> 4];
        at[2 * i + 1] = kHex[byte & 15];
    }
    out += '"';
}

void JsonNumber(std::string& out, const char* key, uint32_t value)
{
    JsonKey(out, key);
    AppendDecimal(out, value);
}

template <typename Out>
void AppendDecimal(Out& out, uint32_t value)
{
    size_t count = 1;
    for (uint32_t rest = value / 10; rest != 0; rest /= 10)
        ++count;
    // Written in place: a call to copy a few digits costs more than they do.
    char* end = Extend(out, count) + count;
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
}

template <typename Out>
void AppendDecimal(Out& out, int32_t value)
{
    if (value < 0) {
        out += '-';
        AppendDecimal(out, 0u - static_cast<uint32_t>(value));
    } else {
        AppendDecimal(out, static_cast<uint32_t>(value));
    }
}

void InlineText::Grow(size_t n)
{
    size_t used = size();
    storage_.resize(std::max<size_t>(2 * storage_.size(), std::max<size_t>(used + n, 4096)));
    begin_ = &storage_[0];
    at_ = begin_ + used;
    end_ = begin_ + storage_.size();
}

// The members go into the output's buffer and into an entry's.
template void JsonTextValue(std::string&, const char*, const char*);
template void JsonTextValue(InlineText&, const char*, const char*);
template void AppendDecimal(std::string&, uint32_t);
template void AppendDecimal(InlineText&, uint32_t);
template void AppendDecimal(std::string&, int32_t);
template void AppendDecimal(InlineText&, int32_t);
