// The core's entry points for JavaScript (web/CoreApi.js): the bytes of one
// replay in, the document that vesmark-cli --json writes of it, or the page's
// data, or the CLI's failure text, out.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Load.h"
#include "PageData.h"
#include "Replay.h"
#include "Document.h"
#include "base/Diagnostics.h"
#include "container/BlockInflate.h"

namespace {

// The bytes go through a file, so that the load and its failure texts are the
// command line's own.
const char kInput[] = "/replay.w3g";

// vesmark_read's options.
const int kSummary = 1;
const int kLenient = 2;

std::string handed;       // what the last read hands back
std::string diagnostics;  // what the core said on the way (the CLI's stderr)
std::string shownName;    // the name in a failure's line, escaped as the CLI escapes a path

bool Store(const unsigned char* bytes, size_t size)
{
    FILE* file = fopen(kInput, "wb");
    if (file == nullptr)
        return false;
    bool written = size == 0 || fwrite(bytes, 1, size, file) == size;
    return fclose(file) == 0 && written;
}

}  // namespace

extern "C" {

// Reads `size` bytes as the replay called `name` (the name stands where the CLI
// shows the path). view 0: the --json document; 1: the page's game, a newline,
// and its rows. options: kSummary and kLenient, as --summary and --lenient.
// 1 with the text in vesmark_text, or 0 with the failure there.
EMSCRIPTEN_KEEPALIVE int vesmark_read(const char* name, const unsigned char* bytes, size_t size, int view, int options)
{
    // No threads in the browser's core: the calling thread inflates alone.
    SetInflateThreads(1);
    handed.clear();
    diagnostics.clear();
    if (!Store(bytes, size)) {
        handed = "cannot read: no memory for the file";
        shownName = ShownPath(name);
        return 0;
    }
    char* said = nullptr;
    size_t saidSize = 0;
    FILE* stream = open_memstream(&said, &saidSize);
    DiagnosticSink sink;
    sink.errors = stream != nullptr ? stream : stderr;
    sink.notices = sink.errors;
    sink.fileProblemsTold = true;

    ViewOptions shown;
    shown.withActions = (options & kSummary) == 0;
    shown.lenient = (options & kLenient) != 0;
    Replay replay;
    replay.diagnostics = &sink;
    replay.tellStory = true;
    // The rules of the CLI's --json and --html: a file without the signature is refused.
    replay.rules = CliReadRules(false, shown.lenient);
    std::string failure;
    bool loaded = LoadShown(&replay, kInput, &failure);
    remove(kInput);
    if (stream != nullptr) {
        fclose(stream);
        diagnostics.assign(said, saidSize);
        free(said);
    }
    if (!loaded) {
        handed = failure;
        shownName = ShownPath(name);
        return 0;
    }
    if (view == 1) {
        handed = PageGameJson(replay, name);
        handed += '\n';
        handed += PageActionRows(replay);
    } else {
        KeptText out;
        WriteJsonDocument(out, replay, name, shown);
        handed = std::move(out.Buffer());
    }
    return 1;
}

EMSCRIPTEN_KEEPALIVE const char* vesmark_text() { return handed.data(); }
// 1 when the text is ASCII alone: JavaScript then takes it as Latin-1, whose
// one-byte strings JSON.parse reads faster.
EMSCRIPTEN_KEEPALIVE int vesmark_text_ascii()
{
    // Eight bytes a step: the text of a long game runs to tens of megabytes.
    const char* at = handed.data();
    const char* end = at + handed.size();
    uint64_t any = 0;
    for (; end - at >= 8; at += 8) {
        uint64_t word;
        memcpy(&word, at, 8);
        any |= word;
    }
    for (; at < end; ++at)
        any |= static_cast<unsigned char>(*at);
    return (any & 0x8080808080808080ull) == 0;
}
EMSCRIPTEN_KEEPALIVE size_t vesmark_text_size() { return handed.size(); }
EMSCRIPTEN_KEEPALIVE const char* vesmark_diagnostics() { return diagnostics.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* vesmark_shown_name() { return shownName.c_str(); }

// The memory of the last text back to the core.
EMSCRIPTEN_KEEPALIVE void vesmark_release()
{
    std::string().swap(handed);
    std::string().swap(diagnostics);
    std::string().swap(shownName);
}

}  // extern "C"
