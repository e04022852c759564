// The main dialog's ways into the Game details window: the system menu's item
// and a double-click on a player.
#include "DetailsDlg.h"
#include "VesmarkDlg.h"

namespace {
// Its key is the accelerator table's (vesmark.rc).
const wchar_t kDetailsItem[] = L"&Game details\u2026\tCtrl+D";
}  // namespace

void CVesmarkDlg::AddDetailsMenuItem(CMenu& systemMenu)
{
    HMENU menu = systemMenu.GetSafeHmenu();
    int count = GetMenuItemCount(menu);
    // Just above About and the separator before it, with a separator of its own
    // from the system's items; at the end when there is no About item.
    int position = count;
    if (count >= 2 && GetMenuItemID(menu, count - 1) == IDM_ABOUT)
        position = count - 2;
    UINT state = m_detailsReady ? MF_ENABLED : MF_GRAYED;
    InsertMenuW(menu, position, MF_BYPOSITION | MF_STRING | state, IDM_DETAILS, kDetailsItem);
    InsertMenuW(menu, position, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

void CVesmarkDlg::EnableDetails(bool enable)
{
    m_detailsReady = enable;
    EnableMenuItem(GetSystemMenu(FALSE), IDM_DETAILS, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void CVesmarkDlg::ShowDetails(uint32_t playerId)
{
    // After a failed load the replay holds nothing the players list still shows.
    if (!m_detailsReady)
        return;
    CDetailsDlg details(m_replay, m_replay.story, playerId, this);
    details.DoModal();
}

void CVesmarkDlg::OnPlayersDoubleClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    int row = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR)->iItem;
    // After a failed load the rows stay, but the table behind them is released
    // (its count kept): nothing to look up.
    if (row < 0 || !m_detailsReady || m_replay.players == nullptr)
        return;
    // The rows stand for the table's players in order, without its empty entries.
    for (int i = 0; i < m_replay.playerCount; ++i) {
        const PlayerRecord* player = m_replay.players[i];
        if (player != nullptr && row-- == 0) {
            ShowDetails(player->id);
            return;
        }
    }
}
