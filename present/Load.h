// Loading a replay for vesmark-cli, with what went wrong said in words.
#pragma once

#include <string>

#include "container/ReplayFile.h"

struct Replay;

// The rules of a view: --tsv keeps the classic reading's tolerance of files
// without the signature (as the dialog does); every other view refuses them;
// --lenient reads what it can of a damaged file everywhere.
ReadRules CliReadRules(bool tsv, bool lenient);

// Loads the replay at path (UTF-8) by replay->rules. False with *failure holding
// what happened, one line without its end: "cannot open: <system text>", "not a
// regular file", "empty file", "cut short", "cannot read: <system text>", "not a
// replay file", "damaged: <what failed>", "not enough memory (N bytes)", or "This
// replay is corrupted" when the file was read and the replay itself is bad (also
// for damage under the tolerant rules, whose texts are the classic ones). A file
// that holds fewer bytes than its header declares is refused as cut short even
// where the blocks it holds would load (what is shown must be the whole game),
// unless the rules are lenient.
bool LoadShown(Replay* replay, const char* path, std::string* failure);

// The path as a message shows it: control characters escaped as the text view
// escapes them, so no name can make a second line or drive the terminal.
std::string ShownPath(const char* path);
