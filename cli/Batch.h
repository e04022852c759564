// vesmark-cli --jsonl: many replays on all cores, one JSON line each, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Views.h"

struct BatchOptions {
    ViewOptions view;
    unsigned jobs = 0;  // 0: one per core
    // A progress line on standard error; the caller sets it when that is a terminal.
    bool progress = false;
    // Another use of the engine (the archive): when set, render makes input i's
    // line on a worker (false: an error line) in place of --json's document,
    // and deliver takes the lines in input order on the calling thread in place
    // of standard output (false ends the batch).
    std::function<bool(size_t index, std::string* line)> render;
    std::function<bool(size_t index, std::string& line, bool failed)> deliver;
};

// One input of a batch: a file to read, or a folder of the walk that could not
// be listed (error says why).
struct BatchInput {
    std::string path;
    std::string error;
    uint64_t bytes = 0;  // the file's size as the walk saw it (0: unknown)
};

struct DiagnosticSink;

// --json's document of input as one line into line; false with the line
// {"file": ..., "error": ...} instead.
bool RenderJson(const BatchInput& input, const ViewOptions& view, DiagnosticSink* sink, std::string* line);

// The inputs of the arguments, in their order. An argument named like a replay
// (.w3g or .nwg, in any case) is a file, whatever it turns out to be; another
// argument that is a folder is walked, recursively, for such names (symbolic
// links to folders are not followed, so a walk cannot circle), and what it finds
// comes sorted bytewise by path; any other argument is a file.
std::vector<BatchInput> BatchInputs(const std::vector<std::string>& arguments);

// Writes --json's document of every input, one a line, in the order of inputs,
// to standard output, reading them on options.jobs threads with a bounded number
// of files in flight (taken and not yet written: at most four a thread, and of
// at most a megabyte a thread together, unless one file alone is more); an input that cannot be read gets {"file": ..., "error": ...}
// and the batch goes on. Returns the exit status: 0 when every input was shown,
// 1 when one failed or the output could not be written (said on standard error;
// a closed pipe ends the batch quietly).
int RunBatch(const std::vector<BatchInput>& inputs, const BatchOptions& options);
