/*
 * Worker threads run make for many files while the calling thread passes the results to take by
 * index. One mutex guards the counters and flags, and one condition variable announces their
 * changes. A slot of files belongs to its worker until done is set, and to the calling thread from
 * then on.
 */
#include "InOrder.h"

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Cores.h"

void ShowInOrder(size_t count, unsigned threads, const std::vector<uint64_t>& weights,
                 const std::function<void(size_t, ShownFile&)>& make, const std::function<bool(size_t, ShownFile&)>& take)
{
    if (threads <= 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i) {
            ShownFile shown;
            make(i, shown);
            if (!take(i, shown))
                return;
        }
        return;
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<ShownFile> files(count);
    std::vector<char> started(count, 0);
    std::vector<char> done(count, 0);
    size_t next = 0;   // the first file not started
    size_t taken = 0;  // files handed to take
    bool stop = false;
    // Files ahead of the one being written: enough that a long file does not
    // hold up the workers behind it.
    const size_t window = 4 * static_cast<size_t>(threads);

    auto work = [&]() {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            // With 2 threads the window is 8: files 0 to 7 may start at once, and file 8 waits
            // until file 0 is taken.
            changed.wait(held, [&]() { return stop || next >= count || next < taken + window; });
            if (stop || next >= count)
                return;
            // The heaviest file of the window first, so that the longest ones
            // are not the last to start.
            size_t i = next;
            size_t end = std::min(count, taken + window);
            // Without weights, or on a tie, the lowest unstarted file wins.
            for (size_t j = next; j < end; ++j)
                if (!started[j] && weights.size() == count && weights[j] > weights[i])
                    i = j;
            started[i] = 1;
            // Skips files already started out of turn, so next is again the lowest unstarted one.
            while (next < count && started[next])
                ++next;
            // make runs unlocked: files never changes size, and no other thread uses this slot
            // before done is set.
            held.unlock();
            make(i, files[i]);
            held.lock();
            done[i] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(work);
    for (size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [&]() { return done[i] != 0; });
        }
        bool goOn = take(i, files[i]);
        // Frees the result before taken moves the window on, which bounds the views held.
        files[i] = ShownFile();
        std::lock_guard<std::mutex> held(lock);
        taken = i + 1;
        stop = !goOn;
        changed.notify_all();
        if (stop)
            break;
    }
    // The workers use this function's locals by reference, so they must end before it returns.
    for (std::thread& worker : workers)
        worker.join();
}

unsigned BatchThreads(size_t files)
{
    unsigned threads = 0;
    if (const char* wanted = getenv("VESMARK_BATCH_THREADS")) {
        char* end = nullptr;
        unsigned long value = strtoul(wanted, &end, 10);
        // The whole text must be a number in range; "4x", "0" or "257" falls through to the core
        // count.
        if (end != wanted && *end == '\0' && value >= 1 && value <= 256)
            threads = static_cast<unsigned>(value);
    }
    if (threads == 0) {
        threads = std::min(UsableCores(), 8u);
    }
    return static_cast<unsigned>(std::min<size_t>(threads, files));
}
