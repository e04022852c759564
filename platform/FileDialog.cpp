/*
 * Shows the Windows open or save dialog from settings kept as UTF-8 in an OPENFILENAMEA. The
 * constructor fills that structure and points it at the object's own buffers. DoModal converts it
 * to a temporary UTF-16 structure, runs the dialog and writes the outcome back, where GetPathName
 * reads it.
 */
#include "FileDialog.h"

#include <cstring>

#include "App.h"

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName,
                         DWORD flags, const char* filter, CWnd* parent)
    : m_openFileDialog(openFileDialog)
{
    // Zeroed members count as not set: DoModal passes their null pointers on as null.
    memset(&m_ofn, 0, sizeof(m_ofn));
    memset(m_fileName, 0, sizeof(m_fileName));
    // Copying one byte less than the buffer keeps the final zero, so a name that is too long is
    // cut but still terminated.
    if (fileName != nullptr)
        strncpy(m_fileName, fileName, sizeof(m_fileName) - 1);

    m_ofn.lStructSize = sizeof(m_ofn);
    if (parent != nullptr)
        m_ofn.hwndOwner = parent->m_hWnd;
    else if (AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != nullptr)
        m_ofn.hwndOwner = AfxGetApp()->m_pMainWnd->m_hWnd;
    m_ofn.hInstance = AfxGetInstanceHandle();
    m_ofn.lpstrFile = m_fileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.Flags = flags | OFN_EXPLORER;

    if (defaultExtension != nullptr) {
        // The structure holds only a pointer, so the text is kept in a member that lives as long
        // as the object.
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
        // "Text|*.txt" becomes Text, NUL, *.txt, NUL, and c_str() adds the second NUL. The pointer
        // is taken after this push_back, which may move the buffer.
        m_filter.push_back('\0');
        m_ofn.lpstrFilter = m_filter.c_str();
    }
}

namespace {
// A list of NUL-terminated texts ended by a second NUL (a filter), as UTF-16.
std::wstring WidenList(const char* list)
{
    std::wstring wide;
    // Widen stops at a NUL, so the items are converted one by one; the first empty item ends the
    // list.
    for (const char* item = list; *item != '\0'; item += strlen(item) + 1) {
        wide += Widen(item);
        wide.push_back(L'\0');
    }
    wide.push_back(L'\0');
    return wide;
}

const wchar_t* OrNull(const char* text, const std::wstring& wide)
{
    // Widen turns null into an empty text; this keeps an unset member null for the dialog.
    return text != nullptr ? wide.c_str() : nullptr;
}
}  // namespace

INT_PTR CFileDialog::DoModal()
{
    // The UTF-16 copies live until the dialog has closed.
    std::wstring filter = m_ofn.lpstrFilter != nullptr ? WidenList(m_ofn.lpstrFilter) : std::wstring();
    std::wstring initialDir = Widen(m_ofn.lpstrInitialDir);
    std::wstring title = Widen(m_ofn.lpstrTitle);
    std::wstring defaultExtension = Widen(m_ofn.lpstrDefExt);
    // At least 1, so that file[0] exists and maxFile - 1 cannot wrap around.
    DWORD maxFile = m_ofn.nMaxFile > 0 ? m_ofn.nMaxFile : 1;
    std::wstring file(maxFile, L'\0');
    std::wstring initialFile = Widen(m_ofn.lpstrFile);
    initialFile.copy(&file[0], maxFile - 1);

    // Only the members copied below reach the dialog; setting others in m_ofn has no effect.
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = m_ofn.hwndOwner;
    ofn.hInstance = m_ofn.hInstance;
    ofn.lpstrFilter = m_ofn.lpstrFilter != nullptr ? filter.c_str() : nullptr;
    ofn.nFilterIndex = m_ofn.nFilterIndex;
    ofn.lpstrFile = &file[0];
    ofn.nMaxFile = maxFile;
    ofn.lpstrInitialDir = OrNull(m_ofn.lpstrInitialDir, initialDir);
    ofn.lpstrTitle = OrNull(m_ofn.lpstrTitle, title);
    ofn.Flags = m_ofn.Flags;
    ofn.lpstrDefExt = OrNull(m_ofn.lpstrDefExt, defaultExtension);

    BOOL chosen = m_openFileDialog ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    // On this path m_ofn and m_fileName keep their values from before the call.
    if (!chosen)
        return IDCANCEL;
    std::string path = Narrow(file.c_str());
    memset(m_fileName, 0, sizeof(m_fileName));
    path.copy(m_fileName, sizeof(m_fileName) - 1);
    // Points back at the object's buffer even if the caller had set lpstrFile to another one.
    m_ofn.lpstrFile = m_fileName;
    m_ofn.Flags = ofn.Flags;
    m_ofn.nFilterIndex = ofn.nFilterIndex;
    return IDOK;
}

CString CFileDialog::GetPathName() const
{
    return CString(m_ofn.lpstrFile);
}
