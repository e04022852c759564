#include "Dialog.h"

#include <algorithm>
#include <vector>

#include "App.h"

namespace {
// The dialogs of this thread that run modally, innermost last, and the message
// filter that hands their messages to them while any runs.
thread_local std::vector<CDialog*> t_modalDialogs;
thread_local HHOOK t_modalFilter = nullptr;
}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParentWnd(parent)
{
}

INT_PTR CDialog::DoModal()
{
    static const bool commonControlsReady = [] {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
        return InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)commonControlsReady;

    HWND owner = nullptr;
    if (m_pParentWnd != nullptr) {
        owner = m_pParentWnd->m_hWnd;
    } else if (AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != nullptr &&
               AfxGetApp()->m_pMainWnd != this) {
        owner = AfxGetApp()->m_pMainWnd->m_hWnd;
    }
    // The dialog manager's loop calls the thread's message filter for every
    // message before its own keys: the one way into a modal loop it runs itself.
    if (t_modalDialogs.empty())
        t_modalFilter = SetWindowsHookExW(WH_MSGFILTER, ModalLoopFilter, nullptr, GetCurrentThreadId());
    t_modalDialogs.push_back(this);
    INT_PTR result = DialogBoxParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_templateId), owner,
                                     DialogProc, reinterpret_cast<LPARAM>(this));
    t_modalDialogs.erase(std::find(t_modalDialogs.begin(), t_modalDialogs.end(), this));
    if (t_modalDialogs.empty() && t_modalFilter != nullptr) {
        UnhookWindowsHookEx(t_modalFilter);
        t_modalFilter = nullptr;
    }
    m_hWnd = nullptr;
    return result;
}

BOOL CDialog::PreTranslateMessage(MSG*)
{
    return FALSE;
}

// The filter sees the messages of every modal loop of the thread, the system's
// own boxes and menus included; a dialog gets only those of its own window and
// its controls.
LRESULT CALLBACK CDialog::ModalLoopFilter(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == MSGF_DIALOGBOX) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        HWND root = msg->hwnd != nullptr ? GetAncestor(msg->hwnd, GA_ROOT) : nullptr;
        CDialog* owner = nullptr;
        for (CDialog* dialog : t_modalDialogs) {
            if (root != nullptr && dialog->m_hWnd == root)
                owner = dialog;
        }
        // Out of the loop: a handled key may run a modal dialog, which joins the list.
        if (owner != nullptr && owner->PreTranslateMessage(msg))
            return TRUE;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::EndDialog(int result)
{
    ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog()
{
    // DoDataExchange is virtual, so this already runs the derived class's exchange.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*)
{
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

// The entries call virtual functions, so a derived class can override OnOK or OnCancel without a
// map entry of its own.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

namespace {
// The messages whose result a dialog procedure returns itself instead of
// through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message)
{
    switch (message) {
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_VKEYTOITEM:
        return true;
    default:
        return false;
    }
}
}  // namespace

// The dialog manager calls this for every message of the dialog. TRUE: handled
// here (the result returned directly or stored in DWLP_MSGRESULT); FALSE: the
// dialog manager's default processing. The CDialog arrives with WM_INITDIALOG
// and is kept in DWLP_USER; messages before it get the default.
INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
        // The handle and DWLP_USER must both be set before OnInitDialog: its exchange uses m_hWnd,
        // and notifications the controls send meanwhile find the object through DWLP_USER.
        dialog->m_hWnd = hwnd;
        SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
        return dialog->OnInitDialog();
    }
    CDialog* dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (dialog == nullptr)
        return FALSE;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        dialog->m_hWnd = nullptr;
        return FALSE;
    }
    // Keep the hourglass over the dialog while the application waits.
    if (message == WM_SETCURSOR && AfxGetApp() != nullptr && AfxGetApp()->GetWaitCursorCount() > 0) {
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        // TRUE as the message's result stops Windows from setting another cursor afterwards.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    // Stays 0 for handlers that store no result.
    LRESULT result = 0;
    if (!dialog->OnWndMsg(message, wParam, lParam, &result))
        return FALSE;
    if (ReturnsResultDirectly(message))
        return static_cast<INT_PTR>(result);
    // Stored only after the handler has returned, since messages nested in it may overwrite the
    // same slot.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    // The direction is ignored, so OnInitDialog's UpdateData(FALSE) already binds the control.
    control.Attach(pDX->m_pDlgWnd->GetDlgItem(id));
}

void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    if (pDX->m_bSaveAndValidate)
        pDX->m_pDlgWnd->GetDlgItemText(id, value);
    else
        pDX->m_pDlgWnd->SetDlgItemText(id, value);
}
