// The core's diagnostics. Nothing depends on them; they exist for whoever watches
// the streams. They go to a sink that the caller owns and passes down the load, so
// two loads never share a setting; null stands for the default sink: errors and
// warnings on standard error, notices on standard output.
#pragma once

#include <cstdio>
#include <string>

struct DiagnosticSink {
    FILE* errors = stderr;   // errors (as perror writes them) and warnings
    FILE* notices = stdout;  // notices; the command line sends them to stderr
    // Nothing is reported: for a second reading of a file whose first reading has
    // reported already.
    bool quiet = false;
    // The caller says itself what is wrong with a file it reads (no such file,
    // empty, cut short...: the reader's FileOutcome), so the reader reports none
    // of it here.
    bool fileProblemsTold = false;
    // When set, every message is appended here instead, in the order made: a
    // load on a worker hands its messages over as text, whatever errno the
    // calls of another thread leave.
    std::string* collected = nullptr;
};

// "word: <error text>\n" of errno, as perror writes it.
void ReportError(const DiagnosticSink* sink, const char* word);
void ReportWarning(const DiagnosticSink* sink, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void ReportNotice(const DiagnosticSink* sink, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
