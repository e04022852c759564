// vesmark-cli: shows Warcraft III replays in a terminal or for scripts.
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
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <CLI/CLI.hpp>

#include "Batch.h"
#include "Html.h"
#ifdef VESMARK_WITH_SQLITE
#include "Index.h"
#endif
#include "Output.h"
#include "Replay.h"
#include "Views.h"

#ifndef VESMARK_VERSION
// A build may set this beforehand, but it has to be a string literal: --version joins it to the
// text around it by placing the literals side by side, which a variable would not allow.
#define VESMARK_VERSION "unknown"
#endif

namespace {

// These stay at zero or above because ParseOptions returns one of them to stop and -1 to go on,
// and Run tells the two apart by the sign.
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
    "  vesmark-cli --index games.db --with-actions replays/\n"
    "                                           replays/ into an archive, every action\n"
    "                                           too (again: only what changed)\n"
    "  vesmark-cli --query games.db \"SELECT map, count(*) FROM games GROUP BY map\"\n"
    "                                           a question to the archive\n"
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
    // Left empty because make_usage already puts the description after the usage line; text
    // returned here would be printed ahead of that line.
    std::string make_description(const CLI::App*) const override { return ""; }
    std::string make_usage(const CLI::App*, std::string) const override
    {
        return std::string(kUsageLine) + kDescription;
    }
};

// At most one of these is picked by the table in ParseOptions, and Human stands when none is. A
// new value needs a row in that table and a case in the switch of RunOptions, or no show function
// is set for it.
enum class Format { Human,
                    Tsv,
                    Json,
                    Jsonl,
                    Html,
                    Index,
                    Query };

// What the command line asks for. A new option is a member here and a line in
// ParseOptions.
struct CliOptions {
    Format format = Format::Human;
    // Its withActions is the opposite of --summary and so is true by default; the member of the
    // same name below is set by --with-actions alone.
    ViewOptions view;
    unsigned jobs = 0;    // cores to use; 0 for every one
    std::string outPath;  // -o; empty for standard output
    std::string archive;  // --index, --query: the database
    bool withActions = false;  // --index
    // With --query this holds the SQL text as its one element instead of a file name.
    std::vector<std::string> files;
};

// Returns the status so that a check can print its message and leave ParseOptions in one
// statement.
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
    // The width belongs to the formatter object, so it is set after HelpFormatter is installed;
    // installing the formatter later would lose it.
    app.get_formatter()->column_width(22);
    app.footer(kFooter);
    app.set_help_flag("-h,--help", "show this help and exit");
    // The format flags land in locals first and become options->format only once the table below
    // has shown that no two were given.
    bool version = false, summary = false, tsv = false, json = false, jsonl = false, html = false, lenient = false;
    // jobs is taken as text so that the range check below decides what counts as a number and
    // words the error itself.
    std::string jobs, index, query;
    bool withActions = false;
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
    app.add_option("--index", index,
                   "read the replays (files and folders, as --jsonl) into\n"
                   "the SQLite archive DB (docs/archive.md): only the files\n"
                   "it does not hold as they are now; a file gone from disk\n"
                   "is marked vanished")
        ->type_name("DB");
    app.add_flag("--with-actions", withActions, "with --index: every action and its parts too");
    app.add_option("--query", query, "run the SQL given as the one argument on the archive\nDB, read-only, and print the result as a table")
        ->type_name("DB");
    app.add_option("--jobs", jobs,
                   "read N files at a time, each inflated on the cores\n"
                   "left over (default and 0: one per core)")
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
        // CLI11 reports help and errors alike by throwing. Both specific exceptions derive from
        // ParseError, so their handlers must come before the general one, which would otherwise
        // catch help as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        fputs(app.help().c_str(), stdout);
        // The text may still sit in the stdio buffer, so the flush is where a full disk or a
        // closed pipe shows; without it a lost help text would still exit with 0.
        return fflush(stdout) == 0 ? kExitLoaded : kExitFailed;
    } catch (const CLI::ExtrasError&) {
        // FILE takes any number of plain arguments, so what is left over looks like an option.
        // Only the first one is named in the message.
        std::vector<std::string> extras = app.remaining();
        return UsageError("unknown option '" + (extras.empty() ? std::string() : extras[0]) + "'");
    } catch (const CLI::ParseError& error) {
        return UsageError(error.what());
    }
    // Tested before the checks on files and formats, so --version works without a FILE. An unknown
    // option beside it is still refused, since parsing comes first.
    if (version) {
        fputs("vesmark-cli " VESMARK_VERSION "\n", stdout);
        return fflush(stdout) == 0 ? kExitLoaded : kExitFailed;
    }

    struct Given {
        bool given;
        const char* name;
        Format format;
    } formats[] = {{tsv, "--tsv", Format::Tsv},       {json, "--json", Format::Json},
                   {jsonl, "--jsonl", Format::Jsonl}, {html, "--html", Format::Html},
                   {!index.empty(), "--index", Format::Index}, {!query.empty(), "--query", Format::Query}};
    const Given* first = nullptr;
    // first points into formats, so the loop goes by reference; a copy would leave it dangling.
    // The message names the two options in table order, not as typed: "--json --tsv" gives "--tsv
    // and --json exclude each other".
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
    // The loop above has refused --index together with --query, so at most one of the two strings
    // holds a path here.
    options->archive = !index.empty() ? index : query;
    options->withActions = withActions;
    if (withActions && index.empty())
        return UsageError("--with-actions goes with --index");
    if (!jobs.empty()) {
        char* end = nullptr;
        unsigned long count = strtoul(jobs.c_str(), &end, 10);
        // strtoul alone would skip leading spaces and accept a sign, turning "-1" into a huge
        // value, hence the test of the first character. The test of *end refuses "4x". A number
        // too large for strtoul comes back as its maximum, which the 4096 limit refuses too, and
        // that limit also keeps the cast below from losing bits.
        if (jobs[0] < '0' || jobs[0] > '9' || *end != '\0' || count > 4096)
            return UsageError("--jobs wants a number of files at a time from 0 (one per core) to 4096, not '" +
                              jobs + "'");
        options->jobs = static_cast<unsigned>(count);
    }
    // Comes before the general test for no files, so that --query without its SQL is told about
    // the SQL and not about a missing replay.
    if (!query.empty() && options->files.size() != 1)
        return UsageError("--query takes one SQL text");
    if (options->files.empty())
        return UsageError("no replay file given");
    if (html && options->files.size() > 1)
        return UsageError("--html shows one replay");
    // first cannot be null here: a non-empty index or query means its row in the table was marked
    // as given.
    if ((!index.empty() || !query.empty()) && !options->outPath.empty())
        return UsageError(std::string("-o does not go with ") + first->name);
    return -1;
}

bool IsTerminal(FILE* stream)
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

// The columns of the terminal that stdout is, 0 when it is none (or does not say).
size_t TerminalColumns()
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Right and Left are both inside the window, hence the + 1: Left 0 and Right 119 make 120
    // columns. The visible window is measured, not the screen buffer, which can be wider.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
#else
    struct winsize size = {};
    // The call fails when stdout is a pipe or a file, which leads to the 0 below; a terminal that
    // does not know its size can itself report 0 columns.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
        return size.ws_col;
#endif
    return 0;
}

// How the runner shows the files of these options.
BatchOptions RunOptions(const CliOptions& options)
{
    BatchOptions run;
    run.jobs = options.jobs;
    // The pointer from c_str() holds only while options is alive and unchanged; Run keeps options
    // until RunBatch has returned.
    if (!options.outPath.empty())
        run.outPath = options.outPath.c_str();
    // At a terminal the output does not go to, so that the line never mixes with it.
    bool outputAtTerminal = (options.outPath.empty() || options.outPath == "-") && IsTerminal(stdout);
    // --jsonl qualifies even with one argument, since that may be a folder of many replays. For
    // two files, "--tsv a.w3g b.w3g > out" gets the progress line when stderr is a terminal, while
    // the same command with stdout at the terminal does not.
    run.progress = IsTerminal(stderr) && !outputAtTerminal &&
                   (options.format == Format::Jsonl || options.files.size() > 1);
    run.errorLines = options.format == Format::Jsonl;
    run.separated = options.format == Format::Human;
    // The summary too: it opens with the result line.
    run.tellStory = options.format != Format::Tsv;
    run.tolerant = options.format == Format::Tsv;
    run.lenient = options.view.lenient;
    // A copy, because the width is filled in below while options is const. It must be complete
    // before the switch, where each lambda takes its own copy of it.
    ViewOptions view = options.view;
    // At a terminal an action row that would wrap is cut to its width; a pipe or
    // a file gets every row whole.
    if (outputAtTerminal && options.format == Format::Human)
        view.columns = TerminalColumns();
    switch (options.format) {
    case Format::Human:
        // view is captured by value because the function stored in run is called after RunOptions
        // has returned; a reference would point to a dead local.
        run.show = [view](Output& out, const Replay& replay, const char* path) { ShowHuman(out, replay, path, view); };
        break;
    case Format::Tsv:
        run.show = [view](Output& out, const Replay& replay, const char* path) { ShowTsv(out, replay, path, view); };
        break;
    case Format::Json:
    case Format::Jsonl:
        // Both formats write the same document for a replay. They differ in the inputs Run
        // gathers, in errorLines and in when progress is shown.
        run.show = [view](Output& out, const Replay& replay, const char* path) { WriteJsonDocument(out, replay, path, view); };
        break;
    case Format::Html:
        // ShowHtml takes no view, so --summary does not change the page; --lenient is carried by
        // run.lenient alone.
        run.show = [](Output& out, const Replay& replay, const char* path) { ShowHtml(out, replay, path); };
        break;
    case Format::Index:
    case Format::Query:
        break;  // the archive's own run
    }
    return run;
}

}  // namespace

// Turns the arguments into an exit status. ParseOptions either settles the run itself or fills
// options; the two archive formats then go to RunIndex or RunQuery, and the other formats become a
// list of inputs and a BatchOptions for RunBatch.
static int Run(int argc, char** argv)
{
#ifdef _WIN32
    // Windows would otherwise write each LF as CR LF and alter the output. It is set before
    // ParseOptions, which may already print the help or the version.
    _setmode(_fileno(stdout), _O_BINARY);
#else
    // By default a reader that closes early, such as head, would kill the process at the next
    // write. Ignored, the write fails instead and can be reported through the exit status.
    signal(SIGPIPE, SIG_IGN);
#endif
    CliOptions options;
    int parsed = ParseOptions(argc, argv, &options);
    if (parsed >= 0)
        return parsed;

    if (options.format == Format::Index || options.format == Format::Query) {
#ifdef VESMARK_WITH_SQLITE
        // files[0] exists because ParseOptions lets --query through only with exactly one
        // argument.
        if (options.format == Format::Query)
            return RunQuery(options.archive, options.files[0]);
        IndexOptions index;
        index.withActions = options.withActions;
        index.lenient = options.view.lenient;
        index.jobs = options.jobs;
        // Unlike in RunOptions, stdout is not looked at: the replays go into the database, so
        // there is no shown output for the line to mix with.
        index.progress = IsTerminal(stderr);
        return RunIndex(options.archive, options.files, index);
#else
        fprintf(stderr, "vesmark-cli: %s: not in this build (it has no SQLite)\n",
                options.format == Format::Index ? "--index" : "--query");
        // A build without SQLite still parses both options, so asking for them is a failure with
        // status 1 and not a usage error.
        return kExitFailed;
#endif
    }
    // --jsonl walks folders; the other views take each argument as a file.
    std::vector<BatchInput> inputs =
        options.format == Format::Jsonl ? BatchInputs(options.files) : FileInputs(options.files);
    return RunBatch(inputs, RunOptions(options));
}

#ifdef _WIN32
// Windows hands over the arguments in UTF-16 (-municode); the body takes them in
// UTF-8, as the core opens files, so a file name outside the ANSI code page opens
// too. A lone surrogate, which no file name on disk holds, becomes U+FFFD.
int wmain(int argc, wchar_t** argv)
{
    // Sized once, before any pointer is taken: growing the vector later could move the strings and
    // leave the entries of pointers dangling.
    std::vector<std::string> arguments(static_cast<size_t>(argc > 0 ? argc : 0));
    std::vector<char*> pointers;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // With -1 as the length, the size counts the closing NUL: "a.w3g" gives 6. An empty
        // argument gives 1 and a failed conversion 0; both leave the string empty.
        int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        if (size > 1) {
            arguments[i].resize(static_cast<size_t>(size));
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &arguments[i][0], size, nullptr, nullptr);
            // Drops the NUL that the call wrote as part of the text, so "a.w3g" ends with length
            // 5; the string keeps a terminator of its own.
            arguments[i].resize(static_cast<size_t>(size) - 1);
        }
        // Taken after the last resize, which could have moved the text. For an empty string this
        // is the address of its terminator, so Run still gets a valid empty argument.
        pointers.push_back(&arguments[i][0]);
    }
    // Keeps the promise of a normal argv that the entry after the last argument is null.
    pointers.push_back(nullptr);
    return Run(argc, pointers.data());
}
#else
int main(int argc, char** argv)
{
    return Run(argc, argv);
}
#endif
