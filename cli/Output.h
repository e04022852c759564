// Buffered standard output (or the file of -o), written in large pieces.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "Document.h"

// Takes what a view has made so far at each of its Flow() points, when the view
// is made for an output that is written later (a batch's worker).
class FlowTaker {
public:
    virtual void Flowed(std::string& buffer) = 0;

protected:
    ~FlowTaker() = default;
};

// Collects output and hands it to stdout (or to the file named by SendTo) in
// pieces of kChunk bytes or more. A failed write is kept: Failed() says so and
// Error() holds errno of the failure (EPIPE for a closed pipe). One made with
// toStdout false only collects (the caller takes Buffer(): the --html page's
// data); one made with a FlowTaker hands its buffer
// to it at each Flow().
class Output final : public DocumentOut {
public:
    static const size_t kChunk = 1 << 16;

    explicit Output(bool toStdout = true) : toStdout_(toStdout) {}
    explicit Output(FlowTaker* taker) : toStdout_(false), taker_(taker) {}
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // The file is created at the first write, so a run that shows nothing leaves
    // no file behind; it is written as a temporary file beside it, which Close
    // renames over it, so a failed run leaves the file as it was.
    void SendTo(const char* path) { path_ = path; }
    const char* Path() const { return path_; }
    void Put(char c) { buffer_ += c; }
    // A point where what is collected may go out: once there is enough of it.
    void Flow() override
    {
        if (taker_ != nullptr)
            taker_->Flowed(buffer_);
        else if (toStdout_ && buffer_.size() >= kChunk)
            Flush();
    }
    void Flush();
    // Writes data out at once, behind what has been flushed and before the buffer.
    void Write(const char* data, size_t size);
    // Flushes and closes the file of SendTo and puts it in place; false when
    // that or a write failed (the target is then left as it was).
    bool Close();
    bool Failed() const { return failed_; }
    int Error() const { return error_; }
    std::string& Buffer() override { return buffer_; }

private:
    bool Open();

    bool toStdout_;
    FlowTaker* taker_ = nullptr;
    std::string buffer_;
    const char* path_ = nullptr;  // null: stdout
    std::string temporary_;       // what file_ is while it is written
    FILE* file_ = nullptr;
    bool failed_ = false;
    int error_ = 0;
};

// True when the output can go on. A failed write other than to a closed pipe is
// said on standard error and sets *status to 1; a closed pipe ends the run quietly.
bool OutputGoesOn(const Output& out, int* status);
