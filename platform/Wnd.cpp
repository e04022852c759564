/*
 * Wraps Win32 calls on one window handle and routes messages to handlers through table-driven
 * maps. OnWndMsg walks the map chain from the most derived class towards CWnd and runs the first
 * matching entry; that handler can call Default to have the message reported as not handled.
 */
#include "Wnd.h"

#include <vector>

#include "App.h"

HWND CWnd::Detach()
{
    HWND hwnd = m_hWnd;
    m_hWnd = nullptr;
    return hwnd;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

// Returns before the message is handled, so anything lParam points at must outlive this call.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

void CWnd::SetWindowText(const char* text)
{
    ::SetWindowTextW(m_hWnd, Widen(text).c_str());
}

void CWnd::SetWindowText(const wchar_t* text)
{
    ::SetWindowTextW(m_hWnd, text);
}

void CWnd::SetDlgItemText(int id, const char* text)
{
    ::SetDlgItemTextW(m_hWnd, id, Widen(text).c_str());
}

void CWnd::SetDlgItemText(int id, const wchar_t* text)
{
    ::SetDlgItemTextW(m_hWnd, id, text);
}

void CWnd::GetDlgItemText(int id, CString& text) const
{
    HWND item = ::GetDlgItem(m_hWnd, id);
    int length = item != nullptr ? ::GetWindowTextLengthW(item) : 0;
    // One extra unit holds the terminator: a 5-unit text gets a 6-unit buffer. A missing control
    // or an empty text leaves a single zero unit, read back as the empty string.
    std::vector<wchar_t> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    ::GetDlgItemTextW(m_hWnd, id, buffer.data(), static_cast<int>(buffer.size()));
    text = CString::FromWide(buffer.data());
}

HWND CWnd::GetDlgItem(int id) const
{
    return ::GetDlgItem(m_hWnd, id);
}

HMENU CWnd::GetSystemMenu(BOOL revert) const
{
    return ::GetSystemMenu(m_hWnd, revert);
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL,
                                               reinterpret_cast<LPARAM>(icon)));
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type)
{
    if (caption == nullptr && AfxGetApp() != nullptr)
        caption = AfxGetApp()->m_pszAppName;
    // With no caption and no application the null goes through, and Windows shows its own default
    // title.
    return ::MessageBoxW(m_hWnd, Widen(text).c_str(), caption != nullptr ? Widen(caption).c_str() : nullptr, type);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

void CWnd::DragAcceptFiles(BOOL accept)
{
    ::DragAcceptFiles(m_hWnd, accept);
}

void CWnd::GetClientRect(RECT* rect) const
{
    ::GetClientRect(m_hWnd, rect);
}

// Runs no processing itself: it raises the flag that OnWndMsg set up for the current handler, and
// outside a handler it does nothing.
LRESULT CWnd::Default()
{
    if (m_defaultWanted != nullptr)
        *m_defaultWanted = true;
    return 0;
}

const MessageMap* CWnd::GetMessageMap() const
{
    // The null handler ends the list at once and the null base ends the chain, so a search that
    // gets here finds nothing.
    static const MessageMapEntry entries[] = {{0, 0, 0, nullptr}};
    static const MessageMap map = {nullptr, entries};
    return &map;
}

namespace {
bool Matches(const MessageMapEntry& entry, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (entry.message != message)
        return false;
    // The high word is the code, the low word the id. A menu command carries 0 as its code, equal
    // to BN_CLICKED, so one entry serves a menu item and a button.
    if (message == WM_COMMAND)
        return entry.code == HIWORD(wParam) && entry.id == LOWORD(wParam);
    if (message == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        return header != nullptr && entry.code == header->code && entry.id == header->idFrom;
    }
    return true;
}
}  // namespace

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
        for (const MessageMapEntry* entry = map->entries; entry->handler != nullptr; ++entry) {
            if (!Matches(*entry, message, wParam, lParam))
                continue;
            // Handlers may run nested messages (a modal box); each keeps its own flag.
            bool defaultWanted = false;
            bool* outer = m_defaultWanted;
            m_defaultWanted = &defaultWanted;
            entry->handler(this, wParam, lParam, result);
            m_defaultWanted = outer;
            // A match ends the search even when its handler asked for Default: base class entries
            // for the same message are not tried.
            return !defaultWanted;
        }
    }
    return false;
}
