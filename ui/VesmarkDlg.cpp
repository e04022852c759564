/*
 * Sets up the main window and routes its messages. The constructor loads the icons and keys, which
 * need no window yet; OnInitDialog then extends the system menu, shapes both lists and posts the
 * request to open a starting replay. Later input arrives through the message map, with
 * PreTranslateMessage seeing keys first.
 */
#include "VesmarkDlg.h"

#include "AboutDlg.h"

namespace {
struct Column {
    const char* heading;
    int width;  // pixels
};

// OpenReplay writes race, action count and APM to sub-items 1 to 3, so this order must match it.
const Column kPlayerColumns[] = {{"Player", 115}, {"Race", 80}, {"Actions", 50}, {"APM", 40}};
// The index here reaches ActionCellTextUtf16 as iSubItem, so the order must match its columns.
const Column kActionColumns[] = {{"Time", 60}, {"Player", 110}, {"Action", 90}, {"Parameters", 340}};

const COLORREF kListBackground = RGB(255, 255, 255);
const COLORREF kListText = RGB(10, 10, 10);

// Posted at initialisation: the first argument is opened once the window shows.
const UINT WM_OPEN_ON_START = WM_APP;

// Drag-and-drop headings, whole-row selection, the columns and the colours.
void SetUpList(CListCtrl& list, const Column (&columns)[4])
{
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT);
    for (int i = 0; i < 4; ++i) {
        // Column 0 is the item itself and takes no sub-item index.
        list.InsertColumn(i, columns[i].heading, LVCFMT_LEFT, columns[i].width, i == 0 ? -1 : i);
    }
    list.SetBkColor(kListBackground);
    list.SetTextBkColor(kListBackground);
    list.SetTextColor(kListText);
}
}  // namespace

int IconOffset(int clientExtent, int iconExtent)
{
    // A client of 101 and an icon of 32 give 70 / 2 = 35; a client of 20 gives -11 / 2 = -5, the
    // icon overhanging both edges.
    return (clientExtent - iconExtent + 1) / 2;
}

CVesmarkDlg::CVesmarkDlg(CWnd* pParent) : CDialog(IDD_MAIN, pParent)
{
    m_mapName = "";
    m_duration = "";
    m_title = "";
    m_hIcon = static_cast<HICON>(LoadImageA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDI_MAIN),
                                            IMAGE_ICON, 32, 32, LR_SHARED));
    m_hSmallIcon = static_cast<HICON>(LoadImageA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDI_MAIN),
                                                 IMAGE_ICON, 16, 16, LR_SHARED));
    m_hKeys = LoadAcceleratorsW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAIN_KEYS));
}

void CVesmarkDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_ACTIONS, m_actionsList);
    DDX_Control(pDX, IDC_PLAYERS, m_playersList);
    // OpenReplay sets these three strings, then calls UpdateData(FALSE) to show them.
    DDX_Text(pDX, IDC_MAP_NAME, m_mapName);
    DDX_Text(pDX, IDC_DURATION, m_duration);
    DDX_Text(pDX, IDC_TITLE, m_title);
}

BEGIN_MESSAGE_MAP(CVesmarkDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_LOAD_REPLAY, OnLoadReplay)
    ON_NOTIFY(LVN_GETDISPINFOW, IDC_ACTIONS, OnGetDispInfo)
    ON_NOTIFY(LVN_GETDISPINFOA, IDC_ACTIONS, OnGetDispInfoAnsi)
    ON_NOTIFY(NM_DBLCLK, IDC_PLAYERS, OnPlayersDoubleClick)
    ON_WM_DROPFILES()
    ON_MESSAGE(WM_OPEN_ON_START, OnOpenOnStart)
END_MESSAGE_MAP()

BOOL CVesmarkDlg::OnInitDialog()
{
    // Must come first: the base class runs DoDataExchange, which attaches the two list members
    // that SetUpList needs.
    CDialog::OnInitDialog();

    CMenu systemMenu(GetSystemMenu(FALSE));
    if (systemMenu.GetSafeHmenu() != nullptr) {
        CString aboutText;
        aboutText.LoadString(IDS_ABOUT_MENU);
        if (!aboutText.IsEmpty()) {
            systemMenu.AppendMenu(MF_SEPARATOR);
            systemMenu.AppendMenu(MF_STRING, IDM_ABOUT, aboutText);
        }
        // After About, because the new item finds its place by looking for About at the end: with
        // 9 items it goes in at position 7.
        AddDetailsMenuItem(systemMenu);
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hSmallIcon, FALSE);

    SetUpList(m_playersList, kPlayerColumns);
    SetUpList(m_actionsList, kActionColumns);

    SetWindowText("Vesmark 1.00E");

    // Set here, not in the template: the template stays as it is stored.
    DragAcceptFiles(TRUE);
    // Posted, not sent: OpenReplay sets the action row count only if that list is visible, which
    // it is not yet here.
    if (!m_openOnStart.IsEmpty())
        PostMessage(WM_OPEN_ON_START);
    return TRUE;
}

BOOL CVesmarkDlg::PreTranslateMessage(MSG* msg)
{
    // A key whose command is in the system menu arrives as WM_SYSCOMMAND, and so in OnSysCommand.
    return m_hKeys != nullptr && TranslateAcceleratorW(m_hWnd, m_hKeys, msg) != 0;
}

void CVesmarkDlg::OnSysCommand(UINT nID, LPARAM)
{
    // The system adds its own bits to the four low ones of a command id.
    if ((nID & 0xFFF0) == IDM_ABOUT) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else if ((nID & 0xFFF0) == IDM_DETAILS) {
        ShowDetails(0);
    } else {
        // Close, move, minimise and the like still need the system's handling.
        Default();
    }
}

void CVesmarkDlg::OnPaint()
{
    if (!IsIconic()) {
        // Before any CPaintDC exists: creating one validates the update region, leaving the
        // default painting nothing to draw.
        Default();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    dc.DrawIcon(IconOffset(rect.right - rect.left, cxIcon), IconOffset(rect.bottom - rect.top, cyIcon),
                m_hIcon);
}

// The shape dragged for the minimised window.
HCURSOR CVesmarkDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}
