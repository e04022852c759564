// The Game details window as a person uses it: opened on its own over a story
// made by hand, and from the main dialog's system menu and a double-click on a
// player over the story the load tells, read back from a second thread while
// the test's thread runs the modal loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApmChart.h"
#include "DetailsDlg.h"
#include "ReplayWriter.h"
#include "VersionWriter.h"
#include "VesmarkApp.h"
#include "VesmarkDlg.h"
#include "WindowDriver.h"
#include "story/Story.h"

using fixture::Bytes;
using fixture::CommandBlock;
using fixture::DataWriter;
using windriver::PressKey;
using windriver::RunWithScript;
using windriver::WaitForDialog;
using windriver::WaitUntilGone;

namespace {

using Rows = std::vector<std::vector<std::wstring>>;

// ---- the replay and its story ----------------------------------------------

// Grubby (red, team 1) and Moon (blue, team 2; his name in Cyrillic, UTF-8)
// play, Watcher looks on; 30 s.
Bytes ThreePlayerReplay()
{
    // Supplies what the window takes from the replay itself: names, teams, races, map, duration
    // and game id. The tests that pass HandMadeStory take chat, results and build orders from
    // there, so the recorded actions here can stay few.
    fixture::ReplayPlan plan;
    fixture::GameHeaderPlan& header = plan.header;
    header.hostId = 1;
    header.hostName = "Grubby";
    header.playerCount = 4;
    header.gameType = 1;
    // The window shows this without folder and extension, as "(4)TwistedMeadows".
    header.mapPath = "Maps\\FrozenThrone\\(4)TwistedMeadows.w3x";
    fixture::OtherPlayer moon;
    moon.id = 2;
    moon.name = "\xd0\x9c\xd1\x83\xd0\xbd";  // Мун
    fixture::OtherPlayer watcher;
    watcher.id = 4;
    watcher.name = "Watcher";
    header.others = {moon, watcher};
    // id, computer, team, colour, race
    header.slots = {{1, 0, 0, 0, 2}, {2, 0, 1, 1, 4}, {4, 0, 12, 12, 1}};
    DataWriter data;
    data.TimeSlot(1000, {CommandBlock(1, {0x18, 0x02}), CommandBlock(2, {0x18, 0x01})});
    data.LeaveGame(2);
    data.End();
    plan.data = data.Get();
    plan.durationMs = 30000;
    return fixture::ReplayBytes(plan);
}

// `object` must have at least four characters: exactly four bytes are copied, without a
// terminator. An empty `name` stands for an object without a known name, which the window lists by
// its id alone.
ObjectStep Step(uint32_t timeMs, const char* verb, const char* object, const char* name, uint32_t level = 0)
{
    ObjectStep step;
    step.timeMs = timeMs;
    step.verb = verb;
    memcpy(step.object, object, 4);
    step.objectName = name;
    step.level = level;
    return step;
}

// `to` matters for private messages only. It is a slot index from 0, so 2 means the third slot of
// the lobby, not the player whose id is 2.
ChatMessage Chat(uint32_t timeMs, uint8_t playerId, ChatChannel channel, const char* text, uint8_t to = 0)
{
    ChatMessage message;
    message.timeMs = timeMs;
    message.playerId = playerId;
    message.channel = channel;
    message.to = to;
    message.text = text;
    return message;
}

GameStory HandMadeStory()
{
    // The figures fit the replay of 30 seconds: 40 actions in 30 s are 80 a minute, Moon's 5 in
    // the 20 s before he left are 15, and Watcher's 3 in 30 s are 6.
    GameStory story;
    story.lobbyChat = {Chat(0, 2, ChatChannel::All, "glhf")};
    story.chat = {
        Chat(5000, 1, ChatChannel::All, "gl hf"),
        Chat(8000, 2, ChatChannel::Allies, "rush him"),
        Chat(9000, 1, ChatChannel::Private, "psst", 2),  // the lobby's third slot
        // UTF-8, and a Windows-1252 byte of an older file.
        Chat(61000, 4, ChatChannel::Observers, "caf\xc3\xa9 caf\xe9"),
        Chat(62000, 9, ChatChannel::All, "from nobody"),
    };
    story.winner.known = true;
    // Teams are counted from 0 here and from 1 on screen, so this reads "Team 1 won". The rule
    // follows in brackets.
    story.winner.team = 0;
    story.winner.rule = "leave results";
    story.settings.speed = "fast";
    story.settings.visibility = "map explored";
    story.settings.observers = "full";
    story.settings.lockTeams = true;
    story.settings.host = "Grubby";
    story.settings.saver = "\xd0\x9c\xd1\x83\xd0\xbd";

    PlayerStory grubby;
    grubby.playerId = 1;
    grubby.result = GameResult::Win;
    grubby.counted = 40;
    grubby.apmPresent = 80;
    // One count of actions for each minute of the game. The game ends within the first, so there
    // is one entry.
    grubby.apmTimeline = {40};
    grubby.buildOrder = {Step(1000, "train", "opeo", "Peon"), Step(4000, "build", "obar", "Barracks"),
                         Step(9000, "research", "Rome", "")};
    // A hero gives one row for his summoning, at his own time, and then one for each skill
    // learned. The two levels of Wind Walk are therefore two rows.
    HeroStory blademaster;
    memcpy(blademaster.object, "Obla", 4);
    blademaster.objectName = "Blademaster";
    blademaster.timeMs = 12000;
    blademaster.skills = {Step(13000, "learn", "AOwk", "Wind Walk", 1), Step(20000, "learn", "AOwk", "Wind Walk", 2)};
    grubby.heroes = {blademaster};

    PlayerStory moon;
    moon.playerId = 2;
    moon.left = true;
    moon.leftMs = 20000;
    moon.leaveReason = "lost";  // his record's words: the window shows how he left
    moon.leave = LeaveHow::Left;
    moon.result = GameResult::Loss;
    moon.counted = 5;
    moon.apmPresent = 15;
    moon.apmTimeline = {5};
    moon.buildOrder = {Step(2000, "train", "ewsp", "Wisp")};

    // An observer's own clicks count for him, but he is no one to chart or pick.
    PlayerStory watcher;
    watcher.playerId = 4;
    watcher.observer = true;
    watcher.counted = 3;
    watcher.apmPresent = 6;
    watcher.apmTimeline = {3};
    // This order fixes the rows of the results page. Without the observer it is also the order in
    // the player picker: Grubby is 0 and Moon is 1.
    story.players = {grubby, moon, watcher};
    return story;
}

// ---- reading the window --------------------------------------------------------

std::wstring TextOf(HWND window)
{
    // The window belongs to another thread of this process, so the call sends it a message and
    // waits for the answer. Text beyond 511 characters would be cut.
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

// The list view writes straight into this thread's buffer, which works because both threads share
// one process.
std::wstring CellText(HWND list, int row, int column)
{
    wchar_t text[512] = L"";
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

Rows RowsOf(HWND list)
{
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    // The number of columns is asked of the header and not taken from the expected rows, so a
    // column too many or too few fails the comparison.
    int columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    Rows rows;
    int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        rows.emplace_back();
        for (int column = 0; column < columns; ++column)
            rows.back().push_back(CellText(list, row, column));
    }
    return rows;
}

std::vector<std::wstring> ComboItems(HWND combo)
{
    std::vector<std::wstring> items;
    int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // CB_GETLBTEXT is not told the size of the buffer, so the items must stay under 256
        // characters.
        wchar_t text[256] = L"";
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// Returns once the window's thread is back in its message loop.
void Settle(HWND window)
{
    // A message sent from another thread is handled only when the window's thread next looks for
    // messages, that is, after the handler it is busy with. Messages that were posted and still
    // wait in the queue are not waited for.
    SendMessageW(window, WM_NULL, 0, 0);
}

// A click on the tab, as the mouse gives it.
void ClickTab(HWND details, int tab)
{
    HWND tabs = GetDlgItem(details, IDC_DETAILS_TABS);
    // The rectangle is in the tab control's own coordinates, as the mouse messages want them, so
    // its centre is used without converting.
    RECT rect = {};
    SendMessageW(tabs, TCM_GETITEMRECT, tab, reinterpret_cast<LPARAM>(&rect));
    LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    // Sent, not posted: the tab control has changed pages when the call returns.
    SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tabs, WM_LBUTTONUP, 0, at);
    Settle(details);
}

// The ids of the pages' controls that show.
std::vector<int> VisiblePageControls(HWND details)
{
    std::vector<int> visible;
    // The order of this list is the order of the result, so the expected lists must name the
    // picker before the build order or the heroes.
    for (int id : {IDC_DETAILS_RESULTS, IDC_DETAILS_CHAT, IDC_DETAILS_PLAYER, IDC_DETAILS_BUILD, IDC_DETAILS_HEROES,
                   IDC_DETAILS_CHART}) {
        if (IsWindowVisible(GetDlgItem(details, id)))
            visible.push_back(id);
    }
    return visible;
}

// A double-click on the row, as the mouse gives it; returns once it is handled.
void DoubleClickListRow(HWND list, int row, HWND window)
{
    RECT rect = {};
    // The field is input first: LVM_GETITEMRECT reads from rect.left which part of the row is
    // wanted, and then overwrites it with the answer.
    rect.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
    // Five pixels inside the label's left edge and halfway down, so the click hits the row's text.
    // It can be sent because the window only changes its page. Where a double-click opens a modal
    // window, DoubleClickRow posts it.
    SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(rect.left + 5, (rect.top + rect.bottom) / 2));
    Settle(window);
}

void PickPlayer(HWND details, int index)
{
    HWND picker = GetDlgItem(details, IDC_DETAILS_PLAYER);
    SendMessageW(picker, CB_SETCURSEL, index, 0);
    // CB_SETCURSEL changes the selection without telling the parent, so the notification that a
    // user's choice would cause is sent by hand.
    SendMessageW(details, WM_COMMAND, MAKEWPARAM(IDC_DETAILS_PLAYER, CBN_SELCHANGE), reinterpret_cast<LPARAM>(picker));
}

// How many pixels of the chart, drawn at width x height, have the colour.
struct ChartPixels {
    std::vector<COLORREF> pixels;
    int Count(COLORREF colour) const
    {
        int n = 0;
        for (COLORREF pixel : pixels)
            n += pixel == colour;
        return n;
    }
};

// Has the dialog draw its owner-drawn chart into a bitmap in memory. The picture then depends on
// the given size alone, not on the window's size or on what covers it on the screen.
ChartPixels DrawChart(HWND details, int width, int height)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first. At 32 bits a pixel the rows have no padding, so
    // width * height values can be read in one run.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // Points into the bitmap's own memory, so the pixels are copied out before the bitmap is
    // deleted.
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_STATIC;
    item.CtlID = IDC_DETAILS_CHART;
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = GetDlgItem(details, IDC_DETAILS_CHART);
    item.hDC = dc;
    item.rcItem = {0, 0, width, height};
    // The message is sent, so the structure and the device context stay untouched here until the
    // dialog has finished drawing.
    SendMessageW(details, WM_DRAWITEM, IDC_DETAILS_CHART, reinterpret_cast<LPARAM>(&item));
    // Empties this thread's batch of GDI calls before the pixels are read directly from memory.
    GdiFlush();
    ChartPixels chart;
    const uint32_t* pixel = static_cast<const uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i) {
        uint32_t p = pixel[i];  // 0x00RRGGBB
        // A COLORREF has red in the lowest byte, the bitmap has it in the third. Pure red is
        // 0x00FF0000 in the bitmap and 0x000000FF as a COLORREF, so the bytes are swapped before
        // colours are compared.
        chart.pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    }
    // The old bitmap goes back first, because a bitmap cannot be deleted while it is selected into
    // a device context.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return chart;
}

struct MenuItemSeen {
    UINT type;
    UINT state;
    UINT id;
    std::wstring text;
};

std::vector<MenuItemSeen> MenuItems(HMENU menu)
{
    std::vector<MenuItemSeen> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[64] = L"";
        // Filled anew for each item, because the call overwrites cch with the length of the text
        // it found.
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_STATE;
        info.dwTypeData = text;
        info.cch = 64;
        GetMenuItemInfoW(menu, i, TRUE, &info);
        items.push_back({info.fType, info.fState, info.wID, text});
    }
    return items;
}

// ---- the expected texts ---------------------------------------------------------

const Rows kResults = {
    {L"Grubby", L"1", L"1", L"Orc", L"Win", L"", L"stayed", L"40", L"80"},
    {L"\u041c\u0443\u043d", L"2", L"2", L"Night Elf", L"Loss", L"00:00:20", L"left", L"5", L"15"},
    {L"Watcher", L"-", L"3", L"Observer", L"", L"", L"stayed", L"3", L"6"},
};
// The line from Watcher mixes a UTF-8 é with a lone Windows-1252 byte, and both must come out as
// é. Id 9 is no player of this game, so the sender becomes "Player 9".
const Rows kChat = {
    {L"Lobby", L"\u041c\u0443\u043d", L"All", L"glhf"},
    {L"00:00:05", L"Grubby", L"All", L"gl hf"},
    {L"00:00:08", L"\u041c\u0443\u043d", L"Allies", L"rush him"},
    {L"00:00:09", L"Grubby", L"Private (to Watcher)", L"psst"},  // the lobby's third slot
    {L"00:01:01", L"Watcher", L"Observers", L"caf\u00e9 caf\u00e9"},
    {L"00:01:02", L"Player 9", L"All", L"from nobody"},
};
// A known object shows its name with the id in brackets. "Rome" has no name in the story, so the
// id stands alone.
const Rows kGrubbysBuild = {
    {L"00:00:01", L"Train", L"Peon (opeo)"},
    {L"00:00:04", L"Build", L"Barracks (obar)"},
    {L"00:00:09", L"Research", L"Rome"},
};
const Rows kMoonsBuild = {{L"00:00:02", L"Train", L"Wisp (ewsp)"}};
const Rows kGrubbysHeroes = {
    {L"00:00:12", L"Blademaster (Obla)", L"(summoned)", L""},
    {L"00:00:13", L"Blademaster (Obla)", L"Wind Walk (AOwk)", L"1"},
    {L"00:00:20", L"Blademaster (Obla)", L"Wind Walk (AOwk)", L"2"},
};

class DetailsWindow : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char temp[MAX_PATH] = "";
        GetTempPathA(sizeof(temp), temp);
        // The process id keeps runs at the same time apart. Tests that need further files append
        // to this path and delete those files themselves.
        path = std::string(temp) + "vesmark-details-" + std::to_string(GetCurrentProcessId()) + ".w3g";
        fixture::WriteFileBytes(path, ThreePlayerReplay());
        corrupted = path + ".corrupted.w3g";
        // A hundred equal bytes form no replay, so loading this file must fail.
        fixture::WriteFileBytes(corrupted, Bytes(100, 0x5A));
    }
    static void TearDownTestSuite()
    {
        DeleteFileA(path.c_str());
        DeleteFileA(corrupted.c_str());
    }

    static std::string path;
    static std::string corrupted;
};
std::string DetailsWindow::path;
std::string DetailsWindow::corrupted;

}  // namespace

TEST_F(DetailsWindow, ShowsTheResultsChatBuildOrdersHeroesAndChart)
{
    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, path.c_str()));
    // The replay and the story are declared before the dialog and so outlive it.
    GameStory story = HandMadeStory();
    CDetailsDlg dlg(replay, story);
    // DoModal runs on this thread until the window closes, so the script has to end with a key
    // that closes it.
    RunWithScript([&] { return dlg.DoModal(); }, [&](HWND details) {
        EXPECT_EQ(TextOf(details), L"Game details - (4)TwistedMeadows");
        HWND tabs = GetDlgItem(details, IDC_DETAILS_TABS);
        std::vector<std::wstring> tabTexts;
        for (int i = 0; i < static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)); ++i) {
            wchar_t text[64] = L"";
            TCITEMW tab = {};
            tab.mask = TCIF_TEXT;
            tab.pszText = text;
            tab.cchTextMax = 64;
            SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&tab));
            tabTexts.push_back(text);
        }
        EXPECT_EQ(tabTexts, (std::vector<std::wstring>{L"Results", L"Chat", L"Build order", L"Heroes", L"APM"}));

        EXPECT_EQ(TextOf(GetDlgItem(details, IDC_DETAILS_WINNER)),
                  L"Team 1 won (leave results): Grubby (Orc) vs \u041c\u0443\u043d (Night Elf) \u00b7 0:30 \u00b7 (4)TwistedMeadows");
        EXPECT_EQ(TextOf(GetDlgItem(details, IDC_DETAILS_SETTINGS)),
                  L"Speed fast; visibility map explored; observers full; teams locked; host Grubby; saved by \u041c\u0443\u043d");
        EXPECT_EQ(TextOf(GetDlgItem(details, IDC_DETAILS_GAME)), L"1v1, OR v NE on lan or custom; seed 0");
        // The id is taken from the loaded replay and not written out here; its length of 32 is
        // checked separately.
        EXPECT_EQ(TextOf(GetDlgItem(details, IDC_DETAILS_IDS)),
                  L"Game id " + std::wstring(replay.facts.gameId.begin(), replay.facts.gameId.end()));
        EXPECT_EQ(replay.facts.gameId.size(), 32u);
        EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), CDetailsDlg::kResultsPage);
        EXPECT_EQ(VisiblePageControls(details), std::vector<int>{IDC_DETAILS_RESULTS});
        EXPECT_EQ(RowsOf(GetDlgItem(details, IDC_DETAILS_RESULTS)), kResults);

        // A player's result leads to his build order; the observer's to nothing.
        HWND results = GetDlgItem(details, IDC_DETAILS_RESULTS);
        // The observer's row is tried first, while the results page is still open: staying there
        // shows that the click did nothing. Moon's row, tried after it, shows that such clicks do
        // work.
        DoubleClickListRow(results, 2, details);
        EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), CDetailsDlg::kResultsPage);
        DoubleClickListRow(results, 1, details);
        EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), CDetailsDlg::kBuildOrderPage);
        EXPECT_EQ(VisiblePageControls(details), (std::vector<int>{IDC_DETAILS_PLAYER, IDC_DETAILS_BUILD}));
        EXPECT_EQ(TextOf(GetDlgItem(details, IDC_DETAILS_PLAYER)), L"\u041c\u0443\u043d");
        EXPECT_EQ(RowsOf(GetDlgItem(details, IDC_DETAILS_BUILD)), kMoonsBuild);
        // Back to Grubby, because the build order page is expected to show him when it is opened
        // again below.
        PickPlayer(details, 0);

        ClickTab(details, CDetailsDlg::kChatPage);
        EXPECT_EQ(VisiblePageControls(details), std::vector<int>{IDC_DETAILS_CHAT});
        EXPECT_EQ(RowsOf(GetDlgItem(details, IDC_DETAILS_CHAT)), kChat);

        ClickTab(details, CDetailsDlg::kBuildOrderPage);
        EXPECT_EQ(VisiblePageControls(details), (std::vector<int>{IDC_DETAILS_PLAYER, IDC_DETAILS_BUILD}));
        HWND picker = GetDlgItem(details, IDC_DETAILS_PLAYER);
        EXPECT_EQ(ComboItems(picker), (std::vector<std::wstring>{L"Grubby", L"\u041c\u0443\u043d"})) << "no observer";
        EXPECT_EQ(SendMessageW(picker, CB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(RowsOf(GetDlgItem(details, IDC_DETAILS_BUILD)), kGrubbysBuild);
        PickPlayer(details, 1);
        EXPECT_EQ(RowsOf(GetDlgItem(details, IDC_DETAILS_BUILD)), kMoonsBuild);
        // The heroes list is hidden at this point but must have followed the choice: Moon has no
        // heroes, so it has to be empty. RowsOf reads hidden lists as well.
        EXPECT_EQ(RowsOf(GetDlgItem(details, IDC_DETAILS_HEROES)), Rows{});
        PickPlayer(details, 0);

        ClickTab(details, CDetailsDlg::kHeroesPage);
        EXPECT_EQ(VisiblePageControls(details), (std::vector<int>{IDC_DETAILS_PLAYER, IDC_DETAILS_HEROES}));
        EXPECT_EQ(RowsOf(GetDlgItem(details, IDC_DETAILS_HEROES)), kGrubbysHeroes);

        ClickTab(details, CDetailsDlg::kApmPage);
        EXPECT_EQ(VisiblePageControls(details), std::vector<int>{IDC_DETAILS_CHART});
        // PlayerColour takes the colour numbers of the replay's slots: 0 for Grubby, 1 for Moon
        // and 12 for the observer. The limit of 20 pixels asks for more than a stray dot without
        // fixing the exact shape of a line.
        ChartPixels chart = DrawChart(details, 600, 300);
        EXPECT_GT(chart.Count(PlayerColour(0)), 20) << "Grubby's red line and its legend";
        EXPECT_GT(chart.Count(PlayerColour(1)), 20) << "Moon's blue line";
        EXPECT_EQ(chart.Count(PlayerColour(12)), 0) << "the observer has no line";

        PressKey(GetDlgItem(details, IDC_DETAILS_TABS), VK_ESCAPE); });
}

TEST_F(DetailsWindow, OpensOnThePageOfWhoAsked)
{
    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, path.c_str()));
    GameStory story = HandMadeStory();
    // Opening on a player needs an id that is in the game and not an observer's. Otherwise the
    // window falls back to the results page with the first player picked, just as it does for id
    // 0.
    struct Row {
        uint32_t playerId;
        int page;
        int picked;
    };
    const Row rows[] = {
        {0, CDetailsDlg::kResultsPage, 0},     // the system menu
        {2, CDetailsDlg::kBuildOrderPage, 1},  // Moon
        {4, CDetailsDlg::kResultsPage, 0},     // the observer has no build order
        {7, CDetailsDlg::kResultsPage, 0},     // no such player
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.playerId);
        CDetailsDlg dlg(replay, story, row.playerId);
        RunWithScript([&] { return dlg.DoModal(); }, [&](HWND details) {
            EXPECT_EQ(SendMessageW(GetDlgItem(details, IDC_DETAILS_TABS), TCM_GETCURSEL, 0, 0), row.page);
            EXPECT_EQ(SendMessageW(GetDlgItem(details, IDC_DETAILS_PLAYER), CB_GETCURSEL, 0, 0), row.picked);
            PressKey(details, VK_ESCAPE); });
    }
}

TEST(ApmChartScale, AxesAndPoints)
{
    struct AxisRow {
        uint32_t value;
        uint32_t top, step;
    };
    // The step is the first round number that gets to the value in at most six steps, and the top
    // is a multiple of it. 60 is six steps of 10; 61 would need seven, so the step becomes 20 and
    // the top 80. For the largest value 5000000000 does not fit into 32 bits, so the top stays at
    // 4000000000, below the value.
    const AxisRow apm[] = {{0, 10, 10}, {1, 10, 10}, {60, 60, 10}, {61, 80, 20}, {150, 150, 25}, {151, 200, 50}, {963, 1000, 200}, {UINT32_MAX, 4000000000u, 1000000000u}};
    for (const AxisRow& row : apm) {
        SCOPED_TRACE(row.value);
        ChartAxis axis = ApmAxis(row.value);
        EXPECT_EQ(axis.top, row.top);
        EXPECT_EQ(axis.step, row.step);
    }
    // The top is the time rounded up to whole minutes and need not be a multiple of the step: 13
    // minutes has step 2. There are at most twelve steps, so 12 minutes still has step 1 and 180
    // has 15. The largest time is 71583 minutes; its step, 7680, is 15 doubled nine times, as 3840
    // would still give more than eighteen.
    const AxisRow minutes[] = {{0, 1, 1}, {60000, 1, 1}, {60001, 2, 1}, {12 * 60000, 12, 1}, {13 * 60000, 13, 2}, {45 * 60000 + 1, 46, 5}, {180 * 60000, 180, 15}, {UINT32_MAX, 71583, 7680}};
    for (const AxisRow& row : minutes) {
        SCOPED_TRACE(row.value);
        ChartAxis axis = MinuteAxis(row.value);
        EXPECT_EQ(axis.top, row.top);
        EXPECT_EQ(axis.step, row.step);
    }

    // Minutes he was in for less than ten seconds give no point; a partial
    // minute is a rate of its own length.
    struct PointsRow {
        const char* name;
        std::vector<uint32_t> timeline;
        uint32_t endMs;
        std::vector<std::pair<uint32_t, uint32_t>> points;
    };
    // A point stands in the middle of the time it covers. In the second row the last span runs
    // from 60000 to 90000: its 30 actions in half a minute are a rate of 60, placed at 75000.
    // Leaving at 30000 with 20 actions gives 40 at 15000, and the minutes after that give nothing.
    const PointsRow rows[] = {
        {"two whole minutes", {60, 120}, 120000, {{30000, 60}, {90000, 120}}},
        {"a last half minute", {60, 30}, 90000, {{30000, 60}, {75000, 60}}},
        {"a last five seconds", {60, 5}, 65000, {{30000, 60}}},
        {"left in the first minute", {20, 0, 0}, 30000, {{15000, 40}}},
        {"nothing", {}, 60000, {}},
    };
    for (const PointsRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Turned into pairs so that the whole list can be compared at once with the expected one.
        std::vector<std::pair<uint32_t, uint32_t>> seen;
        for (const ApmPoint& point : ApmPoints(row.timeline, row.endMs))
            seen.push_back({point.timeMs, point.apm});
        EXPECT_EQ(seen, row.points);
    }
}

// ---- from the main dialog ----------------------------------------------------------

namespace {

void RunMainDialog(CVesmarkDlg& dlg, const std::function<void(HWND)>& script)
{
    // The dialog stands in as the application's main window for as long as it runs. The pointer is
    // cleared afterwards because the dialog belongs to the calling test and ends with it.
    theApp.m_pMainWnd = &dlg;
    RunWithScript([&] { return dlg.DoModal(); }, [&](HWND dialog) {
        // The script is a function of its own, so a failed ASSERT in it returns to this point, and
        // Escape is still sent to end the modal loop.
        script(dialog);
        PressKey(dialog, VK_ESCAPE); });
    theApp.m_pMainWnd = nullptr;
}

// A whole load through the file dialog, the path typed.
void Load(HWND dialog, const std::string& typed)
{
    // Posted, because the click's handler runs the file dialog: a sent message would return only
    // after that dialog had closed, and no one would be left to fill it in.
    PostMessageW(GetDlgItem(dialog, IDC_LOAD_REPLAY), BM_CLICK, 0, 0);
    HWND fileDialog = WaitForDialog(GetWindowThreadProcessId(dialog, nullptr), dialog);
    // A failure here leaves only this function; the calling script goes on.
    ASSERT_NE(fileDialog, nullptr);
    SetDlgItemTextA(fileDialog, windriver::kFileNameBox, typed.c_str());
    PostMessageW(fileDialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntilGone(fileDialog));
    // The load can go on in the click's handler after the file dialog has gone. This waits until
    // that handler is done.
    Settle(dialog);
}

// The details window that a message posted to the main dialog opens.
HWND DetailsAfter(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, HWND target = nullptr)
{
    // Posted, because a modal window would hold a sent message until it closes. The result is null
    // if no window has come up when the wait runs out, so a check that nothing opens takes the
    // full wait.
    PostMessageW(target != nullptr ? target : dialog, message, wParam, lParam);
    return WaitForDialog(GetWindowThreadProcessId(dialog, nullptr), dialog, 3000);
}

void DoubleClickRow(HWND list, int row, HWND dialog, HWND* opened)
{
    // As in DoubleClickListRow, rect.left first names the part wanted and then holds the answer.
    RECT rect = {};
    rect.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
    *opened = DetailsAfter(dialog, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(rect.left + 5, (rect.top + rect.bottom) / 2),
                           list);
}

}  // namespace

TEST_F(DetailsWindow, OpensFromTheSystemMenuAndADoubleClickOnAPlayer)
{
    CVesmarkDlg dlg;
    RunMainDialog(dlg, [&](HWND dialog) {
        std::vector<MenuItemSeen> items = MenuItems(GetSystemMenu(dialog, FALSE));
        ASSERT_GE(items.size(), 4u);
        // Kept for the later readings of the menu as well: the items are found by counting from
        // the end, so the menu must not grow or shrink when a replay is loaded.
        size_t n = items.size();
        EXPECT_NE(items[n - 4].type & MFT_SEPARATOR, 0u) << "apart from the system's items";
        EXPECT_EQ(items[n - 3].text, L"&Game details\u2026\tCtrl+D");
        EXPECT_EQ(items[n - 3].id, static_cast<UINT>(IDM_DETAILS));
        EXPECT_NE(items[n - 3].state & MFS_GRAYED, 0u) << "no replay yet";
        EXPECT_NE(items[n - 2].type & MFT_SEPARATOR, 0u);
        EXPECT_EQ(items[n - 1].text, L"&About vesmark...") << "About stays last";
        EXPECT_EQ(items[n - 1].id, static_cast<UINT>(IDM_ABOUT));
        // A posted command does not pass through the menu, so the greyed item cannot stop it. The
        // handler itself has to refuse while there is no replay.
        EXPECT_EQ(DetailsAfter(dialog, WM_SYSCOMMAND, IDM_DETAILS, 0), nullptr) << "nothing to show";

        Load(dialog, path);
        items = MenuItems(GetSystemMenu(dialog, FALSE));
        EXPECT_EQ(items[n - 3].state & MFS_GRAYED, 0u) << "a replay is loaded";

        HWND details = DetailsAfter(dialog, WM_SYSCOMMAND, IDM_DETAILS, 0);
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(TextOf(details), L"Game details - (4)TwistedMeadows");
        EXPECT_FALSE(IsWindowEnabled(dialog)) << "modal over the main dialog";
        EXPECT_EQ(SendMessageW(GetDlgItem(details, IDC_DETAILS_TABS), TCM_GETCURSEL, 0, 0), CDetailsDlg::kResultsPage);
        Rows results = RowsOf(GetDlgItem(details, IDC_DETAILS_RESULTS));
        ASSERT_EQ(results.size(), 3u);
        EXPECT_EQ(results[0][0], L"Grubby");
        EXPECT_EQ(results[1][0], L"\u041c\u0443\u043d");
        EXPECT_EQ(results[2][2], L"3") << "his start spot";
        EXPECT_EQ(results[2][3], L"Observer");
        PressKey(details, VK_ESCAPE);
        // The window must be gone before the next check, since the main dialog is enabled again
        // only when the modal window ends.
        ASSERT_TRUE(WaitUntilGone(details));
        EXPECT_TRUE(IsWindowEnabled(dialog));

        // Moon's row: his build order.
        HWND players = GetDlgItem(dialog, IDC_PLAYERS);
        DoubleClickRow(players, 1, dialog, &details);
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(SendMessageW(GetDlgItem(details, IDC_DETAILS_TABS), TCM_GETCURSEL, 0, 0),
                  CDetailsDlg::kBuildOrderPage);
        EXPECT_EQ(TextOf(GetDlgItem(details, IDC_DETAILS_PLAYER)), L"\u041c\u0443\u043d");
        PressKey(details, VK_ESCAPE);
        ASSERT_TRUE(WaitUntilGone(details));

        // A double-click below the rows opens nothing.
        EXPECT_EQ(DetailsAfter(dialog, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 150), players), nullptr);

        // A failed load leaves the players list as it was, but no replay behind it.
        PostMessageW(GetDlgItem(dialog, IDC_LOAD_REPLAY), BM_CLICK, 0, 0);
        // Load is not used here, because a message box follows the file dialog and has to be
        // answered before the main dialog is free again.
        HWND fileDialog = WaitForDialog(GetWindowThreadProcessId(dialog, nullptr), dialog);
        ASSERT_NE(fileDialog, nullptr);
        SetDlgItemTextA(fileDialog, windriver::kFileNameBox, corrupted.c_str());
        PostMessageW(fileDialog, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntilGone(fileDialog));
        HWND message = WaitForDialog(GetWindowThreadProcessId(dialog, nullptr), dialog);
        ASSERT_NE(message, nullptr);
        PressKey(message, VK_RETURN);
        ASSERT_TRUE(WaitUntilGone(message));
        Settle(dialog);
        items = MenuItems(GetSystemMenu(dialog, FALSE));
        EXPECT_NE(items[n - 3].state & MFS_GRAYED, 0u) << "after a failed load";
        EXPECT_EQ(DetailsAfter(dialog, WM_SYSCOMMAND, IDM_DETAILS, 0), nullptr);
        // The three rows are still there, so the double-click below hits a real row. That nothing
        // opens is due to the missing replay, not to a missed click.
        ASSERT_EQ(SendMessageW(players, LVM_GETITEMCOUNT, 0, 0), 3);
        DoubleClickRow(players, 1, dialog, &details);
        EXPECT_EQ(details, nullptr);
    });
}

namespace {
// The details window that Ctrl+D opens with the focus on `control`.
HWND DetailsAfterCtrlD(HWND dialog, HWND control)
{
    // The focus is set first, so the key starts from the control under test, as it would for a
    // user.
    windriver::Focus(dialog, control);
    EXPECT_TRUE(windriver::PressCtrlKey(control, 'D'));
    return WaitForDialog(GetWindowThreadProcessId(dialog, nullptr), dialog, 3000);
}
}  // namespace

// The system menu's key, wherever the focus is in the main dialog.
TEST_F(DetailsWindow, CtrlDOpensTheDetailsOnceAReplayIsLoaded)
{
    const int controls[] = {IDC_LOAD_REPLAY, IDC_PLAYERS, IDC_ACTIONS, IDC_MAP_NAME};
    CVesmarkDlg dlg;
    RunMainDialog(dlg, [&](HWND dialog) {
        // Tried before the load, to show that the key is refused without a replay just as the menu
        // command is.
        EXPECT_EQ(DetailsAfterCtrlD(dialog, GetDlgItem(dialog, IDC_ACTIONS)), nullptr) << "no replay yet";
        Load(dialog, path);
        for (int id : controls) {
            SCOPED_TRACE(id);
            HWND details = DetailsAfterCtrlD(dialog, GetDlgItem(dialog, id));
            ASSERT_NE(details, nullptr);
            EXPECT_EQ(TextOf(details), L"Game details - (4)TwistedMeadows");
            EXPECT_EQ(SendMessageW(GetDlgItem(details, IDC_DETAILS_TABS), TCM_GETCURSEL, 0, 0),
                      CDetailsDlg::kResultsPage);
            // Over the details window the key is not the main dialog's: no second one.
            EXPECT_TRUE(windriver::PressCtrlKey(details, 'D'));
            Settle(details);
            // A short wait is enough here: Settle has already let the window deal with the key,
            // and a second window would come up at once.
            EXPECT_EQ(WaitForDialog(GetWindowThreadProcessId(dialog, nullptr), details, 500), nullptr);
            PressKey(details, VK_ESCAPE);
            ASSERT_TRUE(WaitUntilGone(details));
        }
    });
}

// ---- the story the load tells ------------------------------------------------------

namespace {

// A 1.26 game of Grubby (Orc) and Moon (Night Elf): a train and a build, chat to
// all and to allies, Moon leaves having lost, Grubby wins; 66 s, so his two
// actions are 1 APM.
Bytes StoryReplay()
{
    // The increments add up to the duration: 2000 + 3000 + 60000 + 1000 = 66000. Moon leaves after
    // 65 s and Grubby after 66 s, the times that the results page must show. Two actions in 66 s
    // are 1.8 a minute, shown as 1.
    fixture::VersionedReplayPlan plan = fixture::TwoPlayersPlan('E');
    fixture::VersionedDataWriter data;
    data.StartBlocks()
        .TimeSlot(0x1F, 2000, {CommandBlock(1, fixture::AbilityAction('E', 0x10, 0x40, fixture::OrderCode("opeo")))})
        .Chat(1, 0x20, 0, "gl hf")
        .TimeSlot(0x1F, 3000, {CommandBlock(1, fixture::AbilityAction('E', 0x11, 0x40, fixture::OrderCode("obar")))})
        .Chat(2, 0x20, 1, "he has barracks")
        .TimeSlot(0x1F, 60000, {})
        .LeaveGame(2, 0x01, 0x08)
        .TimeSlot(0x1F, 1000, {})
        .LeaveGame(1, 0x0C, 0x09);
    plan.data = data.Get();
    plan.durationMs = 66000;
    return fixture::VersionedReplayBytes(plan);
}

}  // namespace

TEST_F(DetailsWindow, ShowsTheStoryTheLoadTold)
{
    // A file of its own beside the fixture's, because this story needs recorded orders, chat and
    // leave results instead of ones made by hand.
    std::string storyPath = path + ".story.w3g";
    fixture::WriteFileBytes(storyPath, StoryReplay());
    CVesmarkDlg dlg;
    RunMainDialog(dlg, [&](HWND dialog) {
        Load(dialog, storyPath);
        HWND details = DetailsAfter(dialog, WM_SYSCOMMAND, IDM_DETAILS, 0);
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(TextOf(GetDlgItem(details, IDC_DETAILS_WINNER)),
                  L"Team 1 won (leave results): Grubby (Orc) vs Moon (Night Elf) \u00b7 1:06 \u00b7 (2)EchoIsles");
        EXPECT_EQ(TextOf(GetDlgItem(details, IDC_DETAILS_GAME)), L"1v1, OR v NE on lan or custom; seed 195948557");
        // Null means that the control does not exist at all, which is more than being hidden.
        EXPECT_EQ(GetDlgItem(details, IDC_DETAILS_MAPNOTE), nullptr) << "a melee map's objects are the game's";
        std::wstring ids = TextOf(GetDlgItem(details, IDC_DETAILS_IDS));
        EXPECT_EQ(ids.rfind(L"Game id ", 0), 0u) << ids;
        // "Game id " has 8 characters and the id 32, so the rest begins at 40. A text of 48
        // characters or less is compared whole instead: that fails the check with a readable
        // message where substr could throw.
        EXPECT_EQ(ids.substr(ids.size() > 40 + 8 ? 8 + 32 : 0),
                  L"; map SHA-1 a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3; map checksum 12345678");
        EXPECT_EQ(RowsOf(GetDlgItem(details, IDC_DETAILS_RESULTS)),
                  (Rows{{L"Grubby", L"1", L"1", L"Orc", L"Win", L"00:01:06", L"saver", L"2", L"1"},
                        {L"Moon", L"2", L"2", L"Night Elf", L"Loss", L"00:01:05", L"left", L"0", L"0"}}));
        EXPECT_EQ(RowsOf(GetDlgItem(details, IDC_DETAILS_CHAT)),
                  (Rows{{L"00:00:02", L"Grubby", L"All", L"gl hf"}, {L"00:00:05", L"Moon", L"Allies", L"he has barracks"}}));
        EXPECT_EQ(RowsOf(GetDlgItem(details, IDC_DETAILS_BUILD)),
                  (Rows{{L"00:00:02", L"Train", L"Peon (opeo)"}, {L"00:00:05", L"Build", L"Barracks (obar)"}}));
        PressKey(details, VK_ESCAPE);
        ASSERT_TRUE(WaitUntilGone(details));
    });
    // Stands outside the script, so the file is deleted even when an ASSERT has ended the script
    // early.
    DeleteFileA(storyPath.c_str());
}

namespace {

// Grubby orders the map's own objects (World-Editor ids): a custom map.
Bytes CustomMapReplay()
{
    // The same course of time as in StoryReplay, but the ordered ids belong to the map and have no
    // names to show. They differ in the case of their first letter, which has to survive into the
    // list.
    fixture::VersionedReplayPlan plan = fixture::TwoPlayersPlan('E');
    fixture::VersionedDataWriter data;
    data.StartBlocks()
        .TimeSlot(0x1F, 2000, {CommandBlock(1, fixture::AbilityAction('E', 0x10, 0x40, fixture::OrderCode("h005")))})
        .TimeSlot(0x1F, 3000, {CommandBlock(1, fixture::AbilityAction('E', 0x10, 0x40, fixture::OrderCode("H006")))})
        .TimeSlot(0x1F, 60000, {})
        .LeaveGame(2, 0x01, 0x08)
        .TimeSlot(0x1F, 1000, {})
        .LeaveGame(1, 0x0C, 0x09);
    plan.data = data.Get();
    plan.durationMs = 66000;
    return fixture::VersionedReplayBytes(plan);
}

}  // namespace

TEST_F(DetailsWindow, ACustomMapsObjectsAreListedByIdAndSaidSo)
{
    std::string customPath = path + ".custom.w3g";
    fixture::WriteFileBytes(customPath, CustomMapReplay());
    Replay replay;
    ASSERT_TRUE(LoadReplay(&replay, customPath.c_str()));
    // The player id 1 opens the window on the build order at once, so the note can be checked
    // there without a click. The story is the one the load put into the replay.
    CDetailsDlg dlg(replay, replay.story, 1);
    RunWithScript([&] { return dlg.DoModal(); }, [&](HWND details) {
        HWND note = GetDlgItem(details, IDC_DETAILS_MAPNOTE);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(TextOf(note), L"A custom map: its own units, buildings and heroes, by their ids");
        EXPECT_TRUE(IsWindowVisible(note)) << "on the build order";
        std::vector<std::wstring> objects;
        // The third column holds the object. Only the id is expected in it, with no name and no
        // brackets.
        for (const auto& row : RowsOf(GetDlgItem(details, IDC_DETAILS_BUILD)))
            objects.push_back(row[2]);
        EXPECT_EQ(objects, (std::vector<std::wstring>{L"h005", L"H006"}));
        ClickTab(details, CDetailsDlg::kHeroesPage);
        EXPECT_TRUE(IsWindowVisible(note)) << "on the heroes";
        ClickTab(details, CDetailsDlg::kResultsPage);
        // The note goes with the two pages that list objects, so it must disappear on the results
        // page.
        EXPECT_FALSE(IsWindowVisible(note));
        PressKey(details, VK_ESCAPE); });
    DeleteFileA(customPath.c_str());
}
