// The list view, the menu and the paint context: each call is one Win32 call or
// message, its result returned as Windows gives it. Texts are UTF-8, or UTF-16
// where the overload takes wchar_t; the W messages carry them.
#pragma once

#include "Wnd.h"

class CListCtrl : public CWnd {
public:
    // The width is set when it is not -1, the sub-item index when it is not -1.
    // The new column's index, or -1.
    int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1,
                     int subItem = -1);
    int InsertColumn(int column, const wchar_t* heading, int format = LVCFMT_LEFT, int width = -1,
                     int subItem = -1);
    // The row's index (a row beyond the end is appended), or -1.
    int InsertItem(UINT mask, int item, const char* text, UINT state, UINT stateMask, int image,
                   LPARAM lParam);
    int InsertItem(UINT mask, int item, const wchar_t* text, UINT state, UINT stateMask, int image,
                   LPARAM lParam);
    BOOL SetItemText(int item, int subItem, const char* text);
    BOOL SetItemText(int item, int subItem, const wchar_t* text);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    // Owner-data lists: the number of rows.
    BOOL SetItemCount(int count, DWORD flags = 0);
    DWORD GetExtendedStyle() const;
    // All bits are set as given (mask 0); the previous style is returned.
    DWORD SetExtendedStyle(DWORD style);
    BOOL SetBkColor(COLORREF colour);
    BOOL SetTextBkColor(COLORREF colour);
    BOOL SetTextColor(COLORREF colour);
};

// A menu handle that is not owned: the menu is never destroyed here.
class CMenu {
public:
    explicit CMenu(HMENU menu = nullptr) : m_hMenu(menu) {}
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu;

    HMENU GetSafeHmenu() const { return m_hMenu; }
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
};

// BeginPaint on construction, EndPaint on destruction.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon);

    HDC m_hDC;
    PAINTSTRUCT m_ps;

private:
    HWND m_hWnd;
};
