// The readings: for each range of versions that the container header places
// (container/ReplayFormat.h), how the rest of the file is read. The load takes the
// row of the file's range and carries it as a value; nothing below asks which
// reading it is in.
//
//   range       game header  data blocks  actions   renumbered (2.0.2)
//   Classic     classic      classic      Classic   -
//   Early       versioned    1.00-1.02    Early     -
//   Patch107    versioned    later        Patch107  -
//   Patch113    versioned    later        Patch113  -
//   Patch114b   versioned    later        Patch114b -
//   Reforged    versioned    later        Reforged  Renumbered
#pragma once

#include <cstdint>

#include "container/ReplayFormat.h"

struct BlockTable;
struct DiagnosticSink;
struct GameInfo;
struct ReplayFile;

typedef bool (*GameHeaderReading)(GameInfo* info, const ReplayFile* file, int32_t* dataStart,
                                  const DiagnosticSink* sink);

struct Reading {
    FormatRange range;
    const char* name;  // "classic", "1.00-1.02", "1.07-1.12", "1.13-1.14", "1.14b-1.31", "Reforged"
    GameHeaderReading gameHeader;
    const BlockTable* blocks;
    ActionSet actions;
    ActionSet renumbered;  // the set once the numbering is told to be 2.0.2's
    // Whether the file is read in its own version's layout (the programs show its
    // version facts), and its command blocks can be walked action by action.
    bool ownLayout;
};

const Reading& ReadingOf(FormatRange range);

// The action set of a reading (renumbered only once the numbering is known).
ActionSet ActionSetOf(const ReplayFormat& format, bool renumbered);

// The reading's name.
const char* FormatRangeName(FormatRange range);
