// Loading a replay for vesmark-cli, with what went wrong said in words.
#pragma once

#include <string>

struct Replay;

// Loads the replay at path (UTF-8). False with *failure holding what happened,
// one line without its end: "cannot open: <system text>", "not a regular file",
// "empty file", "cut short", "cannot read: <system text>", or "This replay is
// corrupted" when the file was read and the replay itself is bad. A file that
// holds fewer bytes than its header declares is refused as cut short even where
// the blocks it holds would load: what is shown must be the whole game.
bool LoadShown(Replay* replay, const char* path, std::string* failure);
