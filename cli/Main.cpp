// vesmark-cli: shows Warcraft III replays in a terminal or for scripts.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <CLI/CLI.hpp>

#include "Batch.h"
#include "InOrder.h"
#include "container/BlockInflate.h"
#include "Load.h"
#include "base/Diagnostics.h"
#include "Html.h"
#include "Output.h"
#include "Replay.h"
#include "Views.h"

#ifndef VESMARK_VERSION
#define VESMARK_VERSION "unknown"
#endif

namespace {

const int kExitLoaded = 0;
const int kExitFailed = 1;
const int kExitUsage = 2;

// The help's head and foot; CLI11 lists the options between them.
const char kUsageLine[] = "Usage: vesmark-cli [OPTION]... FILE...\n";
const char kDescription[] =
    "Show Warcraft III replays (.w3g): the title (file name and game type), the map,\n"
    "the duration, each player's race, actions and APM, and every recorded action\n"
    "with its time, player, name and parameters.\n";
const char kFooter[] =
    "Examples:\n"
    "  vesmark-cli game.w3g                     the game at the terminal\n"
    "  vesmark-cli --summary a.w3g b.w3g        two games without their actions\n"
    "  vesmark-cli --tsv game.w3g | grep ^player\n"
    "                                           the players, for a script\n"
    "  vesmark-cli --json game.w3g > game.json  the game as one JSON document\n"
    "  vesmark-cli --jsonl --jobs 4 --summary replays/ > games.jsonl\n"
    "                                           a folder of replays, 4 at a time\n"
    "  vesmark-cli --html game.w3g -o game.html\n"
    "                                           a page of the game for a browser\n"
    "  vesmark-cli --lenient --json damaged.w3g what a damaged replay still holds\n"
    "  vesmark-cli -- -odd-name.w3g             a file whose name starts with -\n"
    "  vesmark-cli --help                       this help\n"
    "  vesmark-cli --version                    the version\n"
    "\n"
    "A file that cannot be shown is named on standard error with what happened:\n"
    "\"cannot open: <reason>\", \"not a regular file\", \"empty file\", \"cut short\"\n"
    "(fewer bytes than its header declares), \"not a replay file\", \"damaged: <what\n"
    "failed>\" (a checksum, a block), \"not enough memory (N bytes)\", or \"This replay\n"
    "is corrupted\" (--tsv says so for damage too); --jsonl writes\n"
    "{\"file\": ..., \"error\": ...} for it instead and goes on.\n"
    "\n"
    "Exit status: 0 when every replay was shown, 1 when a replay could not be loaded\n"
    "or the output could not be written, 2 for a usage error.\n";

// Our usage line first, then the description; options as CLI11 lays them out.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_description(const CLI::App*) const override { return ""; }
    std::string make_usage(const CLI::App*, std::string) const override
    {
        return std::string(kUsageLine) + kDescription;
    }
};

enum class Format { Human,
                    Tsv,
                    Json,
                    Jsonl,
                    Html };

// What the command line asks for. A new option is a member here and a line in
// ParseOptions.
struct CliOptions {
    Format format = Format::Human;
    ViewOptions view;
    unsigned jobs = 0;    // --jsonl: 0 for one per core
    std::string outPath;  // -o; empty for standard output
    std::vector<std::string> files;
};

int UsageError(const std::string& message)
{
    fprintf(stderr, "vesmark-cli: %s\n", message.c_str());
    fprintf(stderr, "Try 'vesmark-cli --help' for more information.\n");
    return kExitUsage;
}

// Fills options from argv (UTF-8). Returns -1 to go on, else the exit status
// (help and version shown, or a usage error said).
int ParseOptions(int argc, char** argv, CliOptions* options)
{
    CLI::App app;
    app.name("vesmark-cli");
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->column_width(22);
    app.footer(kFooter);
    app.set_help_flag("-h,--help", "show this help and exit");
    bool version = false, summary = false, tsv = false, json = false, jsonl = false, html = false, lenient = false;
    std::string jobs;
    app.add_flag("--summary", summary, "leave out the actions");
    app.add_flag("--tsv", tsv,
                 "tab-separated records for scripts, one a line:\n"
                 "title, map, duration, player (name race actions apm),\n"
                 "action (time player action parameters); backslash,\n"
                 "TAB, LF and CR in a field are written as \\\\, \\t, \\n\n"
                 "and \\r");
    app.add_flag("--json", json,
                 "one JSON document a line per replay, in UTF-8; text\n"
                 "is read as UTF-8, other bytes as Windows-1252, and a\n"
                 "field whose bytes are not UTF-8 has them beside it in\n"
                 "<field>Bytes (hexadecimal)");
    app.add_flag("--jsonl", jsonl,
                 "--json for many replays: a FILE may be a folder,\n"
                 "walked for .w3g and .nwg files (sorted by path); read\n"
                 "on all cores, written in order; an input that cannot\n"
                 "be read gets {\"file\": ..., \"error\": ...}; a progress\n"
                 "line on standard error when that is a terminal");
    app.add_option("--jobs", jobs, "with --jsonl: read N files at a time (default and\n0: one per core)")
        ->type_name("N");
    app.add_flag("--html", html,
                 "one page of one replay that a browser shows offline:\n"
                 "the game, the players, APM over time, build orders,\n"
                 "heroes, chat and every action");
    app.add_flag("--lenient", lenient,
                 "show what a damaged replay holds, its damage named,\n"
                 "and read a file without the replay signature the\n"
                 "classic way, instead of refusing them");
    app.add_option("-o", options->outPath, "write to the file OUT instead of standard output")
        ->type_name("OUT");
    app.add_flag("--version", version, "show the version and exit");
    app.add_option("FILE", options->files, "replays to show; after --, every argument is a file")
        ->type_name("");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        fputs(app.help().c_str(), stdout);
        return fflush(stdout) == 0 ? kExitLoaded : kExitFailed;
    } catch (const CLI::ExtrasError&) {
        std::vector<std::string> extras = app.remaining();
        return UsageError("unknown option '" + (extras.empty() ? std::string() : extras[0]) + "'");
    } catch (const CLI::ParseError& error) {
        return UsageError(error.what());
    }
    if (version) {
        fputs("vesmark-cli " VESMARK_VERSION "\n", stdout);
        return fflush(stdout) == 0 ? kExitLoaded : kExitFailed;
    }

    struct Given {
        bool given;
        const char* name;
        Format format;
    } formats[] = {{tsv, "--tsv", Format::Tsv}, {json, "--json", Format::Json}, {jsonl, "--jsonl", Format::Jsonl}, {html, "--html", Format::Html}};
    const Given* first = nullptr;
    for (const Given& format : formats) {
        if (!format.given)
            continue;
        if (first != nullptr)
            return UsageError(std::string(first->name) + " and " + format.name + " exclude each other");
        first = &format;
    }
    if (first != nullptr)
        options->format = first->format;
    options->view.withActions = !summary;
    options->view.lenient = lenient;
    if (!jobs.empty()) {
        if (!jsonl)
            return UsageError("--jobs goes with --jsonl");
        char* end = nullptr;
        unsigned long count = strtoul(jobs.c_str(), &end, 10);
        if (jobs[0] < '0' || jobs[0] > '9' || *end != '\0' || count > 4096)
            return UsageError("--jobs wants a number of files at a time from 0 (one per core) to 4096, not '" +
                              jobs + "'");
        options->jobs = static_cast<unsigned>(count);
    }
    if (options->files.empty())
        return UsageError("no replay file given");
    if (html && options->files.size() > 1)
        return UsageError("--html shows one replay");
    if (jsonl && !options->outPath.empty())
        return UsageError("-o does not go with --jsonl");
    return -1;
}

bool StderrIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

static int Run(int argc, char** argv)
{
    // Standard output carries only what was asked for.
    DiagnosticSink diagnostics;
    diagnostics.notices = stderr;
    // A file that cannot be read gets one line, the path and what happened.
    diagnostics.fileProblemsTold = true;
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#else
    signal(SIGPIPE, SIG_IGN);
#endif

    CliOptions options;
    int parsed = ParseOptions(argc, argv, &options);
    if (parsed >= 0)
        return parsed;

    if (options.format == Format::Jsonl) {
        BatchOptions batch;
        batch.view = options.view;
        batch.jobs = options.jobs;
        batch.progress = StderrIsTerminal();
        return RunBatch(BatchInputs(options.files), batch);
    }

    int status = kExitLoaded;
    Output out;
    if (!options.outPath.empty())
        out.SendTo(options.outPath.c_str());
    bool shownAny = false;
    const std::vector<std::string>& files = options.files;
    auto show = [&](Output& to, const Replay& replay, const char* path) {
        switch (options.format) {
        case Format::Human:
            ShowHuman(to, replay, path, options.view);
            break;
        case Format::Tsv:
            ShowTsv(to, replay, path, options.view);
            break;
        case Format::Json:
        case Format::Jsonl:
            ShowJson(to, replay, path, options.view);
            break;
        case Format::Html:
            ShowHtml(to, replay, path);
            break;
        }
    };
    // What file i could not be read for; false when the output failed.
    auto Failed = [&](size_t i, const std::string& failure) {
        // Whatever came before is out first, so the two streams keep their order.
        out.Flush();
        if (!OutputGoesOn(out, &status))
            return false;
        fprintf(stderr, "%s: %s\n", ShownPath(files[i].c_str()).c_str(), failure.c_str());
        status = kExitFailed;
        return true;
    };
    const ReadRules rules = CliReadRules(options.format == Format::Tsv, options.view.lenient);
    // The TSV records and the summary at a terminal show nothing of the story.
    const bool tellStory = options.format == Format::Json || options.format == Format::Html ||
                           (options.format == Format::Human && options.view.withActions);
    // File i loaded and shown here; false when the output failed.
    auto ShowInTurn = [&](size_t i) {
        const char* path = files[i].c_str();
        Replay replay;
        replay.diagnostics = &diagnostics;
        replay.tellStory = tellStory;
        replay.rules = rules;
        std::string failure;
        if (!LoadShown(&replay, path, &failure))
            return Failed(i, failure);
        if (options.format == Format::Human && shownAny)
            out.Put('\n');
        show(out, replay, path);
        shownAny = true;
        return OutputGoesOn(out, &status);
    };
#ifndef _WIN32
    // Several files load and are shown on worker threads; what each gives, its
    // diagnostics included, is written in the files' order. A diagnostic of errno
    // ("read: ...") tells what the calls before it left there, which on a worker
    // differs from one file after the other: a file whose load or view reads or
    // sets errno is made again here, in its turn, as the loop below makes it.
    if (unsigned threads = BatchThreads(files.size()); threads > 1) {
        const int kUntouched = 0x7A5E1;  // no errno of the system
        const std::string untouchedText = strerror(kUntouched);
        // The files' sizes, for the longest to start first; errno stays as the
        // loop would find it.
        std::vector<uint64_t> sizes(files.size(), 0);
        int error = errno;
        for (size_t i = 0; i < files.size(); ++i) {
            struct stat about;
            if (stat(files[i].c_str(), &about) == 0)
                sizes[i] = static_cast<uint64_t>(about.st_size);
        }
        errno = error;
        // The files are the batch's threads: each inflates its own blocks alone,
        // unless the environment asks otherwise.
        if (getenv("VESMARK_INFLATE_THREADS") == nullptr)
            SetInflateThreads(1);
        ShowInOrder(
            files.size(), threads, sizes,
            [&](size_t i, ShownFile& shown) {
                char* captured = nullptr;
                size_t capturedSize = 0;
                FILE* stream = open_memstream(&captured, &capturedSize);
                if (stream == nullptr) {
                    shown.inTurn = true;
                    return;
                }
                DiagnosticSink sink = diagnostics;
                sink.errors = stream;
                sink.notices = stream;
                Replay replay;
                replay.diagnostics = &sink;
                replay.tellStory = tellStory;
                replay.rules = rules;
                Output view(false, true);
                errno = kUntouched;
                shown.loaded = LoadShown(&replay, files[i].c_str(), &shown.failure);
                if (shown.loaded)
                    show(view, replay, files[i].c_str());
                bool touched = errno != kUntouched;
                fclose(stream);
                shown.diagnostics.assign(captured, capturedSize);
                free(captured);
                shown.inTurn = touched || shown.diagnostics.find(untouchedText) != std::string::npos ||
                               shown.failure.find(untouchedText) != std::string::npos;
                if (shown.loaded && !shown.inTurn)
                    shown.view = view.Collected();
            },
            [&](size_t i, ShownFile& shown) {
                if (shown.inTurn)
                    return ShowInTurn(i);
                fwrite(shown.diagnostics.data(), 1, shown.diagnostics.size(), stderr);
                if (!shown.loaded)
                    return Failed(i, shown.failure);
                if (options.format == Format::Human && shownAny)
                    out.Put('\n');
                out.Take(shown.view);
                Output::Recycle(shown.view);
                shownAny = true;
                return OutputGoesOn(out, &status);
            });
        if (out.Failed())
            return status;
        out.Close();
        OutputGoesOn(out, &status);
        return status;
    }
#endif
    for (size_t i = 0; i < files.size(); ++i)
        if (!ShowInTurn(i))
            return status;
    out.Close();
    OutputGoesOn(out, &status);
    return status;
}

#ifdef _WIN32
// Windows hands over the arguments in UTF-16 (-municode); the body takes them in
// UTF-8, as the core opens files, so a file name outside the ANSI code page opens
// too. A lone surrogate, which no file name on disk holds, becomes U+FFFD.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments(static_cast<size_t>(argc > 0 ? argc : 0));
    std::vector<char*> pointers;
    for (size_t i = 0; i < arguments.size(); ++i) {
        int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        if (size > 1) {
            arguments[i].resize(static_cast<size_t>(size));
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &arguments[i][0], size, nullptr, nullptr);
            arguments[i].resize(static_cast<size_t>(size) - 1);
        }
        pointers.push_back(&arguments[i][0]);
    }
    pointers.push_back(nullptr);
    return Run(argc, pointers.data());
}
#else
int main(int argc, char** argv)
{
    return Run(argc, argv);
}
#endif
