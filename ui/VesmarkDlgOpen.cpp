// The ways a replay reaches the main dialog besides Load Replay: the program's
// first argument ("Open with...", a shortcut with a path) and a file dropped on
// the window. Both end in the same load as the command.
#include <cwchar>
#include <string>

#include "TextRules.h"
#include "VesmarkDlg.h"

namespace {
// The kinds of file the game writes replays as (.nwg: NetEase's).
bool HasReplayExtension(const std::wstring& path)
{
    size_t dot = path.rfind(L'.');
    size_t separator = path.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator))
        return false;
    const wchar_t* extension = path.c_str() + dot;
    return _wcsicmp(extension, L".w3g") == 0 || _wcsicmp(extension, L".nwg") == 0;
}

// The path as Windows resolves it from the current folder: whole, with
// backslashes, so that the title shows the file's own name. As given when it
// cannot be resolved (the load then says what it says of it).
CString FullPath(const CString& path)
{
    std::wstring wide = path.Wide();
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(wide.c_str(), length, &full[0], nullptr);
    if (length == 0 || length >= full.size())
        return path;
    full.resize(length);
    return CString::FromWide(full.c_str());
}

// File i of a drop, whole (DragQueryFileW counts without the terminator).
std::wstring DroppedFile(HDROP drop, UINT i)
{
    UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    length = DragQueryFileW(drop, i, &name[0], length + 1);
    name.resize(length);
    return name;
}
}  // namespace

LRESULT CVesmarkDlg::OnOpenOnStart(WPARAM, LPARAM)
{
    OpenReplay(FullPath(m_openOnStart));
    return 0;
}

void CVesmarkDlg::OnDropFiles(HDROP drop)
{
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::wstring first = count > 0 ? DroppedFile(drop, 0) : std::wstring();
    DragFinish(drop);
    // A window over this one (Game details, a message) may show the loaded
    // replay: a drop meanwhile must not release it under them.
    if (!IsWindowEnabled() || first.empty())
        return;

    CString path = CString::FromWide(first.c_str());
    const char* name = FileNamePart(path, "\\");
    if (*name == '\0')
        name = path;  // a drive, "D:\"
    CString message;
    DWORD attributes = GetFileAttributesW(first.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        message.Format("\"%s\" is a folder. Drop a replay (a .w3g or .nwg file) to open it.", name);
        MessageBox(message, nullptr, MB_OK);
        return;
    }
    if (!HasReplayExtension(first)) {
        message.Format("\"%s\" is not a replay. Drop a replay (a .w3g or .nwg file) to open it.", name);
        MessageBox(message, nullptr, MB_OK);
        return;
    }
    OpenReplay(path);
    if (count > 1) {
        message.Format("%u files were dropped. Vesmark shows one replay at a time and took the first, \"%s\".",
                       count, name);
        MessageBox(message, nullptr, MB_OK);
    }
}
