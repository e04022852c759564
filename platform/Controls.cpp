/*
 * Turns method calls into list-view messages, menu calls and a paint session. The narrow-text
 * overloads widen their text and hand over to the wide ones, which fill a zeroed Win32 structure
 * and send its address to the control. SendMessage returns only after the control has handled the
 * message, so structures on the stack and temporary strings live long enough.
 */
#include "Controls.h"

int CListCtrl::InsertColumn(int column, const char* heading, int format, int width, int subItem)
{
    // The widened temporary lives until the end of this full expression, which covers the whole
    // nested call.
    return InsertColumn(column, Widen(heading).c_str(), format, width, subItem);
}

int CListCtrl::InsertColumn(int column, const wchar_t* heading, int format, int width, int subItem)
{
    LVCOLUMNW info = {};
    // The mask tells the control which fields to read. Format and text are always given; width and
    // sub-item join only when they differ from -1, so a width of 0 is still sent as a real width.
    info.mask = LVCF_FMT | LVCF_TEXT;
    info.fmt = format;
    // The structure's text field is not const because it also serves for reading texts back; an
    // insert only reads from it.
    info.pszText = const_cast<wchar_t*>(heading);
    if (width != -1) {
        info.mask |= LVCF_WIDTH;
        info.cx = width;
    }
    if (subItem != -1) {
        info.mask |= LVCF_SUBITEM;
        info.iSubItem = subItem;
    }
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                                        reinterpret_cast<LPARAM>(&info)));
}

int CListCtrl::InsertItem(UINT mask, int item, const char* text, UINT state, UINT stateMask,
                          int image, LPARAM lParam)
{
    return InsertItem(mask, item, Widen(text).c_str(), state, stateMask, image, lParam);
}

int CListCtrl::InsertItem(UINT mask, int item, const wchar_t* text, UINT state, UINT stateMask,
                          int image, LPARAM lParam)
{
    LVITEMW info = {};
    // The caller's mask goes through unchanged, so text, state, image and lParam count only if
    // their LVIF bits are set in it.
    info.mask = mask;
    info.iItem = item;
    info.pszText = const_cast<wchar_t*>(text);
    info.state = state;
    info.stateMask = stateMask;
    info.iImage = image;
    info.lParam = lParam;
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&info)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, const char* text)
{
    return SetItemText(item, subItem, Widen(text).c_str());
}

BOOL CListCtrl::SetItemText(int item, int subItem, const wchar_t* text)
{
    LVITEMW info = {};
    // For this message the row travels in wParam and only the sub-item in the structure; sub-item
    // 0 is the row's own label. No mask is needed.
    info.iSubItem = subItem;
    info.pszText = const_cast<wchar_t*>(text);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(item),
                                         reinterpret_cast<LPARAM>(&info)));
}

BOOL CListCtrl::DeleteAllItems()
{
    return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS));
}

int CListCtrl::GetItemCount() const
{
    return static_cast<int>(SendMessage(LVM_GETITEMCOUNT));
}

BOOL CListCtrl::SetItemCount(int count, DWORD flags)
{
    // Here lParam carries the LVSICF flags, which control repainting and scrolling when the count
    // changes.
    return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count), flags));
}

DWORD CListCtrl::GetExtendedStyle() const
{
    return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
}

DWORD CListCtrl::SetExtendedStyle(DWORD style)
{
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}

BOOL CListCtrl::SetBkColor(COLORREF colour)
{
    return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(colour)));
}

BOOL CListCtrl::SetTextBkColor(COLORREF colour)
{
    return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(colour)));
}

BOOL CListCtrl::SetTextColor(COLORREF colour)
{
    return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(colour)));
}

// A null text, as for a separator, goes straight to Windows without conversion.
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text)
{
    // A bitmap or owner-drawn item's "text" is its data, passed on as it is.
    if (text == nullptr || (flags & (MF_BITMAP | MF_OWNERDRAW)) != 0)
        return ::AppendMenuW(m_hMenu, flags, id, reinterpret_cast<const wchar_t*>(text));
    return ::AppendMenuW(m_hMenu, flags, id, Widen(text).c_str());
}

// Construct this only while handling WM_PAINT, with a non-null window. The handle is copied so
// that the destructor ends painting on the same window even if wnd's handle has changed by then.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd)
{
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon)
{
    return ::DrawIcon(m_hDC, x, y, icon);
}
