// The Game details window: the results, the chat, each player's build order and
// hero skills, and the APM over the game of the replay the main dialog shows.
// Modal over the main dialog, so the replay it borrows stays as it is.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform.h"
#include "resource.h"

struct GameStory;
struct PlayerStory;
struct Replay;

class CDetailsDlg : public CDialog {
public:
    enum Page { kResultsPage,
                kChatPage,
                kBuildOrderPage,
                kHeroesPage,
                kApmPage,
                kPageCount };

    // Borrows replay and story while it runs. With a player's id it opens on his
    // build order; with 0 on the results.
    CDetailsDlg(const Replay& replay, const GameStory& story, uint32_t playerId = 0, CWnd* parent = nullptr);
    enum { IDD = IDD_DETAILS };

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;

protected:
    void OnSize(UINT type, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnDrawItem(int id, DRAWITEMSTRUCT* item);
    void OnTabChange(NMHDR* pNMHDR, LRESULT* pResult);
    void OnPlayerChange();
    // A double-click on a player's result opens his build order.
    void OnResultDoubleClick(NMHDR* pNMHDR, LRESULT* pResult);

    DECLARE_MESSAGE_MAP()

private:
    void FillResults();
    void FillChat();
    // The players whose build orders and heroes can be picked, in table order.
    void FillPlayerPicker();
    void FillPlayerPages();
    void ShowPage(int page);
    void Layout();
    const PlayerStory* StoryOf(uint32_t playerId) const;

    const Replay& m_replay;
    const GameStory& m_story;
    uint32_t m_playerId;
    int m_page = kResultsPage;
    std::vector<uint32_t> m_pickable;    // player ids, in the picker's order
    std::vector<uint32_t> m_resultRows;  // player ids, in the results' order
    SIZE m_minimum = {0, 0};             // the template's size, the smallest the window gets
};
