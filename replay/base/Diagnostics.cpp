/*
 * Formats messages and sends them to a stream or appends them to the sink's string. ReportWarning
 * and ReportNotice differ only in the stream member they hand to Write, while ReportError builds
 * its text from errno. A quiet sink drops everything, and a collecting sink leaves the streams
 * untouched.
 */
#include "base/Diagnostics.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

void Write(const DiagnosticSink* sink, FILE* DiagnosticSink::*stream, const char* format, va_list args)
{
    DiagnosticSink standard;
    const DiagnosticSink& to = sink != nullptr ? *sink : standard;
    if (to.quiet)
        return;
    if (to.collected == nullptr) {
        vfprintf(to.*stream, format, args);
        return;
    }
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    char text[512];
    int length = vsnprintf(text, sizeof text, format, args);
    // The returned length leaves out the terminator: 511 characters fit in text, 512 need the
    // second pass into 513 bytes, of which 512 are appended.
    if (length >= static_cast<int>(sizeof text)) {
        std::string whole(static_cast<size_t>(length) + 1, '\0');
        vsnprintf(&whole[0], whole.size(), format, again);
        to.collected->append(whole, 0, static_cast<size_t>(length));
    } else if (length > 0) {
        to.collected->append(text, static_cast<size_t>(length));
    }
    va_end(again);
}

}  // namespace

void ReportError(const DiagnosticSink* sink, const char* word)
{
    if (sink == nullptr || (!sink->quiet && sink->collected == nullptr && sink->errors == stderr)) {
        perror(word);
        return;
    }
    if (sink->quiet)
        return;
    // Saved first, since the calls below may change errno.
    int error = errno;
    const char* separator = word != nullptr && word[0] != '\0' ? ": " : "";
    if (sink->collected == nullptr) {
        fprintf(sink->errors, "%s%s%s\n", word != nullptr ? word : "", separator, strerror(error));
        return;
    }
    std::string& text = *sink->collected;
    text += word != nullptr ? word : "";
    text += separator;
    text += strerror(error);
    text += '\n';
}

void ReportWarning(const DiagnosticSink* sink, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(sink, &DiagnosticSink::errors, format, args);
    va_end(args);
}

void ReportNotice(const DiagnosticSink* sink, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(sink, &DiagnosticSink::notices, format, args);
    va_end(args);
}
