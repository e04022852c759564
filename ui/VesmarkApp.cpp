#include "VesmarkApp.h"

#include "VesmarkDlg.h"

CVesmarkApp theApp;

CVesmarkApp::CVesmarkApp()
{
}

BOOL CVesmarkApp::InitInstance()
{
    Enable3dControls();

    CVesmarkDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog object ends here; leave no pointer to it behind.
    m_pMainWnd = nullptr;
    return FALSE;
}
