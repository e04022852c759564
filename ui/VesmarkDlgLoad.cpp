// The Load Replay command of the main dialog: the game's replay folder from the
// registry, the open-file dialog, the load, and the summary display.
#include <cstring>

#include "TextRules.h"
#include "VesmarkDlg.h"

namespace {
const char kGameKey[] = "Software\\Blizzard Entertainment\\Warcraft III";
const char kReplayFilter[] = "Replay (*.w3g)|*.w3g|All Files (*.*)|*.*||";
}  // namespace

void CVesmarkDlg::GetGameFolder(CString& folder)
{
    // RegCreateKeyA: the game's key is created, empty, when it is missing.
    HKEY key;
    if (RegCreateKeyA(HKEY_CURRENT_USER, kGameKey, &key) != ERROR_SUCCESS)
        return;
    // One byte more than the read may fill, so that the text always ends.
    char program[256] = {};
    DWORD type = 0;
    DWORD size = 255;
    LONG result = RegQueryValueExA(key, "Program", nullptr, &type, reinterpret_cast<BYTE*>(program), &size);
    if (result == ERROR_SUCCESS) {
        // A value stored without its terminator ends after the bytes read.
        program[size < 255 ? size : 255] = '\0';
        if (char* lastBackslash = strrchr(program, '\\'))
            lastBackslash[1] = '\0';
        folder = program;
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
        int row = m_playersList.InsertItem(LVIF_TEXT | LVIF_IMAGE, i,
                                           player->name != nullptr ? player->name : "", 0, 0, 0, 0);
        if (row < 0)
            continue;
        CString number;
        m_playersList.SetItemText(row, 1, RaceText(player));
        number.Format("%u", player->actionCount);
        m_playersList.SetItemText(row, 2, number);
        number.Format("%u", player->apm);
        m_playersList.SetItemText(row, 3, number);
    }

    m_mapName = m_replay.mapName != nullptr ? m_replay.mapName : "";
    m_title.Format(kTitleFormat, FileNamePart(path, "\\"), GameTypeName(&m_replay));
    char duration[kGameTimeTextSize];
    FormatGameTime(m_replay.durationMs, duration);
    m_duration = duration;
    UpdateData(FALSE);
    EnableDetails(true);
    AfxGetApp()->EndWaitCursor();
}
