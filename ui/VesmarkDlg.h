// The main dialog: the Load Replay button, the title, map and duration texts, the
// players list and the owner-data actions list. It owns the loaded replay.
#pragma once

#include "Platform.h"
#include "Replay.h"
#include "resource.h"

// Where the minimised window's icon goes along one axis of the client area:
// (clientExtent - iconExtent + 1) / 2, signed and truncating towards zero.
int IconOffset(int clientExtent, int iconExtent);

class CVesmarkDlg : public CDialog {
public:
    explicit CVesmarkDlg(CWnd* pParent = nullptr);
    enum { IDD = IDD_MAIN };

    CListCtrl m_actionsList;
    CListCtrl m_playersList;
    CString m_mapName;
    CString m_duration;
    CString m_title;

    // A replay to open as soon as the window shows (the program's first
    // argument); empty: none.
    CString m_openOnStart;

    BOOL OnInitDialog() override;
    // The main dialog's keys (Ctrl+D) before the dialog manager's own.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    HICON m_hIcon;       // 32x32, shared: never destroyed
    HICON m_hSmallIcon;  // 16x16, shared
    HACCEL m_hKeys;      // from the resources: freed with the program
    Replay m_replay;

    void DoDataExchange(CDataExchange* pDX) override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    // The Load Replay command (VesmarkDlgLoad.cpp).
    void OnLoadReplay();
    // The load and the display after it, for Load Replay, the first argument and
    // a drop alike: the replay shown, or "This replay is corrupted".
    void OpenReplay(const CString& path);
    // The first argument and dropped files (VesmarkDlgOpen.cpp).
    LRESULT OnOpenOnStart(WPARAM, LPARAM);
    void OnDropFiles(HDROP drop);
    // TRUE with the chosen file's full path; FALSE, path unchanged, on cancel.
    BOOL ChooseReplayFile(CString& path);
    // The folder of the game's program (up to its last backslash) from the
    // registry; folder unchanged when there is no usable value.
    void GetGameFolder(CString& folder);
    // The actions list's cell texts (VesmarkDlgActions.cpp): as UTF-16 to the list
    // itself, in the ANSI code page to whoever asks with LVN_GETDISPINFOA.
    void OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGetDispInfoAnsi(NMHDR* pNMHDR, LRESULT* pResult);
    // The Game details window (VesmarkDlgDetails.cpp): its system-menu item just
    // above About, enabled while a replay is loaded; opened on the results, or on
    // the build order of a player double-clicked in the players list.
    void AddDetailsMenuItem(CMenu& systemMenu);
    void EnableDetails(bool enable);
    void ShowDetails(uint32_t playerId);
    void OnPlayersDoubleClick(NMHDR* pNMHDR, LRESULT* pResult);
    bool m_detailsReady = false;

    DECLARE_MESSAGE_MAP()
};
