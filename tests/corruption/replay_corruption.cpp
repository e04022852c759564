// Changes single bytes (or single bits) of real replays of the later readings and
// counts what the load makes of each change: refused, the intact file's --json
// document, or another document; and how many changes still pass the header CRC
// and the block checksums (those must load, changed or not, without a sanitizer
// report: the tool is run from the sanitizer tree).
//
//   replay_corruption [--bits] [--offsets N] [--per-reading N] [--min-size N] [--jobs N] [--strict]
//                     FILE|FOLDER...
//
// Offsets are chosen per file from its container header, its block headers and
// its compressed data (a fifth, a fifth, three fifths), the same ones on every run.
// --bits flips each bit of an offset, else every other value of its byte is tried.
// --per-reading N takes the N smallest files of each later reading among those
// of at least --min-size bytes (16384); --jobs N files at a time (4).
// --strict: exit 1 when a change loads as another document (every change must be
// refused or give the intact one).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Load.h"
#include "Replay.h"
#include "ReplayMutator.h"
#include "Document.h"
#include "base/Diagnostics.h"
#include "container/ReplayFormat.h"

namespace fs = std::filesystem;

namespace {

struct Counts {
    uint64_t changes = 0, refused = 0, identical = 0, different = 0, checksumsPass = 0, passLoaded = 0;
    void Add(const Counts& other)
    {
        changes += other.changes;
        refused += other.refused;
        identical += other.identical;
        different += other.different;
        checksumsPass += other.checksumsPass;
        passLoaded += other.passLoaded;
    }
};

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && written;
}

DiagnosticSink Quiet()
{
    DiagnosticSink sink;
    sink.quiet = true;
    sink.fileProblemsTold = true;
    return sink;
}

// The --json document of the file at path, or empty when it is refused.
std::string Document(const std::string& path, std::string* failure)
{
    static const DiagnosticSink quiet = Quiet();
    Replay replay;
    replay.diagnostics = &quiet;
    replay.rules = CliReadRules(false, false);  // those of --json
    if (!LoadShown(&replay, path.c_str(), failure))
        return std::string();
    KeptText out;
    WriteJsonDocument(out, replay, "corrupted.w3g", ViewOptions());
    return out.Buffer();
}

// The later readings by name, from the file's own header; empty for the others.
std::string ReadingOf(const std::vector<uint8_t>& bytes, const std::string& path)
{
    ContainerView view;
    if (!ViewContainer(bytes.data(), bytes.size(), &view))
        return std::string();
    ReplayFormat format = TellFormat(bytes.data() + view.signature, bytes.size() - view.signature);
    if (format.range == FormatRange::Patch114b)
        return "1.14b-1.31";
    if (format.range != FormatRange::Reforged)
        return std::string();
    static const DiagnosticSink quiet = Quiet();
    Replay replay;
    replay.diagnostics = &quiet;
    replay.tellStory = false;
    if (!LoadReplay(&replay, path.c_str()))
        return "Reforged";
    return replay.file->format.actions == ActionSet::Renumbered ? "2.0.2+" : "Reforged";
}

// The offsets to change: from the container header, the block headers and the
// compressed data, drawn with a seed of the file's own.
std::vector<size_t> ChooseOffsets(const std::vector<uint8_t>& bytes, const ContainerView& view, size_t count)
{
    std::mt19937_64 random(bytes.size() * 2654435761u + view.blocks.size());
    std::vector<size_t> offsets;
    if (view.blocks.empty())
        return offsets;
    for (size_t i = 0; i < count; ++i) {
        const ContainerBlock& block = view.blocks[random() % view.blocks.size()];
        size_t part = i % 5;
        if (part == 0)
            offsets.push_back(view.signature + random() % view.headerSize);
        else if (part == 1 || block.compressed == 0)
            offsets.push_back(block.at + random() % view.blockHeaderSize);
        else
            offsets.push_back(block.at + view.blockHeaderSize + random() % block.compressed);
    }
    return offsets;
}

void PrintRow(const char* reading, const std::string& name, const Counts& c)
{
    printf("%-11s %-44.44s %8llu %8llu %9llu %9llu %9llu %7llu\n", reading, name.c_str(),
           static_cast<unsigned long long>(c.changes), static_cast<unsigned long long>(c.refused),
           static_cast<unsigned long long>(c.identical), static_cast<unsigned long long>(c.different),
           static_cast<unsigned long long>(c.checksumsPass), static_cast<unsigned long long>(c.passLoaded));
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    bool bits = false, strict = false;
    size_t offsetCount = 200, perReading = 0;
    unsigned jobs = 4;
    size_t minSize = 16384;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--bits") {
            bits = true;
        } else if (arg == "--strict") {
            strict = true;
        } else if ((arg == "--offsets" || arg == "--per-reading") && i + 1 < argc) {
            (arg == "--offsets" ? offsetCount : perReading) = strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--min-size" && i + 1 < argc) {
            minSize = strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--jobs" && i + 1 < argc) {
            jobs = std::max(1ul, strtoul(argv[++i], nullptr, 10));
        } else if (arg.rfind("--", 0) == 0) {
            fprintf(stderr, "replay_corruption: unknown option %s\n", arg.c_str());
            return 2;
        } else {
            inputs.push_back(arg);
        }
    }
    std::vector<fs::path> files;
    for (const fs::path& input : inputs) {
        std::error_code error;
        if (fs::is_directory(input, error)) {
            for (const auto& item : fs::recursive_directory_iterator(input, error))
                if (item.is_regular_file() && item.path().extension() == ".w3g")
                    files.push_back(item.path());
        } else if (fs::is_regular_file(input, error)) {
            files.push_back(input);
        } else {
            fprintf(stderr, "replay_corruption: no such file or folder: %s\n", input.string().c_str());
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        fprintf(stderr, "replay_corruption: no replays given (a folder such as ../shared/replays, or files)\n");
        return 2;
    }

    const char* dir = getenv("TMPDIR");
    std::string scratch = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : dir != nullptr ? dir
                                                                                                  : "/tmp") +
                          "/vesmark-corruption-" + std::to_string(getpid()) + ".w3g";

    // The later-reading files, each under its reading.
    std::map<std::string, std::vector<std::pair<uintmax_t, fs::path>>> byReading;
    for (const fs::path& file : files) {
        std::vector<uint8_t> bytes = ReadBytes(file);
        if (!WriteBytes(scratch, bytes))
            break;
        std::string reading = ReadingOf(bytes, scratch);
        if (!reading.empty() && bytes.size() >= minSize)
            byReading[reading].push_back({bytes.size(), file});
    }
    unlink(scratch.c_str());
    // The smallest files of each reading that hold a game of some length (a
    // change costs a load, and a large file's load many times a small one's).
    for (auto& [reading, list] : byReading) {
        std::sort(list.begin(), list.end());
        if (perReading > 0 && list.size() > perReading)
            list.resize(perReading);
    }

    printf("%s of %zu offsets a file\n", bits ? "Every single-bit change" : "Every single-byte change", offsetCount);
    printf("%-11s %-44s %8s %8s %9s %9s %9s %7s\n", "reading", "file", "changes", "refused", "identical",
           "different", "checksums", "loaded");
    struct Item {
        std::string reading;
        fs::path file;
        Counts counts;
        bool done = false;
        std::vector<std::string> strays;  // changes that load as another game
    };
    std::vector<Item> items;
    for (const auto& [reading, list] : byReading)
        for (const auto& [size, file] : list)
            items.push_back(Item{reading, file, Counts(), false, {}});

    std::atomic<size_t> next{0};
    auto work = [&](unsigned worker) {
        std::string own = scratch + "." + std::to_string(worker);
        for (size_t i; (i = next++) < items.size();) {
            Item& item = items[i];
            std::vector<uint8_t> bytes = ReadBytes(item.file);
            ContainerView view;
            if (!ViewContainer(bytes.data(), bytes.size(), &view) || !WriteBytes(own, bytes))
                continue;
            std::string failure;
            const std::string intact = Document(own, &failure);
            if (intact.empty()) {
                item.strays.push_back("the intact file does not load (" + failure + ")");
                continue;
            }
            for (size_t offset : ChooseOffsets(bytes, view, offsetCount)) {
                const uint8_t original = bytes[offset];
                for (int k = 1; k < (bits ? 9 : 256); ++k) {
                    bytes[offset] = static_cast<uint8_t>(original ^ (bits ? 1 << (k - 1) : k));
                    if (!WriteBytes(own, bytes))
                        break;
                    ++item.counts.changes;
                    bool pass = ChecksumsHold(bytes.data(), bytes.size());
                    item.counts.checksumsPass += pass;
                    std::string document = Document(own, &failure);
                    if (document.empty()) {
                        ++item.counts.refused;
                        continue;
                    }
                    item.counts.passLoaded += pass;
                    if (document == intact) {
                        ++item.counts.identical;
                    } else {
                        ++item.counts.different;
                        char text[96];
                        snprintf(text, sizeof text, "offset %zu set to 0x%02X loads as another game", offset,
                                 bytes[offset]);
                        item.strays.push_back(text);
                    }
                }
                bytes[offset] = original;
            }
            item.done = true;
        }
        unlink(own.c_str());
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < jobs; ++t)
        threads.emplace_back(work, t);
    for (std::thread& thread : threads)
        thread.join();

    int status = 0;
    std::map<std::string, Counts> totals;
    for (const Item& item : items) {
        if (!item.done || strict)
            for (const std::string& stray : item.strays)
                fprintf(stderr, "%s: %s\n", item.file.string().c_str(), stray.c_str());
        if (!item.done)
            continue;
        if (strict && !item.strays.empty())
            status = 1;
        PrintRow(item.reading.c_str(), item.file.filename().string(), item.counts);
        totals[item.reading].Add(item.counts);
    }
    Counts all;
    for (const auto& [reading, counts] : totals) {
        PrintRow(reading.c_str(), "(all of the reading)", counts);
        all.Add(counts);
    }
    PrintRow("all", "", all);
    return status;
}
