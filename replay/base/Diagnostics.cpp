/*
 * Formats diagnostics and sends them to the stream the sink picks. Warnings and notices share
 * Write, which takes the stream as a member pointer, while ReportError reads errno and so has to
 * be called before another call can change it.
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
    if (!to.quiet)
        vfprintf(to.*stream, format, args);
}

}  // namespace

void ReportError(const DiagnosticSink* sink, const char* word)
{
    // perror can write only to stderr; for another stream the same line is built by hand.
    if (sink == nullptr || (!sink->quiet && sink->errors == stderr)) {
        perror(word);
        return;
    }
    if (!sink->quiet) {
        int error = errno;
        fprintf(sink->errors, "%s%s%s\n", word != nullptr ? word : "",
                word != nullptr && word[0] != '\0' ? ": " : "", strerror(error));
    }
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
