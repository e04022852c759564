// vesmark-cli --index and --query: an archive of replays as a SQLite database
// (docs/archive.md).
#pragma once

#include <string>
#include <vector>

struct IndexOptions {
    bool withActions = false;  // the actions and action_parts tables too
    bool lenient = false;
    unsigned jobs = 0;  // 0: one per core
    bool progress = false;
};

// Reads into the archive the replays of arguments (files and folders, as
// --jsonl takes them) that it does not hold as they are now, and marks the
// files it holds that are gone. Returns the exit status: 0 when every file read
// was a replay, 1 when one was not (its error row is written) or the archive
// could not be written (said on standard error).
int RunIndex(const std::string& archive, const std::vector<std::string>& arguments, const IndexOptions& options);

// Runs sql on the archive opened read-only and prints each result as a table.
// Returns 0, or 1 with the error on standard error.
int RunQuery(const std::string& archive, const std::string& sql);
