/*
 * Loads a replay under the rules a view chose and turns each way it can fail into one line of
 * text. CliReadRules makes the rules, which must be in replay->rules before LoadShown runs, since
 * it reads them again to judge the outcome. On success *failure is left as it was.
 */
#include "Load.h"

#include <cstring>

#include "Escapes.h"
#include "Replay.h"

ReadRules CliReadRules(bool tsv, bool lenient)
{
    ReadRules rules;
    rules.signatureRequired = !tsv;
    rules.lenient = lenient;
    return rules;
}

bool LoadShown(Replay* replay, const char* path, std::string* failure)
{
    bool loaded = LoadReplay(replay, path);
    const FileOutcome& outcome = replay->fileOutcome;
    // True for --tsv without --lenient; with both, damage is named in detail.
    const bool tolerant = !replay->rules.signatureRequired && !replay->rules.lenient;
    switch (outcome.problem) {
    // The file itself was read without trouble, so a failed load here lies in the replay's
    // content.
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
        // Both are needed: a cut file that loaded is still refused under strict rules, and a
        // lenient load can fail too.
        if (loaded && replay->rules.lenient)
            return true;
        *failure = "cut short";
        return false;
    case FileProblem::CannotRead:
        *failure = std::string("cannot read: ") + strerror(outcome.systemError);
        return false;
    case FileProblem::NotReplay:
        *failure = "not a replay file";
        return false;
    case FileProblem::Damaged: {
        if (tolerant) {
            *failure = "This replay is corrupted";
            return false;
        }
        char text[96];
        DamageText(outcome.damage, text, sizeof text);
        *failure = std::string("damaged: ") + text;
        return false;
    }
    case FileProblem::NoMemory:
        *failure = "not enough memory (" + std::to_string(outcome.memoryWanted) + " bytes)";
        return false;
    }
    *failure = "This replay is corrupted";
    // Every case above returns, so this is reached only by a problem value that none of them
    // names.
    return false;
}

std::string ShownPath(const char* path)
{
    std::string shown;
    AppendShown(shown, path);
    return shown;
}
