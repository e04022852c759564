#include "Diagnostics.h"

#include <cstdarg>

static FILE* noticeStream = nullptr;

void ReportError(const char* word)
{
    perror(word);
}

void ReportWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}

void ReportNotice(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(noticeStream != nullptr ? noticeStream : stdout, format, args);
    va_end(args);
}

void SetNoticeStream(FILE* stream)
{
    noticeStream = stream;
}
