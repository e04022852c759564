// What the program was started with.
#pragma once

#include "CString.h"

class CCommandLineInfo {
public:
    // Reads the process's command line (GetCommandLineW), or the one given,
    // split by CommandLineToArgvW's rules: quotes keep blanks, so a path with
    // spaces arrives whole when it is quoted ("Open with..." quotes it).
    void Parse();
    void Parse(const wchar_t* commandLine);

    // The first argument after the program's own name, in UTF-8: the file to
    // open. Empty when there is none.
    CString m_strFileName;
};
