#include "VesmarkApp.h"

#include "VesmarkDlg.h"

CVesmarkApp theApp;

CVesmarkApp::CVesmarkApp()
{
}

BOOL CVesmarkApp::InitInstance()
{
    Enable3dControls();

    // "Open with..." and a shortcut with a path name the replay first.
    CCommandLineInfo commandLine;
    commandLine.Parse();

    CVesmarkDlg dlg;
    dlg.m_openOnStart = commandLine.m_strFileName;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog object ends here; leave no pointer to it behind.
    m_pMainWnd = nullptr;
    return FALSE;
}
