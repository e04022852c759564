// The application object and the program's entry. One CWinApp-derived object
// exists, static; the entry (WinMain.cpp) runs its InitInstance once.
#pragma once

#include <string>

#include "WinTypes.h"

class CWnd;

class CWinApp {
public:
    // A null name means the executable's file name without its extension. UTF-8.
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // FALSE ends the program at once (through ExitInstance); TRUE runs the message
    // loop until WM_QUIT.
    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    // The 3-D look has been Windows' own since Windows 95; kept for the code that
    // asks for it. Always TRUE.
    BOOL Enable3dControls();

    // The hourglass, nested by count: shown by the first Begin, restored by the
    // End that brings the count back to 0. An End without a Begin does nothing.
    void BeginWaitCursor();
    void EndWaitCursor();
    int GetWaitCursorCount() const { return m_waitCursorCount; }

    HINSTANCE m_hInstance;
    CWnd* m_pMainWnd = nullptr;
    const char* m_pszAppName;

private:
    std::string m_appName;
    int m_waitCursorCount = 0;
    HCURSOR m_cursorBeforeWait = nullptr;
};

CWinApp* AfxGetApp();
// The module that holds the program's resources: the executable.
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// What WinMain does: runs the application object. Its result is the exit code.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
