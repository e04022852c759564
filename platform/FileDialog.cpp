#include "FileDialog.h"

#include <cstring>

#include "App.h"

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName,
                         DWORD flags, const char* filter, CWnd* parent)
    : m_openFileDialog(openFileDialog)
{
    memset(&m_ofn, 0, sizeof(m_ofn));
    memset(m_fileName, 0, sizeof(m_fileName));
    if (fileName != nullptr)
        strncpy(m_fileName, fileName, sizeof(m_fileName) - 1);

    m_ofn.lStructSize = sizeof(m_ofn);
    if (parent != nullptr)
        m_ofn.hwndOwner = parent->m_hWnd;
    else if (AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != nullptr)
        m_ofn.hwndOwner = AfxGetApp()->m_pMainWnd->m_hWnd;
    m_ofn.hInstance = AfxGetInstanceHandle();
    m_ofn.lpstrFile = m_fileName;
    m_ofn.nMaxFile = sizeof(m_fileName);
    m_ofn.Flags = flags | OFN_EXPLORER;

    if (defaultExtension != nullptr) {
        m_defaultExtension = defaultExtension;
        m_ofn.lpstrDefExt = m_defaultExtension.c_str();
    }
    if (filter != nullptr) {
        // The list ends with two NULs whether or not the filter ends in "||".
        m_filter = filter;
        for (char& c : m_filter) {
            if (c == '|')
                c = '\0';
        }
        m_filter.push_back('\0');
        m_ofn.lpstrFilter = m_filter.c_str();
    }
}

INT_PTR CFileDialog::DoModal()
{
    BOOL chosen = m_openFileDialog ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
    return chosen ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const
{
    return CString(m_ofn.lpstrFile);
}
