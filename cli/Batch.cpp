#include "Batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "Escapes.h"
#include "Glance.h"
#include "Load.h"
#include "Output.h"
#include "Replay.h"
#include "Views.h"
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

namespace {

// A file as it is named; its size when it is a regular file (a FIFO is not opened).
BatchInput FileInput(const std::string& argument)
{
    std::error_code sizeError;
    fs::path path = PathOf(argument);
    uintmax_t bytes = fs::is_regular_file(path, sizeError) ? fs::file_size(path, sizeError) : 0;
    return {argument, "", sizeError ? 0 : static_cast<uint64_t>(bytes)};
}

}  // namespace

std::vector<BatchInput> FileInputs(const std::vector<std::string>& arguments)
{
    std::vector<BatchInput> inputs;
    for (const std::string& argument : arguments)
        inputs.push_back(FileInput(argument));
    return inputs;
}

std::vector<BatchInput> BatchInputs(const std::vector<std::string>& arguments)
{
    std::vector<BatchInput> inputs;
    for (const std::string& argument : arguments) {
        fs::path path = PathOf(argument);
        std::error_code error;
        if (NamedLikeReplay(path) || !fs::is_directory(path, error)) {
            inputs.push_back(FileInput(argument));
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

// "1:02:03" or "2:03", rounded to the second; a wait beyond a month reads as one.
std::string Clock3(double seconds)
{
    const double kMonth = 30 * 24 * 3600.0;
    double rounded = seconds > 0 ? std::min(seconds, kMonth) + 0.5 : 0;
    return ShortGameTime(static_cast<uint32_t>(rounded) * 1000u);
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

// Pieces of views that have been written, for the next views to fill: their
// memory is the process's already, so no page is faulted in again. Up to a bound.
class Spares {
public:
    std::string Take()
    {
        std::string piece;
        {
            std::lock_guard<std::mutex> held(lock_);
            if (!pieces_.empty()) {
                piece = std::move(pieces_.back());
                pieces_.pop_back();
            }
        }
        piece.clear();
        piece.reserve(kPiece + kPiece / 4);
        return piece;
    }

    void Give(std::vector<std::string>& pieces)
    {
        std::lock_guard<std::mutex> held(lock_);
        for (std::string& piece : pieces)
            if (pieces_.size() < kMost && piece.capacity() >= kPiece)
                pieces_.push_back(std::move(piece));
        pieces.clear();
    }

    static const size_t kPiece = 1 << 20;  // a collected piece, one write

private:
    static const size_t kMost = 64;
    std::mutex lock_;
    std::vector<std::string> pieces_;
};

// A view made on a worker: its text in pieces of a megabyte or a little more (so
// that a long view is never copied to grow its buffer), and the points where it
// called Flow(), so that the writer writes it out where the view made in turn
// would have been.
class CollectedView : public FlowTaker {
public:
    CollectedView(Spares& spares, bool flowsInside) : spares_(spares), flowsInside_(flowsInside) {}

    void Flowed(std::string& buffer) override
    {
        if (flowsInside_)
            flows.push_back(collected_ + buffer.size());
        if (buffer.size() >= Spares::kPiece)
            SetAside(buffer);
    }

    // Takes the rest of the buffer; without the flows inside, the end is the one.
    void Finish(std::string& buffer)
    {
        if (!flowsInside_)
            flows.push_back(collected_ + buffer.size());
        if (!buffer.empty()) {
            // The view is done: no buffer to refill, and a spare taken for it
            // would be freed with the view's Output.
            collected_ += buffer.size();
            pieces.push_back(std::move(buffer));
        }
    }

    size_t Size() const { return collected_; }

    std::vector<std::string> pieces;
    std::vector<size_t> flows;

private:
    void SetAside(std::string& buffer)
    {
        collected_ += buffer.size();
        pieces.push_back(std::move(buffer));
        buffer = spares_.Take();
    }

    Spares& spares_;
    bool flowsInside_;
    size_t collected_ = 0;  // bytes in pieces
};

// Writes a collected view to out as if it had been made there: what its calls of
// Flow() would have written goes out, the rest stays in the buffer. So the
// output and the messages on standard error between views keep their order.
void WriteView(Output& out, const CollectedView& view)
{
    // The last point at which Flow() would have flushed, as it checks the buffer.
    size_t held = out.Buffer().size();
    size_t start = 0;  // where the buffer would refill after a flush
    size_t flushed = 0;
    bool flushes = false;
    for (size_t at : view.flows) {
        if (held + (at - start) >= Output::kChunk) {
            flushes = true;
            flushed = at;
            start = at;
            held = 0;
        }
    }
    if (flushes)
        out.Flush();
    size_t offset = 0;
    for (const std::string& piece : view.pieces) {
        size_t end = offset + piece.size();
        if (offset < flushed) {
            size_t n = std::min(end, flushed) - offset;
            out.Write(piece.data(), n);
            out.Buffer().append(piece, n, std::string::npos);
        } else {
            out.Buffer() += piece;
        }
        offset = end;
    }
}

}  // namespace

// --jsonl's line for a file that could not be read.
static void AppendErrorLine(std::string& text, const char* path, const char* failure)
{
    text += '{';
    JsonText(text, "file", path);
    text += ',';
    JsonText(text, "error", failure);
    text += "}\n";
}

bool RenderJson(const BatchInput& input, const ViewOptions& view, DiagnosticSink* sink, Output& out)
{
    std::string failure = input.error;
    if (failure.empty()) {
        Replay replay;
        replay.diagnostics = sink;
        replay.tellStory = true;  // as --json tells it
        replay.rules = CliReadRules(false, view.lenient);
        if (LoadShown(&replay, input.path.c_str(), &failure)) {
            WriteJsonDocument(out, replay, input.path.c_str(), view);
            return true;
        }
    }
    AppendErrorLine(out.Buffer(), input.path.c_str(), failure.c_str());
    return false;
}

namespace {

// What one input gave.
struct Made {
    Made(Spares& spares, bool flowsInside) : view(spares, flowsInside) {}
    bool loaded = false;
    bool ready = false;
    std::string failure;   // why it could not be read: the core's text, as it is
    std::string messages;  // the core's diagnostics
    std::string line;      // what render made, when the run has one
    CollectedView view;
};

// The end of a run that went on to the end: the rest goes out and the file of -o
// is closed. False when that failed (said on standard error).
bool FinishOutput(Output& out, int* status)
{
    out.Close();
    return OutputGoesOn(out, status);
}

class Runner {
public:
    Runner(const std::vector<BatchInput>& inputs, const BatchOptions& options)
        : inputs_(inputs), options_(options), progress_(options.progress, inputs.size())
    {
        if (options.outPath != nullptr)
            out_.SendTo(options.outPath);
    }

    int Run(unsigned workers)
    {
        bool whole = workers <= 1 ? InTurn() : OnWorkers(workers);
        progress_.Clear();
        if (whole)
            FinishOutput(out_, &status_);
        return status_;
    }

private:
    // Loads input i into replay; made gets what went wrong and the core's messages.
    void Load(const BatchInput& input, Replay* replay, DiagnosticSink* sink, Made* made) const
    {
        if (!input.error.empty()) {
            made->failure = input.error;
            return;
        }
        sink->notices = stderr;
        // A file that cannot be read gets one line, the path and what happened;
        // the error lines of --jsonl say it alone.
        sink->fileProblemsTold = true;
        sink->quiet = options_.errorLines;
        sink->collected = &made->messages;
        replay->diagnostics = sink;
        replay->tellStory = options_.tellStory;
        replay->rules = CliReadRules(options_.tolerant, options_.lenient);
        made->loaded = LoadShown(replay, input.path.c_str(), &made->failure);
    }

    // Writes what input i gave, its view by show(); false when the output failed.
    template <typename Show>
    bool Deliver(size_t i, const Made& made, const Show& show)
    {
        const char* path = inputs_[i].path.c_str();
        if (!made.messages.empty()) {
            progress_.Clear();
            fwrite(made.messages.data(), 1, made.messages.size(), stderr);
        }
        if (!made.loaded) {
            status_ = 1;
            if (options_.errorLines) {
                AppendErrorLine(out_.Buffer(), path, made.failure.c_str());
                out_.Flow();
                return OutputGoesOn(out_, &status_);
            }
            // Whatever came before is out first, so the two streams keep their order.
            out_.Flush();
            if (!OutputGoesOn(out_, &status_))
                return false;
            progress_.Clear();
            fprintf(stderr, "%s: %s\n", ShownPath(path).c_str(), made.failure.c_str());
            return true;
        }
        if (options_.separated && shownAny_)
            out_.Put('\n');
        show();
        shownAny_ = true;
        return OutputGoesOn(out_, &status_);
    }

    // What render made for input i, handed to deliver; false ends the run.
    bool Handed(size_t i, Made& made)
    {
        if (!made.loaded)
            status_ = 1;
        return options_.deliver(i, made.line, !made.loaded);
    }

    // One file after the other on this thread, each shown straight into the output.
    bool InTurn()
    {
        for (size_t i = 0; i < inputs_.size(); ++i) {
            Made made(spares_, true);
            if (options_.render) {
                made.loaded = options_.render(i, &made.line);
                if (!Handed(i, made))
                    return false;
                progress_.Done(i + 1);
                continue;
            }
            Replay replay;
            DiagnosticSink sink;
            Load(inputs_[i], &replay, &sink, &made);
            if (!Deliver(i, made, [&] { options_.show(out_, replay, inputs_[i].path.c_str()); }))
                return false;
            progress_.Done(i + 1);
        }
        return true;
    }

    bool OnWorkers(unsigned workers)
    {
        // Sixteen files a worker: a replay's time ranges from milliseconds to
        // seconds, and the views made behind a slow one wait for it in order (with
        // four, the workers stood idle a third of the time on summaries).
        window_ = 16 * static_cast<size_t>(workers);
        workers_ = workers;
        for (size_t i = 0; i < window_; ++i)
            slots_.emplace_back(new Made(spares_, !options_.errorLines));
        started_.assign(inputs_.size(), 0);
        StartKeys(workers);
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < workers; ++t)
            threads.emplace_back([this] { Work(); });
        bool whole = true;
        for (size_t i = 0; i < inputs_.size() && whole; ++i) {
            std::unique_ptr<Made> made;
            bool over = false;  // the views waiting were past their bound
            {
                std::unique_lock<std::mutex> held(lock_);
                std::unique_ptr<Made>& slot = slots_[i % window_];
                ready_.wait(held, [&] { return slot->ready; });
                made = std::move(slot);
                over = waiting_ >= Allowance();
                waiting_ -= made->view.Size();
            }
            whole = options_.deliver ? Handed(i, *made) : Deliver(i, *made, [&] { WriteView(out_, made->view); });
            spares_.Give(made->view.pieces);
            made.reset(new Made(spares_, !options_.errorLines));
            {
                std::lock_guard<std::mutex> held(lock_);
                slots_[i % window_] = std::move(made);
                written_ = i + 1;
                stop_ = !whole;
            }
            // One more input fits the window; below the bound again, any may.
            // A worker woken passes it on while there is room (Work).
            if (over)
                room_.notify_all();
            else
                room_.notify_one();
            progress_.Done(i + 1);
        }
        {
            std::lock_guard<std::mutex> held(lock_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread& thread : threads)
            thread.join();
        return whole;
    }

    // When each input should start, as a key: the workers take the smallest in
    // the window. A file's time follows its bytes, and while one worker reads it
    // the others go on through the files behind it, so a file is due to start
    // when the work before it, less its own bytes on every worker, is done; a
    // long file then starts early enough to be ready in its turn, and the views
    // made behind it need not wait for it (taking the largest of the next few
    // started them too late, and taking the largest of the whole window put
    // them all in flight at once).
    void StartKeys(unsigned workers)
    {
        const double kEach = 16 << 10;  // what any file costs beyond its bytes
        double before = 0;
        key_.resize(inputs_.size());
        for (size_t i = 0; i < inputs_.size(); ++i) {
            double cost = static_cast<double>(inputs_[i].bytes) + kEach;
            key_[i] = before - workers * cost;
            before += cost;
        }
    }

    // A worker: takes the file of the window due first.
    void Work()
    {
        const size_t count = inputs_.size();
        std::unique_lock<std::mutex> held(lock_);
        for (;;) {
            // Views made wait for their turn up to a bound of bytes; past it, only
            // the input the writer waits for is taken.
            auto room = [&] {
                return next_ < written_ + window_ && (waiting_ < Allowance() || next_ == written_);
            };
            room_.wait(held, [&] { return stop_ || next_ >= count || room(); });
            if (stop_ || next_ >= count)
                return;
            size_t i = next_;
            size_t end = waiting_ < Allowance() ? std::min(count, written_ + window_) : next_;
            for (size_t j = next_; j < end; ++j)
                if (!started_[j] && key_[j] < key_[i])
                    i = j;
            started_[i] = 1;
            while (next_ < count && started_[next_])
                ++next_;
            if (next_ < count && room())
                room_.notify_one();
            Made* made = slots_[i % window_].get();
            held.unlock();
            if (options_.render) {
                made->loaded = options_.render(i, &made->line);
            } else {
                Replay replay;
                DiagnosticSink sink;
                Load(inputs_[i], &replay, &sink, made);
                if (made->loaded) {
                    Output view(&made->view);
                    options_.show(view, replay, inputs_[i].path.c_str());
                    made->view.Finish(view.Buffer());
                }
            }
            held.lock();
            made->ready = true;
            waiting_ += made->view.Size();
            largest_ = std::max(largest_, made->view.Size());
            if (i == written_)  // the one the writer waits for
                ready_.notify_one();
        }
    }

    const std::vector<BatchInput>& inputs_;
    const BatchOptions& options_;
    Output out_;
    Progress progress_;
    Spares spares_;
    int status_ = 0;
    bool shownAny_ = false;

    // The hand-over between the workers and the writer, under lock_: inputs are
    // taken from next_ on, never more than window_ of them in flight (taken and
    // not yet written); input i's result lives in slots_[i % window_].
    std::mutex lock_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::vector<std::unique_ptr<Made>> slots_;
    std::vector<char> started_;
    std::vector<double> key_;  // when each input is due to start (StartKeys)
    static const size_t kWaitingBytes = size_t(8) << 20;  // a worker
    // The bytes of views that may wait: a bound a worker, and room for the
    // largest view so far, so that one view larger than the bound, made
    // before its turn, does not stop every worker until it is written.
    size_t Allowance() const { return kWaitingBytes * workers_ + largest_; }
    size_t window_ = 0;
    size_t workers_ = 0;
    size_t waiting_ = 0;  // bytes of the views made and not yet taken
    size_t largest_ = 0;  // the largest view made
    size_t next_ = 0;
    size_t written_ = 0;
    bool stop_ = false;
};

}  // namespace

int RunBatch(const std::vector<BatchInput>& inputs, const BatchOptions& options)
{
#ifdef __GLIBC__
    // One heap for every thread: a file's large buffers then come from memory
    // that any file before it freed, so the memory follows the files in flight
    // rather than the largest file each thread has seen.
    mallopt(M_ARENA_MAX, 1);
#endif
    unsigned jobs = options.jobs != 0 ? options.jobs : UsableCores();
    unsigned workers = static_cast<unsigned>(std::min<size_t>(jobs, std::max<size_t>(inputs.size(), 1)));
    // The cores left over for each file inflate its blocks, so that the two never
    // oversubscribe the machine: with a file a core, each is inflated on its own.
    SetInflateThreads(std::min(std::max(jobs / workers, 1u), 8u));
    Runner runner(inputs, options);
    return runner.Run(workers);
}
