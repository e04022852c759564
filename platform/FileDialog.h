// CFileDialog: the common open or save dialog. It owns its OPENFILENAMEA and the
// buffers it points at, so it is not copied; m_ofn may be adjusted before DoModal.
// m_ofn's texts are UTF-8, like every text of the class library: DoModal runs the
// dialog with their UTF-16 (GetOpenFileNameW), so any file name can be chosen.
#pragma once

#include <string>

#include "CString.h"
#include "Wnd.h"

class CFileDialog {
public:
    // filter: pairs "description|pattern|", ended by a second '|'. With no parent
    // the application's main window owns the dialog.
    CFileDialog(BOOL openFileDialog, const char* defaultExtension = nullptr,
                const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                const char* filter = nullptr, CWnd* parent = nullptr);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // IDOK when the user chose a file, else IDCANCEL (a cancel, or a failure).
    // On IDOK, lpstrFile holds the path in UTF-8, and Flags and nFilterIndex are
    // the dialog's; nMaxFile counts the UTF-16 units the dialog may fill.
    INT_PTR DoModal();
    // The chosen file's full path, in UTF-8.
    CString GetPathName() const;

    OPENFILENAMEA m_ofn;

private:
    BOOL m_openFileDialog;
    std::string m_defaultExtension;
    std::string m_filter;  // '|' turned into NUL
    // MAX_PATH UTF-16 units take at most three UTF-8 bytes each.
    char m_fileName[3 * MAX_PATH + 1];
};
