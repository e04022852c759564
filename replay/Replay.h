// A loaded replay: the game information, then the file, then the entries,
// constructed in this order and destroyed in reverse.
#pragma once

#include "ActionList.h"
#include "GameHeader.h"
#include "ReplayFile.h"

struct Replay : GameInfo {
    ReplayFile* file = nullptr;  // owned
    ActionList actions;          // borrows file->data

    Replay() = default;
    ~Replay();
};

// Loads the replay at path into replay, replacing what it held. True when the file
// was read, its game header parsed and its data scanned to the end; then every
// player record holds its actionCount and apm. False otherwise; the entries are
// then those of the failed scan, or none, never entries of a released buffer.
bool LoadReplay(Replay* replay, const char* path);

// Whether a load has filled the name tables in this process.
bool NameTablesFilled();
