// The core's diagnostics. Nothing depends on them; they exist for whoever watches
// the streams. Errors go to standard error; notices go to standard output unless a
// front end (the command line) sends them elsewhere to keep its output clean.
#pragma once

#include <cstdio>

// perror() of the run-time library: "word: <error text>\n" on standard error.
void ReportError(const char* word);
// fprintf() to standard error.
void ReportWarning(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// printf() to the notice stream (standard output by default).
void ReportNotice(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Sets the notice stream; null restores standard output.
void SetNoticeStream(FILE* stream);

// While one exists, nothing is reported: for a second reading of a file whose
// first reading has reported already.
class QuietDiagnostics {
public:
    QuietDiagnostics();
    ~QuietDiagnostics();
    QuietDiagnostics(const QuietDiagnostics&) = delete;
    QuietDiagnostics& operator=(const QuietDiagnostics&) = delete;
};
