/*
 * Prints diagnostics through the C run-time library; the three report functions share one
 * process-wide mute counter, and only notices can be redirected.
 */
#include "Diagnostics.h"

#include <cstdarg>

static FILE* noticeStream = nullptr;
// A count and not a flag, so nested QuietDiagnostics objects mute until the last is gone.
static int quiet = 0;

void ReportError(const char* word)
{
    if (quiet == 0)
        perror(word);
}

void ReportWarning(const char* format, ...)
{
    if (quiet != 0)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}

void ReportNotice(const char* format, ...)
{
    if (quiet != 0)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(noticeStream != nullptr ? noticeStream : stdout, format, args);
    va_end(args);
}

void SetNoticeStream(FILE* stream)
{
    noticeStream = stream;
}

QuietDiagnostics::QuietDiagnostics()
{
    ++quiet;
}

QuietDiagnostics::~QuietDiagnostics()
{
    --quiet;
}
