/*
 * Keeps one global pointer to the application object and drives the program's life through it. The
 * constructor registers the object, so it must exist before AfxWinMain runs, which otherwise
 * returns -1. AfxWinMain stores the instance handle first, then calls InitInstance, and enters the
 * message loop only if that succeeds.
 */
#include "App.h"

#include <cstring>

#include "WideText.h"

namespace {
CWinApp* g_app = nullptr;

std::string ModuleBaseName()
{
    wchar_t path[MAX_PATH] = L"";
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result equal to MAX_PATH means the path was cut, so no name is derived from it.
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p != L'\0'; ++p) {
        if (*p == L'\\' || *p == L'/' || *p == L':')
            name = p + 1;
    }
    std::string base = Narrow(name);
    // Only the last extension goes: "a.b.exe" becomes "a.b".
    size_t dot = base.rfind('.');
    if (dot != std::string::npos)
        base.erase(dot);
    return base;
}
}  // namespace

CWinApp::CWinApp(const char* appName)
    : m_hInstance(GetModuleHandleA(nullptr)),
      m_appName(appName != nullptr ? appName : ModuleBaseName())
{
    // Set in the body because m_appName is declared, and so initialized, after this pointer.
    m_pszAppName = m_appName.c_str();
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    ExitInstance();
    // The exit code is WM_QUIT's wParam; ExitInstance's result is dropped here.
    return static_cast<int>(msg.wParam);
}

int CWinApp::ExitInstance()
{
    return 0;
}

BOOL CWinApp::Enable3dControls()
{
    return TRUE;
}

void CWinApp::BeginWaitCursor()
{
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // Only the outermost call saves the cursor; a nested one would save the hourglass itself.
    if (m_waitCursorCount++ == 0)
        m_cursorBeforeWait = previous;
}

void CWinApp::EndWaitCursor()
{
    if (m_waitCursorCount == 0)
        return;
    if (--m_waitCursorCount == 0) {
        SetCursor(m_cursorBeforeWait);
        m_cursorBeforeWait = nullptr;
    }
}

CWinApp* AfxGetApp()
{
    return g_app;
}

HINSTANCE AfxGetInstanceHandle()
{
    return g_app != nullptr ? g_app->m_hInstance : GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle()
{
    return AfxGetInstanceHandle();
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return -1;
    app->m_hInstance = instance;
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}
