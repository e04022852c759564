// Several replays shown at once: loads and views run on worker threads, each
// file into its own buffers, and the results are handed over in the files' order,
// so the output is the same as one file after the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Output.h"

// What one file gave: whether it loaded, the core's diagnostics, and its view.
struct ShownFile {
    bool inTurn = false;  // to be made again on the calling thread, in its turn
    bool loaded = false;
    std::string failure;  // why it could not be read
    std::string diagnostics;
    Output::View view;
};

// The number of files in flight at once (4 for each thread) is bounded, so that a long run does not
// hold every view in memory. make(i, shown) runs on a worker for file i; take(i,
// shown) on the calling thread, in order; a false from take ends the run (the
// workers finish the file they hold and stop). Of the files in flight, the one
// of the largest weight (one per file, or none) starts first. threads <= 1 runs
// both in turn on the calling thread.
void ShowInOrder(size_t count, unsigned threads, const std::vector<uint64_t>& weights,
                 const std::function<void(size_t, ShownFile&)>& make, const std::function<bool(size_t, ShownFile&)>& take);

// Worker threads for a batch of files: $VESMARK_BATCH_THREADS when it is a
// number from 1 to 256 (1: one file after the other, on the calling thread),
// else the cores, at most 8 (past them the writing of the output sets the pace).
unsigned BatchThreads(size_t files);
