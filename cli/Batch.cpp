#include "Batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "Load.h"
#include "Output.h"
#include "Replay.h"
#include "base/Cores.h"
#include "base/Diagnostics.h"
#include "container/BlockInflate.h"

namespace fs = std::filesystem;

namespace {

// UTF-8 in and out on every system (on Windows the native form is UTF-16).
fs::path PathOf(const std::string& text)
{
    return fs::u8path(text);
}

std::string TextOf(const fs::path& path)
{
    return path.u8string();
}

bool NamedLikeReplay(const fs::path& path)
{
    std::string extension = TextOf(path.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension == ".w3g" || extension == ".nwg";
}

std::string CannotList(const std::error_code& error)
{
    return "cannot open: " + error.message();
}

// The replays below folder, unsorted; a subfolder that cannot be listed is an
// input of its own that says so.
void Walk(const fs::path& folder, std::vector<BatchInput>* found)
{
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        found->push_back({TextOf(folder), CannotList(error)});
        return;
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        if (NamedLikeReplay(path)) {
            std::error_code sizeError;
            uintmax_t bytes = entries->file_size(sizeError);
            found->push_back({TextOf(path), "", sizeError ? 0 : static_cast<uint64_t>(bytes)});
            continue;
        }
        std::error_code typeError;
        if (entries->symlink_status(typeError).type() == fs::file_type::directory)
            Walk(path, found);
    }
    if (error)
        found->push_back({TextOf(folder), CannotList(error)});
}

}  // namespace

std::vector<BatchInput> BatchInputs(const std::vector<std::string>& arguments)
{
    std::vector<BatchInput> inputs;
    for (const std::string& argument : arguments) {
        fs::path path = PathOf(argument);
        std::error_code error;
        if (NamedLikeReplay(path) || !fs::is_directory(path, error)) {
            std::error_code sizeError;
            uintmax_t bytes = fs::is_regular_file(path, sizeError) ? fs::file_size(path, sizeError) : 0;
            inputs.push_back({argument, "", sizeError ? 0 : static_cast<uint64_t>(bytes)});
            continue;
        }
        std::vector<BatchInput> found;
        Walk(path, &found);
        std::stable_sort(found.begin(), found.end(),
                         [](const BatchInput& a, const BatchInput& b) { return a.path < b.path; });
        inputs.insert(inputs.end(), found.begin(), found.end());
    }
    return inputs;
}

namespace {

using Clock = std::chrono::steady_clock;

// A line of the output, made by a worker, waiting for its turn.
struct Slot {
    std::string line;
    bool ready = false;
    bool failed = false;
};

// The hand-over between the workers and the writer. Files are taken in input
// order; never more than window of them are in flight (taken but not yet
// written), nor more than budget bytes of files unless one alone is more. That
// bounds the memory whatever the number of files, and a run of large files
// cannot have all of them in memory at once.
class Batch {
public:
    Batch(const std::vector<BatchInput>& inputs, const BatchOptions& options, size_t window, uint64_t budget)
        : inputs_(inputs), options_(options), slots_(window), budget_(budget)
    {
        sink_.notices = stderr;
        // The error lines say what failed; the core's own diagnostics of many
        // files at once would be noise.
        sink_.quiet = true;
        sink_.fileProblemsTold = true;
    }

    void Work()
    {
        for (;;) {
            size_t index;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                room_.wait(lock, [&] { return stop_ || taken_ >= inputs_.size() || HasRoom(); });
                if (stop_ || taken_ >= inputs_.size())
                    return;
                index = taken_++;
                inFlight_ += inputs_[index].bytes;
            }
            Slot made;
            made.failed = !Render(inputs_[index], &made.line);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                made.ready = true;
                slots_[index % slots_.size()] = std::move(made);
            }
            ready_.notify_all();
        }
    }

    // The next line in input order, once it is made; frees its place.
    Slot Next()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        Slot& slot = slots_[written_ % slots_.size()];
        ready_.wait(lock, [&] { return slot.ready; });
        Slot taken = std::move(slot);
        slot = Slot();
        inFlight_ -= inputs_[written_].bytes;
        ++written_;
        lock.unlock();
        room_.notify_all();
        return taken;
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        room_.notify_all();
    }

private:
    // With nothing in flight, any file may go: the writer waits for it.
    bool HasRoom() const
    {
        return taken_ < written_ + slots_.size() &&
               (inFlight_ == 0 || inFlight_ + inputs_[taken_].bytes <= budget_);
    }

    // The document of one input into line; false with the error line instead.
    bool Render(const BatchInput& input, std::string* line)
    {
        Output out(false);
        std::string failure = input.error;
        if (failure.empty()) {
            Replay replay;
            replay.diagnostics = &sink_;
            replay.tellStory = true;  // as --json tells it
            replay.rules = CliReadRules(false, options_.view.lenient);
            if (LoadShown(&replay, input.path.c_str(), &failure)) {
                ShowJson(out, replay, input.path.c_str(), options_.view);
                *line = std::move(out.Buffer());
                return true;
            }
        }
        std::string& text = out.Buffer();
        text += '{';
        JsonText(text, "file", input.path.c_str());
        text += ',';
        JsonText(text, "error", failure.c_str());
        text += "}\n";
        *line = std::move(text);
        return false;
    }

    const std::vector<BatchInput>& inputs_;
    const BatchOptions& options_;
    DiagnosticSink sink_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::vector<Slot> slots_;
    uint64_t budget_;
    uint64_t inFlight_ = 0;  // bytes of the files taken and not yet written
    size_t taken_ = 0;
    size_t written_ = 0;
    bool stop_ = false;
};

// "1:02:03" or "2:03".
std::string Clock3(double seconds)
{
    unsigned long total = seconds > 0 ? static_cast<unsigned long>(seconds + 0.5) : 0;
    char text[32];
    if (total >= 3600)
        snprintf(text, sizeof text, "%lu:%02lu:%02lu", total / 3600, total / 60 % 60, total % 60);
    else
        snprintf(text, sizeof text, "%lu:%02lu", total / 60, total % 60);
    return text;
}

// The progress line on standard error, redrawn in place a few times a second.
class Progress {
public:
    Progress(bool shown, size_t total) : shown_(shown), total_(total), start_(Clock::now()), last_(start_) {}

    void Done(size_t done)
    {
        if (!shown_)
            return;
        Clock::time_point now = Clock::now();
        if (done < total_ && now - last_ < std::chrono::milliseconds(200))
            return;
        last_ = now;
        double seconds = std::chrono::duration<double>(now - start_).count();
        double rate = seconds > 0 ? done / seconds : 0;
        std::string left = rate > 0 ? Clock3((total_ - done) / rate) : "--:--";
        char text[160];
        int length = snprintf(text, sizeof text, "%zu/%zu files, %.1f files/s, %s left", done, total_, rate,
                              left.c_str());
        Draw(text, length > 0 ? static_cast<size_t>(length) : 0);
    }

    // Takes the line away, so that the terminal shows only the output.
    void Clear()
    {
        if (shown_ && drawn_ > 0)
            Draw("", 0);
    }

private:
    void Draw(const char* text, size_t length)
    {
        std::string line = "\r";
        line += text;
        if (length < drawn_)
            line.append(drawn_ - length, ' ');
        if (length == 0)
            line += '\r';
        drawn_ = length;
        fputs(line.c_str(), stderr);
        fflush(stderr);
    }

    bool shown_;
    size_t total_;
    size_t drawn_ = 0;
    Clock::time_point start_;
    Clock::time_point last_;
};

}  // namespace

int RunBatch(const std::vector<BatchInput>& inputs, const BatchOptions& options)
{
    unsigned jobs = options.jobs != 0 ? options.jobs : UsableCores();
    if (jobs > inputs.size())
        jobs = inputs.size() > 0 ? static_cast<unsigned>(inputs.size()) : 1;
#ifdef __GLIBC__
    // Large blocks (a file's data, a long line) straight from the system and back
    // to it when freed. By default glibc raises that threshold after each such
    // free, and then every worker's arena keeps the largest file it has seen:
    // the memory would grow with the number of files for a long while.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    // The batch keeps the cores busy with files; a file's blocks are inflated on
    // the cores that are left over for each job (one when there is a job a core),
    // so that the two never oversubscribe the machine.
    if (jobs > 1) {
        unsigned left = UsableCores() / jobs;
        SetInflateThreads(std::min(std::max(left, 1u), 8u));
    }
    // Four files a worker: a replay's time ranges from milliseconds to seconds,
    // and the lines made behind a slow one wait for it in order.
    Batch batch(inputs, options, 4 * static_cast<size_t>(jobs), static_cast<uint64_t>(jobs) << 20);
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < jobs; ++i)
        workers.emplace_back([&batch] { batch.Work(); });

    int status = 0;
    Output out;
    Progress progress(options.progress, inputs.size());
    bool going = true;
    for (size_t i = 0; i < inputs.size() && going; ++i) {
        Slot slot = batch.Next();
        if (slot.failed)
            status = 1;
        // A long line goes out as it is, without a copy.
        if (out.Buffer().empty())
            out.Buffer().swap(slot.line);
        else
            out.Buffer() += slot.line;
        out.Flow();
        going = OutputGoesOn(out, &status);
        progress.Done(i + 1);
    }
    batch.Stop();
    for (std::thread& worker : workers)
        worker.join();
    progress.Clear();
    if (going) {
        out.Flush();
        OutputGoesOn(out, &status);
    }
    return status;
}
