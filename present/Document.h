// The document of a loaded replay, as --json, --jsonl and the report page's data
// have it: one JSON object on one line.
#pragma once

#include <string>

struct Replay;

struct ViewOptions {
    bool withActions = true;  // false for --summary
    bool lenient = false;     // --lenient: what a damaged file holds, its damage named
    size_t columns = 0;       // a terminal's width, which action rows are cut to; 0: whole rows
};

// Where a document goes while it is made: a buffer, and the points at which what
// is in it may be taken away (the terminal's output writes it out there).
class DocumentOut {
public:
    virtual std::string& Buffer() = 0;
    virtual void Flow() = 0;

protected:
    ~DocumentOut() = default;
};

// A DocumentOut that keeps the whole text for the caller.
class KeptText final : public DocumentOut {
public:
    std::string& Buffer() override { return text_; }
    void Flow() override {}

private:
    std::string text_;
};

// The document, ended by a line feed.
void WriteJsonDocument(DocumentOut& out, const Replay& replay, const char* path, const ViewOptions& options);
