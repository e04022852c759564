// The cell texts of the owner-data actions list, made afresh for each request.
#include "TextRules.h"
#include "VesmarkDlg.h"

void CVesmarkDlg::OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult)
{
    LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(pNMHDR)->item;
    // Rows past the entries (and a null or empty buffer) are handled there.
    if ((item.mask & LVIF_TEXT) != 0)
        ActionCellText(&m_replay, item.iItem, item.iSubItem, item.pszText, item.cchTextMax);
    if ((item.mask & LVIF_IMAGE) != 0)
        item.iImage = 0;
    *pResult = 0;
}
