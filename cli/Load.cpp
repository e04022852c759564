/*
 * Maps the outcome of LoadReplay to a bool and, on failure, one line of text.
 */
#include "Load.h"

#include <cstring>

#include "Replay.h"

bool LoadShown(Replay* replay, const char* path, std::string* failure)
{
    bool loaded = LoadReplay(replay, path);
    const FileOutcome& outcome = replay->fileOutcome;
    // The file's outcome is judged first, so a true from LoadReplay counts only under None, where
    // *failure stays untouched on success.
    switch (outcome.problem) {
    case FileProblem::None:
        if (!loaded)
            *failure = "This replay is corrupted";
        return loaded;
    case FileProblem::CannotOpen:
        *failure = std::string("cannot open: ") + strerror(outcome.systemError);
        return false;
    case FileProblem::NotRegularFile:
        *failure = "not a regular file";
        return false;
    case FileProblem::Empty:
        *failure = "empty file";
        return false;
    case FileProblem::CutShort:
        *failure = "cut short";
        return false;
    case FileProblem::CannotRead:
        *failure = std::string("cannot read: ") + strerror(outcome.systemError);
        return false;
    }
    *failure = "This replay is corrupted";
    // Reached only by a value that no case names, which is treated as a failure.
    return false;
}
