// A loaded replay: the game information, the file, and the entries that refer
// into the file's data.
#pragma once

#include "blocks/ActionList.h"
#include "container/ReplayFile.h"
#include "header/GameHeader.h"
#include "story/GameFacts.h"
#include "story/Story.h"

struct DiagnosticSink;

struct Replay : GameInfo {
    ReplayFile* file = nullptr;  // owned
    ActionList actions;          // borrows file->data
    CommandWalk walk;            // how the command blocks of a versioned reading walked
    GameStory story;             // the chat, the results, each player's story (story/TellStory.h)
    GameFacts facts;             // which game it was: teams, platform, map hash, id (story/GameFacts.h)
    // What the last load's reading found wrong with the file itself (no such
    // file, empty, cut short...); None when the file was read whole. Reported
    // to the diagnostics too, unless they say that the caller tells it.
    FileOutcome fileOutcome;
    // Whether a versioned load walks every command block action by action even when
    // the header tells the numbering (for checks; it costs time).
    bool walkEveryCommandBlock = false;
    // Whether the load tells the game's story (story/TellStory.h); a view that shows
    // none of it skips the pass, which costs a fifth of a load.
    bool tellStory = true;
    // How strictly the file is read (ReplayFile.h): the dialog's default reads a
    // file without the signature the classic way and refuses damage.
    ReadRules rules;
    // Where the load's diagnostics go (borrowed; null: the default sink).
    const DiagnosticSink* diagnostics = nullptr;

    Replay() = default;
    // Frees the file first, then the game information; the entry array goes with
    // the list's own destructor right after, and nothing reads the entries in
    // between. The game information's own destructor then finds nothing left.
    ~Replay();
};

// Loads the replay at path into replay, replacing what it held. True when the file
// was read, its game header parsed and its data scanned to the end; then every
// player record holds its actionCount and apm, in a reading of the file's own
// layout a Random pick its playedRace (Statistics.h), facts which game it was and
// story the game's story (each empty when memory ran out for it). False otherwise; the entries are
// then those of the failed scan, or none, never entries of a released buffer.
//
// The file's own header chooses the reading (Readings.h), settled at two points:
// a file of 1.00-1.02 that the classic reading refuses is read again in its own
// layout (when that fails too, the outcome is the classic one); and in a 2.0.x
// file whose header does not tell the numbering of its actions, the numbering
// under which the command blocks walk to their ends is taken (file->format.actions);
// replay->walk then tells how they walked, as it does for every versioned load
// with walkEveryCommandBlock.
bool LoadReplay(Replay* replay, const char* path);

// Whether a load has filled the name tables in this process.
bool NameTablesFilled();
