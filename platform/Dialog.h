// CDialog: a modal dialog from a template in the program's resources, with its
// data exchange between members and controls.
#pragma once

#include "CString.h"
#include "Wnd.h"

class CDataExchange;

class CDialog : public CWnd {
public:
    // With no parent, the application's main window (when it is another window)
    // owns the dialog.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Runs the dialog until EndDialog; its argument is the result, -1 when the
    // dialog could not be created.
    virtual INT_PTR DoModal();
    // Runs DoDataExchange: towards the controls for FALSE, back for TRUE.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void EndDialog(int result);

    // The first UpdateData(FALSE). TRUE lets the dialog manager focus the first
    // tab stop.
    virtual BOOL OnInitDialog();

    // While the dialog runs modally, each message for it or one of its controls
    // comes here before the dialog manager's keys (Tab, Enter, Escape) and the
    // dispatch; TRUE: handled (an accelerator), it goes no further. None is by
    // default.
    virtual BOOL PreTranslateMessage(MSG* msg);

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    // IDOK: the controls are copied back first, then the dialog ends with IDOK.
    virtual void OnOK();
    // IDCANCEL (Escape, the close box): the dialog ends with IDCANCEL.
    virtual void OnCancel();

    DECLARE_MESSAGE_MAP()

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ModalLoopFilter(int code, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    CWnd* m_pParentWnd;
};

// The context of one UpdateData call.
class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd) {}

    BOOL m_bSaveAndValidate;  // TRUE: from the controls to the members
    CWnd* m_pDlgWnd;
};

// Binds control to the dialog's control id (again on every call, so a dialog run
// twice binds its new window).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
// Copies value to the control's text, or the text back into value.
void DDX_Text(CDataExchange* pDX, int id, CString& value);
