// The Load Replay command of the main dialog: the game's replay folder from the
// registry, the open-file dialog, the load, and the summary display.
#include <cstring>
#include <cwchar>
#include <string>

#include "TextRules.h"
#include "base/Unicode.h"
#include "VesmarkDlg.h"

namespace {
const wchar_t kGameKey[] = L"Software\\Blizzard Entertainment\\Warcraft III";
const char kReplayFilter[] = "Replay (*.w3g)|*.w3g|All Files (*.*)|*.*||";
// The read takes at most 255 characters: 255 UTF-16 units of a text value, or 255
// bytes of any other type, which the ANSI reading took as code-page text.
const DWORD kProgramLimit = 255;

bool IsTextType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}
}  // namespace

void CVesmarkDlg::GetGameFolder(CString& folder)
{
    // RegCreateKeyW: the game's key is created, empty, when it is missing.
    HKEY key;
    if (RegCreateKeyW(HKEY_CURRENT_USER, kGameKey, &key) != ERROR_SUCCESS)
        return;
    // One unit more than the read may fill, so that the text always ends.
    wchar_t program[kProgramLimit + 1] = {};
    DWORD type = 0;
    DWORD size = kProgramLimit * sizeof(wchar_t);
    LONG result = RegQueryValueExW(key, L"Program", nullptr, &type, reinterpret_cast<BYTE*>(program), &size);
    if (result == ERROR_SUCCESS && (IsTextType(type) || size <= kProgramLimit)) {
        std::wstring text;
        if (IsTextType(type)) {
            // A value stored without its terminator ends after the units read.
            text.assign(program, wcsnlen(program, size / sizeof(wchar_t)));
        } else {
            // Other types arrive as their bytes: the code-page text they always were.
            const char* bytes = reinterpret_cast<const char*>(program);
            int n = static_cast<int>(strnlen(bytes, size));
            text.resize(static_cast<size_t>(n));
            if (n > 0)
                text.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, bytes, n, &text[0], n)));
        }
        size_t lastBackslash = text.rfind(L'\\');
        if (lastBackslash != std::wstring::npos)
            text.erase(lastBackslash + 1);
        folder = CString::FromWide(text.c_str());
    }
    RegCloseKey(key);
}

BOOL CVesmarkDlg::ChooseReplayFile(CString& path)
{
    CFileDialog dialog(TRUE, "w3g", nullptr, 0, kReplayFilter, this);
    CString folder;
    GetGameFolder(folder);
    folder += "replay";
    dialog.m_ofn.lpstrInitialDir = folder;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    path = dialog.GetPathName();
    return TRUE;
}

void CVesmarkDlg::OnLoadReplay()
{
    CString path;
    if (!ChooseReplayFile(path))
        return;
    OpenReplay(path);
}

void CVesmarkDlg::OpenReplay(const CString& path)
{
    AfxGetApp()->BeginWaitCursor();
    if (!LoadReplay(&m_replay, path)) {
        // The rows stood for entries of the replay the load has just released:
        // none is drawn again. The players list holds its own texts and stays.
        m_actionsList.DeleteAllItems();
        EnableDetails(false);
        MessageBox("This replay is corrupted", nullptr, MB_OK);
        AfxGetApp()->EndWaitCursor();
        return;
    }

    // Owner-data: the rows carry nothing, row i stands for entry i. The count is
    // set at once; inserting the same empty rows one by one gives the same list
    // but costs a message per entry.
    if (m_actionsList.IsWindowVisible()) {
        m_actionsList.DeleteAllItems();
        m_actionsList.SetItemCount(m_replay.actions.count);
    }

    m_playersList.DeleteAllItems();
    for (int i = 0; i < m_replay.playerCount; ++i) {
        const PlayerRecord* player = m_replay.players[i];
        if (player == nullptr)
            continue;
        // Past the last row is appended: the rows keep table order without gaps.
        // Names are the game's bytes, shown by the one text rule.
        std::u16string name = TextToUtf16(player->name != nullptr ? player->name : "");
        int row = m_playersList.InsertItem(LVIF_TEXT | LVIF_IMAGE, i, reinterpret_cast<const wchar_t*>(name.c_str()),
                                           0, 0, 0, 0);
        if (row < 0)
            continue;
        CString number;
        m_playersList.SetItemText(row, 1, RaceText(player));
        number.Format("%u", player->actionCount);
        m_playersList.SetItemText(row, 2, number);
        number.Format("%u", player->apm);
        m_playersList.SetItemText(row, 3, number);
    }

    m_mapName = m_replay.mapName != nullptr ? TextToUtf8(m_replay.mapName, strlen(m_replay.mapName)).c_str() : "";
    m_title.Format(kTitleFormat, FileNamePart(path, "\\"), GameTypeName(&m_replay));
    char duration[kGameTimeTextSize];
    FormatGameTime(m_replay.durationMs, duration);
    m_duration = duration;
    UpdateData(FALSE);
    EnableDetails(true);
    AfxGetApp()->EndWaitCursor();
}
