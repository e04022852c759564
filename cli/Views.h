// The three ways vesmark-cli shows a loaded replay.
#pragma once

#include <cstddef>
#include <string>

#include "Escapes.h"
#include "Output.h"

struct Replay;

struct ViewOptions {
    bool withActions = true;  // false for --summary
    bool lenient = false;     // --lenient: what a damaged file holds, its damage named
    size_t columns = 0;       // a terminal's width, which action rows are cut to; 0: whole rows
};

// For a person at a terminal: the result line, title, map, duration, the aligned
// players table, the results by team, then the chat and the actions.
void ShowHuman(Output& out, const Replay& replay, const char* path, const ViewOptions& options);
// The machine format that scripts rely on: one record a line, TAB between fields.
void ShowTsv(Output& out, const Replay& replay, const char* path, const ViewOptions& options);
// One JSON document on one line.
void ShowJson(Output& out, const Replay& replay, const char* path, const ViewOptions& options);

// The title line: the file name and the game type, "basic.w3g (1v1 or FFA)".
std::string ReplayTitle(const Replay& replay, const char* path);

// The file name part of a command-line path: behind the last '/' or '\\'.
const char* CliFileName(const char* path);
