// vesmark-cli: shows Warcraft III replays in a terminal or for scripts.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>
#endif

#include "base/Diagnostics.h"
#include "container/BlockInflate.h"
#include "Batch.h"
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

const char kUsage[] =
    "Usage: vesmark-cli [OPTION]... FILE...\n"
    "Show Warcraft III replays (.w3g): the title (file name and game type), the map,\n"
    "the duration, each player's race, actions and APM, and every recorded action\n"
    "with its time, player, name and parameters.\n"
    "\n"
    "Options:\n"
    "  --summary  leave out the actions\n"
    "  --tsv      tab-separated records for scripts, one a line:\n"
    "               title, map, duration, player (name race actions apm),\n"
    "               action (time player action parameters); backslash, TAB,\n"
    "               LF and CR in a field are written as \\\\, \\t, \\n and \\r\n"
    "  --json     one JSON document a line per replay, in UTF-8; text is read as\n"
    "             UTF-8, other bytes as Windows-1252, and a field whose bytes are\n"
    "             not UTF-8 has them beside it in <field>Bytes (hexadecimal)\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "  --         end of options: every later argument is a file\n"
    "\n"
    "Exit status: 0 when every replay was shown, 1 when a replay could not be loaded\n"
    "(\"This replay is corrupted\") or the output could not be written, 2 for a usage\n"
    "error.\n";

enum class Format { Human,
                    Tsv,
                    Json };

int UsageError(const char* message, const char* argument)
{
    fprintf(stderr, "vesmark-cli: %s%s%s%s\n", message, argument != nullptr ? " '" : "",
            argument != nullptr ? argument : "", argument != nullptr ? "'" : "");
    fprintf(stderr, "Try 'vesmark-cli --help' for more information.\n");
    return kExitUsage;
}

// True when the output can go on; a closed pipe ends the run quietly.
bool CheckOutput(const Output& out, int* status)
{
    if (!out.Failed())
        return true;
    if (out.Error() != EPIPE) {
        fprintf(stderr, "vesmark-cli: cannot write the output: %s\n",
                out.Error() != 0 ? strerror(out.Error()) : "write error");
        *status = kExitFailed;
    }
    return false;
}

}  // namespace

static int Run(int argc, char** argv)
{
    // Standard output carries only what was asked for.
    DiagnosticSink diagnostics;
    diagnostics.notices = stderr;
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#else
    signal(SIGPIPE, SIG_IGN);
#endif

    Format format = Format::Human;
    bool formatGiven = false;
    ViewOptions options;
    std::vector<const char*> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (optionsEnded || arg[0] != '-' || strcmp(arg, "-") == 0) {
            files.push_back(arg);
        } else if (strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            fputs(kUsage, stdout);
            return fflush(stdout) == 0 ? kExitLoaded : kExitFailed;
        } else if (strcmp(arg, "--version") == 0) {
            fputs("vesmark-cli " VESMARK_VERSION "\n", stdout);
            return fflush(stdout) == 0 ? kExitLoaded : kExitFailed;
        } else if (strcmp(arg, "--summary") == 0) {
            options.withActions = false;
        } else if (strcmp(arg, "--tsv") == 0 || strcmp(arg, "--json") == 0) {
            Format wanted = arg[2] == 't' ? Format::Tsv : Format::Json;
            if (formatGiven && wanted != format)
                return UsageError("--tsv and --json exclude each other", nullptr);
            format = wanted;
            formatGiven = true;
        } else {
            return UsageError("unknown option", arg);
        }
    }
    if (files.empty())
        return UsageError("no replay file given", nullptr);

    int status = kExitLoaded;
    Output out;
    bool shownAny = false;
    auto show = [&](Output& to, const Replay& replay, const char* path) {
        switch (format) {
        case Format::Human:
            ShowHuman(to, replay, path, options);
            break;
        case Format::Tsv:
            ShowTsv(to, replay, path, options);
            break;
        case Format::Json:
            ShowJson(to, replay, path, options);
            break;
        }
    };
    // "This replay is corrupted" for file i; false when the output failed.
    auto Corrupted = [&](size_t i) {
        // Whatever came before is out first, so the two streams keep their order.
        out.Flush();
        if (!CheckOutput(out, &status))
            return false;
        fprintf(stderr, "%s: This replay is corrupted\n", files[i]);
        status = kExitFailed;
        return true;
    };
    // File i loaded and shown here; false when the output failed.
    // The TSV records and the summary at a terminal show nothing of the story.
    const bool tellStory = format == Format::Json || (format == Format::Human && options.withActions);
    auto ShowInTurn = [&](size_t i) {
        Replay replay;
        replay.diagnostics = &diagnostics;
        replay.tellStory = tellStory;
        if (!LoadReplay(&replay, files[i]))
            return Corrupted(i);
        if (format == Format::Human && shownAny)
            out.Put('\n');
        show(out, replay, files[i]);
        shownAny = true;
        return CheckOutput(out, &status);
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
            if (stat(files[i], &about) == 0)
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
                DiagnosticSink sink;
                sink.errors = stream;
                sink.notices = stream;
                Replay replay;
                replay.diagnostics = &sink;
                replay.tellStory = tellStory;
                Output view(true);
                errno = kUntouched;
                shown.loaded = LoadReplay(&replay, files[i]);
                if (shown.loaded)
                    show(view, replay, files[i]);
                bool touched = errno != kUntouched;
                fclose(stream);
                shown.diagnostics.assign(captured, capturedSize);
                free(captured);
                shown.inTurn = touched || shown.diagnostics.find(untouchedText) != std::string::npos;
                if (shown.loaded && !shown.inTurn)
                    shown.view = view.Collected();
            },
            [&](size_t i, ShownFile& shown) {
                if (shown.inTurn)
                    return ShowInTurn(i);
                fwrite(shown.diagnostics.data(), 1, shown.diagnostics.size(), stderr);
                if (!shown.loaded)
                    return Corrupted(i);
                if (format == Format::Human && shownAny)
                    out.Put('\n');
                out.Take(shown.view);
                Output::Recycle(shown.view);
                shownAny = true;
                return CheckOutput(out, &status);
            });
        if (out.Failed())
            return status;
        out.Flush();
        CheckOutput(out, &status);
        return status;
    }
#endif
    for (size_t i = 0; i < files.size(); ++i)
        if (!ShowInTurn(i))
            return status;
    out.Flush();
    CheckOutput(out, &status);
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
