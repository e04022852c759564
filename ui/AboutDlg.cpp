#include "AboutDlg.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUT)
{
}

void CAboutDlg::DoDataExchange(CDataExchange*)
{
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The template's own version line is older than the program.
    SetDlgItemText(IDC_VERSION, "Vesmark version 1.00E");
    return TRUE;
}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()
