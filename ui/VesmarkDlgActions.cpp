// The cell texts of the owner-data actions list.
#include "VesmarkDlg.h"

void CVesmarkDlg::OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult)
{
    // Until the list shows entries, every cell it asks for is blank.
    LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(pNMHDR)->item;
    if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0)
        item.pszText[0] = '\0';
    if ((item.mask & LVIF_IMAGE) != 0)
        item.iImage = 0;
    *pResult = 0;
}
