/*
 * Fills and arranges the window that shows a replay's details: text lines on top, and a tab
 * control whose pages are list views, a player picker and an owner-drawn chart. OnInitDialog
 * prepares the controls, fills them from the borrowed replay and story, then runs Layout and
 * ShowPage. m_pickable and m_resultRows hold player ids in the order of the picker's items and of
 * the result rows, so a selection becomes an id by its index. FillPlayerPages runs again when the
 * player changes, while the results and the chat are filled once. The pages are sibling controls,
 * switched by hiding and showing them.
 */
#include "DetailsDlg.h"

#include <algorithm>
#include <string>

#include "ApmChart.h"
#include "DetailsText.h"
#include "Glance.h"
#include "Replay.h"
#include "TextRules.h"
#include "Texts.h"
#include "story/Story.h"
#include "story/TellStory.h"

namespace {

struct Column {
    const wchar_t* heading;
    int width;  // pixels
};

// Narrow enough, with the start spot, to fit the window's first size.
const Column kResultColumns[] = {
    {L"Player", 120},
    {L"Team", 45},
    {L"Spot", 35},
    {L"Race", 105},
    {L"Result", 55},
    {L"Left at", 60},
    {L"Leave", 135},
    {L"Actions", 50},
    {L"APM", 38},
};
// Layout stretches the last column of this list and of the two below, and names it by a literal
// index (3, 2 and 3). A column added or removed here needs the same change there.
const Column kChatColumns[] = {{L"Time", 65}, {L"Player", 130}, {L"To", 100}, {L"Message", 300}};
const Column kBuildColumns[] = {{L"Time", 65}, {L"Action", 80}, {L"Object", 260}};
const Column kHeroColumns[] = {{L"Time", 65}, {L"Hero", 170}, {L"Skill", 220}, {L"Level", 50}};

// In the order of the Page enum: the tab's index is used as the page number without any mapping.
const wchar_t* const kTabs[CDetailsDlg::kPageCount] = {L"Results", L"Chat", L"Build order", L"Heroes",
                                                       L"APM"};

// The controls of each page; every other page's are hidden.
const int kPageControls[CDetailsDlg::kPageCount][3] = {
    {IDC_DETAILS_RESULTS, 0, 0},
    {IDC_DETAILS_CHAT, 0, 0},
    {IDC_DETAILS_PLAYER, IDC_DETAILS_BUILD, IDC_DETAILS_MAPNOTE},
    {IDC_DETAILS_PLAYER, IDC_DETAILS_HEROES, IDC_DETAILS_MAPNOTE},
    {IDC_DETAILS_CHART, 0, 0},
};

template <size_t n>
void SetUpList(HWND list, const Column (&columns)[n])
{
    // The set message below has a mask of 0, which replaces the whole extended style, so the
    // present style is read first and kept.
    DWORD style = static_cast<DWORD>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 style | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_LABELTIP);
    for (size_t i = 0; i < n; ++i) {
        LVCOLUMNW column = {};
        column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = columns[i].width;
        column.pszText = const_cast<wchar_t*>(columns[i].heading);
        column.iSubItem = static_cast<int>(i);
        SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
}

// Appends one row, with cells[0] as the item and the others as its subitems in column order. cells
// must not be empty, since cells[0] is read without a test.
void AddRow(HWND list, const std::vector<std::wstring>& cells)
{
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<wchar_t*>(cells[0].c_str());
    // The list may place the item elsewhere than asked, for example when it sorts, so the cells go
    // to the index it returns. On failure that is -1 and the row is dropped.
    int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0)
        return;
    for (size_t i = 1; i < cells.size(); ++i) {
        LVITEMW cell = {};
        cell.iSubItem = static_cast<int>(i);
        cell.pszText = const_cast<wchar_t*>(cells[i].c_str());
        SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&cell));
    }
}

// The last column takes the room the others leave (its own width at least),
// less a scroll bar's, which a long list will show.
void FillLastColumn(HWND list, int lastColumn, int ownWidth)
{
    RECT client;
    GetClientRect(list, &client);
    int others = 0;
    for (int i = 0; i < lastColumn; ++i)
        others += static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0));
    // With the chat's columns at 65, 130 and 100, a client width of 640 and a scroll bar of 17,
    // the message column gets 640 - 295 - 17 = 328. At a width of 560 only 248 would be left, so
    // it keeps its own 300.
    int width = std::max(ownWidth, static_cast<int>(client.right) - others - GetSystemMetrics(SM_CXVSCROLL));
    SendMessageW(list, LVM_SETCOLUMNWIDTH, lastColumn, MAKELPARAM(width, 0));
}

void SetText(HWND window, const std::wstring& text)
{
    SetWindowTextW(window, text.c_str());
}

void Place(HWND window, int x, int y, int cx, int cy)
{
    // Sizes are held at 0 or more because Layout's subtractions can go below it in a small window.
    // SWP_NOZORDER makes the null second argument ignored and keeps the controls' tab order.
    SetWindowPos(window, nullptr, x, y, std::max(cx, 0), std::max(cy, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring Number(uint32_t value)
{
    return std::to_wstring(value);
}

}  // namespace

// Only references are kept, so the replay and the story must outlive the dialog.
CDetailsDlg::CDetailsDlg(const Replay& replay, const GameStory& story, uint32_t playerId, CWnd* parent)
    : CDialog(IDD_DETAILS, parent), m_replay(replay), m_story(story), m_playerId(playerId)
{
}

INT_PTR CDetailsDlg::DoModal()
{
    // The tab control's class, beside the list views the platform registers.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
    // This must come before the dialog is created: a template with a control of an unregistered
    // class fails to open.
    InitCommonControlsEx(&controls);
    return CDialog::DoModal();
}

BEGIN_MESSAGE_MAP(CDetailsDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
    ON_WM_DRAWITEM()
    ON_NOTIFY(TCN_SELCHANGE, IDC_DETAILS_TABS, OnTabChange)
    ON_CONTROL(CBN_SELCHANGE, IDC_DETAILS_PLAYER, OnPlayerChange)
    ON_NOTIFY(NM_DBLCLK, IDC_DETAILS_RESULTS, OnResultDoubleClick)
END_MESSAGE_MAP()

BOOL CDetailsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    RECT window;
    GetWindowRect(m_hWnd, &window);
    // The whole window is measured, frame included, because the minimum tracking size is given in
    // the same terms. It is taken before anything here can resize the window.
    m_minimum = {window.right - window.left, window.bottom - window.top};

    std::wstring caption = L"Game details";
    if (m_replay.mapName != nullptr && m_replay.mapName[0] != '\0')
        caption += L" - " + Wide(m_replay.mapName);
    SetText(m_hWnd, caption);

    HWND tabs = GetDlgItem(IDC_DETAILS_TABS);
    for (int i = 0; i < kPageCount; ++i) {
        TCITEMW tab = {};
        tab.mask = TCIF_TEXT;
        tab.pszText = const_cast<wchar_t*>(kTabs[i]);
        SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&tab));
    }
    SetUpList(GetDlgItem(IDC_DETAILS_RESULTS), kResultColumns);
    SetUpList(GetDlgItem(IDC_DETAILS_CHAT), kChatColumns);
    SetUpList(GetDlgItem(IDC_DETAILS_BUILD), kBuildColumns);
    SetUpList(GetDlgItem(IDC_DETAILS_HEROES), kHeroColumns);

    // A custom map's objects are its own: the game's tables name none of them.
    if (OwnFormat(m_replay) != nullptr && m_replay.actions.PlaysCustomMap())
        SetText(GetDlgItem(IDC_DETAILS_MAPNOTE), L"A custom map: its own units, buildings and heroes, by their ids");
    else
        DestroyWindow(GetDlgItem(IDC_DETAILS_MAPNOTE));
    // FillPlayerPicker must run before FillPlayerPages, which reads the picker's selection and
    // m_pickable. The test for the opening page below needs m_pickable too.
    FillResults();
    FillChat();
    FillPlayerPicker();
    FillPlayerPages();

    // A player's double-click asks for his own page; an observer has none.
    bool pickable = std::find(m_pickable.begin(), m_pickable.end(), m_playerId) != m_pickable.end();
    int page = m_playerId != 0 && pickable ? kBuildOrderPage : kResultsPage;
    // Setting the tab by message sends no TCN_SELCHANGE, so the page has to be shown explicitly
    // below.
    SendMessageW(tabs, TCM_SETCURSEL, page, 0);
    Layout();
    ShowPage(page);
    return TRUE;
}

const PlayerStory* CDetailsDlg::StoryOf(uint32_t playerId) const
{
    // The :: is needed: inside the class the member's name hides the free function.
    return ::StoryOf(m_story, playerId);
}

void CDetailsDlg::FillResults()
{
    SetText(GetDlgItem(IDC_DETAILS_WINNER), ResultLineText(m_replay, m_story));
    SetText(GetDlgItem(IDC_DETAILS_SETTINGS), SettingsText(m_story.settings));
    SetText(GetDlgItem(IDC_DETAILS_GAME), MatchText(m_replay));
    SetText(GetDlgItem(IDC_DETAILS_IDS), IdentityText(m_replay));
    HWND list = GetDlgItem(IDC_DETAILS_RESULTS);
    // By team, the observers last.
    PlayerGroups groups = GroupPlayers(m_replay, m_story);
    // One flat list, team after team, gives the rows their order. m_resultRows is filled in the
    // same loop, so row i of the list is the player m_resultRows[i].
    std::vector<const PlayerRecord*> players;
    for (const TeamOfPlayers& team : groups.teams)
        players.insert(players.end(), team.players.begin(), team.players.end());
    players.insert(players.end(), groups.observers.begin(), groups.observers.end());
    for (const PlayerRecord* player : players) {
        const PlayerStory* story = StoryOf(player->id);
        std::vector<std::wstring> cells = {Wide(player->name), TeamText(player), StartSpotText(player),
                                           Wide(RaceText(player))};
        if (story == nullptr) {
            // Five cells here, like the five pushed in the other branch, make nine with the four
            // above: one for each entry of kResultColumns, in its order.
            cells.insert(cells.end(), {L"Unknown", L"", L"", L"", L""});
        } else {
            // An observer has no result of his own, so the cell stays blank rather than saying
            // Unknown.
            cells.push_back(story->observer ? L"" : ResultText(story->result));
            cells.push_back(story->left ? GameTimeText(story->leftMs) : L"");
            cells.push_back(Wide(LeaveHowName(story->leave)));
            cells.push_back(Number(story->counted));
            cells.push_back(Number(story->apmPresent));
        }
        AddRow(list, cells);
        m_resultRows.push_back(player->id);
    }
}

void CDetailsDlg::FillChat()
{
    // Lobby messages come first and carry the word Lobby in place of a game time.
    HWND list = GetDlgItem(IDC_DETAILS_CHAT);
    for (const ChatMessage& message : m_story.lobbyChat)
        AddRow(list, {L"Lobby", PlayerName(m_replay, message.playerId), ChannelText(m_replay, message), Wide(message.text)});
    for (const ChatMessage& message : m_story.chat) {
        AddRow(list, {GameTimeText(message.timeMs), PlayerName(m_replay, message.playerId), ChannelText(m_replay, message),
                      Wide(message.text)});
    }
}

void CDetailsDlg::FillPlayerPicker()
{
    HWND picker = GetDlgItem(IDC_DETAILS_PLAYER);
    for (int i = 0; m_replay.players != nullptr && i < m_replay.playerCount; ++i) {
        const PlayerRecord* player = m_replay.players[i];
        // Observers build nothing of their own: they are no one's page.
        if (player == nullptr || IsObserver(m_story, *player))
            continue;
        // The id and the picker's item are added together, so both have the same index. Skipped
        // players get neither, which is why an index here is not an index into the replay's player
        // table.
        m_pickable.push_back(player->id);
        SendMessageW(picker, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(player->name).c_str()));
    }
    auto picked = std::find(m_pickable.begin(), m_pickable.end(), m_playerId);
    // Without a match, as with id 0 or an observer's id, the first player is picked. When nobody
    // can be picked the box is empty and keeps no selection, which FillPlayerPages handles.
    SendMessageW(picker, CB_SETCURSEL, picked != m_pickable.end() ? picked - m_pickable.begin() : 0, 0);
}

// Rebuilds the build order and the heroes list for the player selected in the picker, so code that
// changes the selection by message has to call this afterwards.
void CDetailsDlg::FillPlayerPages()
{
    HWND build = GetDlgItem(IDC_DETAILS_BUILD);
    HWND heroes = GetDlgItem(IDC_DETAILS_HEROES);
    // Both lists are cleared before the early returns, so a missing selection or story leaves them
    // empty instead of showing the previous player.
    SendMessageW(build, LVM_DELETEALLITEMS, 0, 0);
    SendMessageW(heroes, LVM_DELETEALLITEMS, 0, 0);
    // CB_GETCURSEL gives -1 when nothing is selected.
    int picked = static_cast<int>(SendMessageW(GetDlgItem(IDC_DETAILS_PLAYER), CB_GETCURSEL, 0, 0));
    if (picked < 0 || static_cast<size_t>(picked) >= m_pickable.size())
        return;
    const PlayerStory* story = StoryOf(m_pickable[static_cast<size_t>(picked)]);
    if (story == nullptr)
        return;
    for (const ObjectStep& step : story->buildOrder) {
        std::wstring object = ObjectText(step.objectName, step.object);
        // The extras appear only where they tell something: a step with level 0 and one order
        // shows the bare object, while level 2 adds ", level 2" and three orders add " (3
        // orders)".
        if (step.level > 0)
            object += L", level " + Number(step.level);
        if (step.orders > 1)
            object += L" (" + Number(step.orders) + L" orders)";
        AddRow(build, {GameTimeText(step.timeMs), VerbText(step.verb), object});
    }
    for (const HeroStory& hero : story->heroes) {
        std::wstring name = ObjectText(hero.objectName, hero.object);
        // Each hero opens with a row for his summoning. The rows for skills and retraining repeat
        // his name, so they stay readable when several heroes follow each other.
        AddRow(heroes, {GameTimeText(hero.timeMs), name, L"(summoned)", L""});
        ForEachHeroStep(
            hero,
            [&](const ObjectStep& skill) {
                AddRow(heroes, {GameTimeText(skill.timeMs), name, ObjectText(skill.objectName, skill.object),
                                Number(skill.level)});
            },
            [&](uint32_t timeMs) { AddRow(heroes, {GameTimeText(timeMs), name, L"(retrained)", L""}); });
    }
}

void CDetailsDlg::OnPlayerChange()
{
    FillPlayerPages();
}

void CDetailsDlg::OnResultDoubleClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    int row = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR)->iItem;
    // iItem is -1 when the double-click lands outside any row.
    if (row < 0 || static_cast<size_t>(row) >= m_resultRows.size())
        return;
    auto picked = std::find(m_pickable.begin(), m_pickable.end(), m_resultRows[static_cast<size_t>(row)]);
    if (picked == m_pickable.end())
        return;  // an observer
    // CB_SETCURSEL and TCM_SETCURSEL notify nobody, so the lists are refilled and the page is
    // shown by direct calls.
    SendMessageW(GetDlgItem(IDC_DETAILS_PLAYER), CB_SETCURSEL, picked - m_pickable.begin(), 0);
    FillPlayerPages();
    SendMessageW(GetDlgItem(IDC_DETAILS_TABS), TCM_SETCURSEL, kBuildOrderPage, 0);
    ShowPage(kBuildOrderPage);
}

void CDetailsDlg::OnTabChange(NMHDR*, LRESULT* pResult)
{
    ShowPage(static_cast<int>(SendMessageW(GetDlgItem(IDC_DETAILS_TABS), TCM_GETCURSEL, 0, 0)));
    *pResult = 0;
}

void CDetailsDlg::ShowPage(int page)
{
    // Covers the -1 that TCM_GETCURSEL returns when no tab is selected.
    if (page < 0 || page >= kPageCount)
        page = kResultsPage;
    m_page = page;
    const int* shown = kPageControls[page];
    // Controls that the new page also uses are not hidden. Going from the build order to the
    // heroes hides only the build list, and the shared picker stays up without a flicker.
    auto onPage = [shown](int id) { return std::find(shown, shown + 3, id) != shown + 3; };
    // The old page's controls go first, then the new page's show.
    for (const int(&controls)[3] : kPageControls) {
        for (int id : controls) {
            if (id != 0 && !onPage(id))
                ShowWindow(GetDlgItem(id), SW_HIDE);
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (shown[i] != 0)
            ShowWindow(GetDlgItem(shown[i]), SW_SHOW);
    }
}

void CDetailsDlg::OnSize(UINT type, int, int)
{
    // A minimized window has no useful client area, so the controls keep their places until it is
    // restored.
    if (type != SIZE_MINIMIZED)
        Layout();
}

void CDetailsDlg::OnGetMinMaxInfo(MINMAXINFO* info)
{
    // Windows sends this message while the window is still being created, before OnInitDialog has
    // measured it. Until then m_minimum is 0 and the system's limits stand.
    if (m_minimum.cx > 0) {
        info->ptMinTrackSize.x = m_minimum.cx;
        info->ptMinTrackSize.y = m_minimum.cy;
    }
}

// Everything follows the window's size: the winner, the settings, the game and
// its id on top, the tabs below them down to the Close button, each page in the
// tabs' display area.
void CDetailsDlg::Layout()
{
    // WM_SIZE can arrive before the controls exist, and then there is nothing to place.
    HWND tabs = GetDlgItem(IDC_DETAILS_TABS);
    if (tabs == nullptr)
        return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // These are dialog units, which MapDialogRect scales by the font. With base units of 8 by 16
    // pixels the margin becomes 4 * 8 / 4 = 8, the button 100 by 28, and the 10-unit line below
    // 20.
    RECT units = {4, 4, 50, 14};  // margin, margin, the button's size
    MapDialogRect(m_hWnd, &units);
    int margin = units.left;
    int buttonWidth = units.right;
    int buttonHeight = units.bottom;
    RECT lineUnits = {0, 0, 0, 10};
    MapDialogRect(m_hWnd, &lineUnits);
    int line = lineUnits.bottom;

    Place(GetDlgItem(IDCANCEL), client.right - margin - buttonWidth, client.bottom - margin - buttonHeight,
          buttonWidth, buttonHeight);
    int textWidth = client.right - 2 * margin;
    Place(GetDlgItem(IDC_DETAILS_WINNER), margin, margin, textWidth, line);
    Place(GetDlgItem(IDC_DETAILS_SETTINGS), margin, margin + line, textWidth, line);
    Place(GetDlgItem(IDC_DETAILS_GAME), margin, margin + 2 * line, textWidth, line);
    Place(GetDlgItem(IDC_DETAILS_IDS), margin, margin + 3 * line, textWidth, line);
    // With those sizes and a client area 400 high, the tabs run from 2 * 8 + 4 * 20 = 96 to 400 -
    // 16 - 28 = 356. The button starts at 364, one margin lower.
    RECT area = {margin, 2 * margin + 4 * line, client.right - margin, client.bottom - 2 * margin - buttonHeight};
    Place(tabs, area.left, area.top, area.right - area.left, area.bottom - area.top);
    // FALSE turns the tab control's window rectangle into its display area, so area must still
    // hold the full rectangle at this point. From here on it means the page's area.
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    InflateRect(&area, -margin, -margin);
    int width = area.right - area.left;
    int height = area.bottom - area.top;

    Place(GetDlgItem(IDC_DETAILS_RESULTS), area.left, area.top, width, height);
    Place(GetDlgItem(IDC_DETAILS_CHAT), area.left, area.top, width, height);
    // The combo box's height includes its drop-down list.
    int pickerWidth = std::min(width, 3 * buttonWidth);
    Place(GetDlgItem(IDC_DETAILS_PLAYER), area.left, area.top, pickerWidth, 12 * line);
    // When the picker takes the full width, this width comes out as -margin and Place makes it 0.
    // If OnInitDialog destroyed the note, the handle is null and the call does nothing.
    Place(GetDlgItem(IDC_DETAILS_MAPNOTE), area.left + pickerWidth + margin, area.top + margin / 2,
          width - pickerWidth - margin, line);
    // The picker's height is read back, since the window reports its closed height and not the 12
    // lines asked for. The two lists below start under it.
    RECT picker;
    GetWindowRect(GetDlgItem(IDC_DETAILS_PLAYER), &picker);
    int pickerHeight = picker.bottom - picker.top;
    Place(GetDlgItem(IDC_DETAILS_BUILD), area.left, area.top + pickerHeight + margin, width,
          height - pickerHeight - margin);
    Place(GetDlgItem(IDC_DETAILS_HEROES), area.left, area.top + pickerHeight + margin, width,
          height - pickerHeight - margin);
    Place(GetDlgItem(IDC_DETAILS_CHART), area.left, area.top, width, height);
    FillLastColumn(GetDlgItem(IDC_DETAILS_CHAT), 3, kChatColumns[3].width);
    FillLastColumn(GetDlgItem(IDC_DETAILS_BUILD), 2, kBuildColumns[2].width);
    FillLastColumn(GetDlgItem(IDC_DETAILS_HEROES), 3, kHeroColumns[3].width);
    // The chart is drawn to fit its rectangle, so a new size needs a full repaint. FALSE skips
    // erasing the background, which would flicker before OnDrawItem copies its picture over it.
    InvalidateRect(GetDlgItem(IDC_DETAILS_CHART), nullptr, FALSE);
}

void CDetailsDlg::OnDrawItem(int id, DRAWITEMSTRUCT* item)
{
    if (id != IDC_DETAILS_CHART)
        return;
    // Drawn off screen first, so that a resize does not flicker.
    RECT rect = item->rcItem;
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    HDC memory = CreateCompatibleDC(item->hDC);
    // Made from the target's DC: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(item->hDC, width, height);
    if (memory == nullptr || bitmap == nullptr) {
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        if (memory != nullptr)
            DeleteDC(memory);
        // Without the off-screen pair the chart is still drawn, straight to the screen. Whichever
        // of the two was created is released first.
        DrawApmChart(item->hDC, rect, reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0)), m_replay,
                     m_story);
        return;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The bitmap has its own origin, so the chart is drawn at 0, 0 and the copy moves it to the
    // item's place.
    RECT local = {0, 0, width, height};
    DrawApmChart(memory, local, reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0)), m_replay, m_story);
    BitBlt(item->hDC, rect.left, rect.top, width, height, memory, 0, 0, SRCCOPY);
    // The old bitmap goes back first, because a bitmap still selected into a DC cannot be deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}
