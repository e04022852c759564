// vesmark-cli's runner: every view of every file goes through it. Files load and
// are shown on worker threads, each into its own buffers, and what each gives
// (its view, the core's messages, why it could not be read) is written in the
// inputs' order, so the output is that of one file after the other.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Output;
struct DiagnosticSink;
struct Replay;
struct ViewOptions;

// One input: a file to read, or a folder of the walk that could not be listed
// (error says why).
struct BatchInput {
    std::string path;
    std::string error;
    uint64_t bytes = 0;  // the file's size as the walk saw it (0: unknown)
};

// The inputs of --jsonl's arguments, in their order. An argument named like a
// replay (.w3g or .nwg, in any case) is a file, whatever it turns out to be;
// another argument that is a folder is walked, recursively, for such names
// (symbolic links to folders are not followed, so a walk cannot circle), and
// what it finds comes sorted bytewise by path; any other argument is a file.
std::vector<BatchInput> BatchInputs(const std::vector<std::string>& arguments);
// The arguments as files, none walked.
std::vector<BatchInput> FileInputs(const std::vector<std::string>& arguments);

struct BatchOptions {
    // The cores the run may use: the files loaded at once, and each one's share
    // for inflating its blocks (the rest of the cores over the files, at most 8).
    // 0: every usable core.
    unsigned jobs = 0;
    // A progress line on standard error (files done, files a second, time left);
    // the caller sets it when that is a terminal the output does not go to.
    bool progress = false;
    // --jsonl: an input that cannot be read gets {"file": ..., "error": ...} in
    // the output and the core's own messages are not written. Otherwise the core's
    // messages go to standard error and a failed input gets "PATH: what happened"
    // there, behind the output of the inputs before it.
    bool errorLines = false;
    bool separated = false;         // an empty line between two replays shown
    bool tellStory = true;          // the load tells the game's story (Replay::tellStory)
    // How files are read (Load.h's CliReadRules): --tsv keeps the classic
    // tolerance of files without the signature; --lenient reads what it can.
    bool tolerant = false;
    bool lenient = false;
    const char* outPath = nullptr;  // -o; null for standard output
    // The view of a loaded replay into out; called on worker threads at once.
    std::function<void(Output& out, const Replay& replay, const char* path)> show;
    // Another use of the runner (the archive): when set, render makes input i's
    // line on a worker (false: an error line) in place of the load and show,
    // and deliver takes the lines in input order on the calling thread in place
    // of the output (false ends the run).
    std::function<bool(size_t index, std::string* line)> render;
    std::function<bool(size_t index, std::string& line, bool failed)> deliver;
};

// --json's document of input as one line onto out's buffer (one the caller may
// keep from file to file); false with the line {"file": ..., "error": ...}
// instead.
bool RenderJson(const BatchInput& input, const ViewOptions& view, DiagnosticSink* sink, Output& out);

// Shows every input, at most sixteen a worker in flight (taken and not yet written),
// so the memory stays bounded whatever their number. Returns the exit status: 0
// when every input was shown, 1 when one failed or the output could not be
// written (said on standard error; a closed pipe ends the run quietly).
int RunBatch(const std::vector<BatchInput>& inputs, const BatchOptions& options);
