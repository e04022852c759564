#include "CommandLine.h"

void CCommandLineInfo::Parse()
{
    Parse(GetCommandLineW());
}

void CCommandLineInfo::Parse(const wchar_t* commandLine)
{
    m_strFileName = "";
    // An empty line would be read as the program's own path alone.
    if (commandLine == nullptr || *commandLine == L'\0')
        return;
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
    if (arguments == nullptr)
        return;
    if (count > 1)
        m_strFileName = CString::FromWide(arguments[1]);
    LocalFree(arguments);
}
