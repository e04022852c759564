// The cell texts of the owner-data actions list, made afresh for each request.
#include <string>
#include <vector>

#include "TextRules.h"
#include "VesmarkDlg.h"

// The dialog is a Unicode window, so its list asks with LVN_GETDISPINFOW.
void CVesmarkDlg::OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult)
{
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(pNMHDR)->item;
    // Rows past the entries (and a null or empty buffer) are handled there.
    if ((item.mask & LVIF_TEXT) != 0) {
        static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units");
        ActionCellTextUtf16(&m_replay, item.iItem, item.iSubItem, reinterpret_cast<char16_t*>(item.pszText),
                            item.cchTextMax);
    }
    if ((item.mask & LVIF_IMAGE) != 0)
        item.iImage = 0;
    *pResult = 0;
}

// A request in the ANSI code page: the UTF-16 text converted, whole characters
// only, as many as fit in cchTextMax - 1 bytes.
void CVesmarkDlg::OnGetDispInfoAnsi(NMHDR* pNMHDR, LRESULT* pResult)
{
    LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(pNMHDR)->item;
    if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
        // Each unit takes at least one byte, so no more units than bytes can fit.
        std::vector<char16_t> wide(static_cast<size_t>(item.cchTextMax), u'\0');
        if (ActionCellTextUtf16(&m_replay, item.iItem, item.iSubItem, wide.data(), item.cchTextMax) >= 0) {
            const wchar_t* text = reinterpret_cast<const wchar_t*>(wide.data());
            std::string ansi;
            for (size_t at = 0; text[at] != L'\0';) {
                int units = IS_HIGH_SURROGATE(text[at]) && IS_LOW_SURROGATE(text[at + 1]) ? 2 : 1;
                char bytes[8];
                int n = WideCharToMultiByte(CP_ACP, 0, text + at, units, bytes, sizeof bytes, nullptr, nullptr);
                if (n <= 0 || ansi.size() + static_cast<size_t>(n) > static_cast<size_t>(item.cchTextMax) - 1)
                    break;
                ansi.append(bytes, static_cast<size_t>(n));
                at += static_cast<size_t>(units);
            }
            memcpy(item.pszText, ansi.c_str(), ansi.size() + 1);
        }
    }
    if ((item.mask & LVIF_IMAGE) != 0)
        item.iImage = 0;
    *pResult = 0;
}
