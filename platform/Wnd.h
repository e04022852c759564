// CWnd: a window handle with typed calls, and message maps as data tables.
// A CWnd does not own its window: it never destroys it and is never copied.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CWnd;

// One line of a message map. For WM_COMMAND, `code` is the notification code and
// `id` the control id; for WM_NOTIFY they are the NMHDR's code and idFrom; other
// messages match on `message` alone. The handler gets the window object and the
// message, and stores its result in *result when the message has one.
struct MessageMapEntry {
    UINT message;
    UINT code;
    UINT id;
    void (*handler)(CWnd* wnd, WPARAM wParam, LPARAM lParam, LRESULT* result);
};

// A class's entries (ending with a null handler), then its base class's map.
struct MessageMap {
    const MessageMap* base;
    const MessageMapEntry* entries;
};

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    void Attach(HWND hwnd) { m_hWnd = hwnd; }
    HWND Detach();

    // SendMessageW: the window gets text messages as UTF-16.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Texts are UTF-8 (or UTF-16 as given); Windows gets them as UTF-16.
    void SetWindowText(const char* text);
    void SetWindowText(const wchar_t* text);
    void SetDlgItemText(int id, const char* text);
    void SetDlgItemText(int id, const wchar_t* text);
    void GetDlgItemText(int id, CString& text) const;
    HWND GetDlgItem(int id) const;
    HMENU GetSystemMenu(BOOL revert) const;
    HICON SetIcon(HICON icon, BOOL bigIcon);
    // With a null caption the application's name is the caption.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);
    BOOL IsIconic() const;
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    // Files dropped from Explorer then arrive as WM_DROPFILES (DragAcceptFiles).
    void DragAcceptFiles(BOOL accept = TRUE);
    void GetClientRect(RECT* rect) const;

    // Hands the message being handled to the window's default processing (for a
    // dialog, the dialog manager's), which runs once the handler has returned.
    LRESULT Default();

protected:
    virtual const MessageMap* GetMessageMap() const;
    // Runs the first matching entry of the map chain. False when none matched or
    // the handler asked for Default().
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

private:
    bool* m_defaultWanted = nullptr;  // of the innermost message being handled
};

// Message map declaration and definition, one entry a line:
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_WM_PAINT()
//       ON_BN_CLICKED(IDC_BUTTON, OnButton)
//   END_MESSAGE_MAP()
#define DECLARE_MESSAGE_MAP() \
protected:                    \
    const MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)        \
    const MessageMap* theClass::GetMessageMap() const \
    {                                                 \
        using ThisClass [[maybe_unused]] = theClass;  \
        typedef baseClass TheBaseClass;               \
        static const MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                         \
    {                                                                             \
        0, 0, 0, nullptr                                                          \
    }                                                                             \
    }                                                                             \
    ;                                                                             \
    static const MessageMap map = {this->TheBaseClass::GetMessageMap(), entries}; \
    return &map;                                                                  \
    }

// void OnSysCommand(UINT nID, LPARAM lParam)
#define ON_WM_SYSCOMMAND() \
    {WM_SYSCOMMAND, 0, 0, [](CWnd* wnd, WPARAM wParam, LPARAM lParam, LRESULT*) { static_cast<ThisClass*>(wnd)->OnSysCommand(static_cast<UINT>(wParam), lParam); }},

// void OnPaint()
#define ON_WM_PAINT() \
    {WM_PAINT, 0, 0, [](CWnd* wnd, WPARAM, LPARAM, LRESULT*) { static_cast<ThisClass*>(wnd)->OnPaint(); }},

// HCURSOR OnQueryDragIcon()
#define ON_WM_QUERYDRAGICON() \
    {WM_QUERYDRAGICON, 0, 0, [](CWnd* wnd, WPARAM, LPARAM, LRESULT* result) { *result = reinterpret_cast<LRESULT>(static_cast<ThisClass*>(wnd)->OnQueryDragIcon()); }},

// void OnDropFiles(HDROP hDropInfo): the handler reads the files and calls DragFinish.
#define ON_WM_DROPFILES() \
    {WM_DROPFILES, 0, 0, [](CWnd* wnd, WPARAM wParam, LPARAM, LRESULT*) { static_cast<ThisClass*>(wnd)->OnDropFiles(reinterpret_cast<HDROP>(wParam)); }},

// LRESULT memberFn(WPARAM wParam, LPARAM lParam): a message of the program's own
// (WM_APP and above).
#define ON_MESSAGE(message, memberFn) \
    {static_cast<UINT>(message), 0, 0, [](CWnd* wnd, WPARAM wParam, LPARAM lParam, LRESULT* result) { *result = static_cast<ThisClass*>(wnd)->memberFn(wParam, lParam); }},

// void memberFn(): a command, from a menu, an accelerator's id or a button.
#define ON_COMMAND(id, memberFn) ON_BN_CLICKED(id, memberFn)

// void memberFn()
#define ON_BN_CLICKED(id, memberFn) \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), [](CWnd* wnd, WPARAM, LPARAM, LRESULT*) { static_cast<ThisClass*>(wnd)->memberFn(); }},

// void memberFn(NMHDR* pNMHDR, LRESULT* pResult)
#define ON_NOTIFY(notifyCode, id, memberFn)                           \
    {WM_NOTIFY, static_cast<UINT>(notifyCode), static_cast<UINT>(id), \
     [](CWnd* wnd, WPARAM, LPARAM lParam, LRESULT* result) { static_cast<ThisClass*>(wnd)->memberFn(reinterpret_cast<NMHDR*>(lParam), result); }},

// void memberFn(): a control's notification through WM_COMMAND (CBN_SELCHANGE, ...)
#define ON_CONTROL(notifyCode, id, memberFn) \
    {WM_COMMAND, static_cast<UINT>(notifyCode), static_cast<UINT>(id), [](CWnd* wnd, WPARAM, LPARAM, LRESULT*) { static_cast<ThisClass*>(wnd)->memberFn(); }},

// void OnSize(UINT nType, int cx, int cy)
#define ON_WM_SIZE() \
    {WM_SIZE, 0, 0, [](CWnd* wnd, WPARAM wParam, LPARAM lParam, LRESULT*) { static_cast<ThisClass*>(wnd)->OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); }},

// void OnGetMinMaxInfo(MINMAXINFO* info)
#define ON_WM_GETMINMAXINFO() \
    {WM_GETMINMAXINFO, 0, 0, [](CWnd* wnd, WPARAM, LPARAM lParam, LRESULT*) { static_cast<ThisClass*>(wnd)->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); }},

// void OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* item); answered TRUE
#define ON_WM_DRAWITEM() \
    {WM_DRAWITEM, 0, 0, [](CWnd* wnd, WPARAM wParam, LPARAM lParam, LRESULT* result) { static_cast<ThisClass*>(wnd)->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); *result = TRUE; }},
