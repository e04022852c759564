// The terminal's ways of showing a loaded replay: the text view and --tsv (the
// document of --json is present/Document.h).
#pragma once

#include <cstddef>
#include <string>

#include "Document.h"
#include "Escapes.h"
#include "Output.h"

struct Replay;

// For a person at a terminal: the result line, title, map, duration, the aligned
// players table, the results by team, then the chat and the actions.
void ShowHuman(Output& out, const Replay& replay, const char* path, const ViewOptions& options);
// The machine format that scripts rely on: one record a line, TAB between fields.
void ShowTsv(Output& out, const Replay& replay, const char* path, const ViewOptions& options);
