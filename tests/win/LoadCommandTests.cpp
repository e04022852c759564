// The Load Replay command and the actions list as a person uses them: the button,
// the real open-file dialog, the message box and both lists, driven from a second
// thread while the test's own thread runs the main dialog's modal loop; and the
// other ways in, the program's first argument and a dropped file. The game's
// registry key is this test's own Wine prefix's; the replays are fixtures in a
// folder of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ReplayWriter.h"
#include "TextRules.h"
#include "base/Unicode.h"
#include "VesmarkApp.h"
#include "VesmarkDlg.h"
#include "WindowDriver.h"

#include <shlobj.h>  // DROPFILES

using fixture::Bytes;
using fixture::ByteWriter;
using fixture::CommandBlock;
using fixture::DataWriter;
using windriver::ItemText;
using windriver::kFileNameBox;
using windriver::PressKey;
using windriver::RunWithScript;
using windriver::Text;
using windriver::WaitForDialog;
using windriver::WaitUntilGone;

namespace {

const char kGameKey[] = "Software\\Blizzard Entertainment\\Warcraft III";
// Controls of the open-file dialog: the file name box, the type list, the
// read-only check box.
const int kFileTypeList = 0x470;  // cmb1
const int kReadOnlyBox = 0x410;   // chx1

using Rows = std::vector<std::vector<std::string>>;

// ---- the replays -------------------------------------------------------------

// Hot key assign of group 0 with 13 objects: "1 ", twelve "(1000000000,1000000000) "
// and "(1,12345) ", 300 characters of Parameters.
Bytes LongHotKeyAssign()
{
    ByteWriter w;
    w.U8(0x17).U8(0).U16(13);
    for (int i = 0; i < 12; ++i)
        w.U32(1000000000).U32(1000000000);
    w.U32(1).U32(12345);
    return w.Get();
}

std::string LongHotKeyAssignText()
{
    std::string text = "1 ";
    for (int i = 0; i < 12; ++i)
        text += "(1000000000,1000000000) ";
    return text + "(1,12345) ";
}

// Four positions, the third one empty; 30 s, so APM is twice the actions.
Bytes ThreePlayerReplay()
{
    fixture::ReplayPlan plan;
    fixture::GameHeaderPlan& header = plan.header;
    header.hostId = 1;
    header.hostName = "Grubby";
    header.playerCount = 4;
    header.gameType = 1;
    header.mapPath = "Maps\\FrozenThrone\\(4)TwistedMeadows.w3x";
    fixture::OtherPlayer moon;
    moon.id = 2;
    moon.name = "Moon";
    fixture::OtherPlayer watcher;
    watcher.id = 4;
    watcher.name = "Watcher";
    header.others = {moon, watcher};
    // id, computer, team, colour, race
    header.slots = {{1, 0, 0, 0, 4}, {2, 0, 1, 1, 0x41}, {4, 0, 12, 12, 1}};
    DataWriter data;
    data.TimeSlot(250, {CommandBlock(1, LongHotKeyAssign())});
    data.TimeSlot(1000, {CommandBlock(2, {0x18, 0x02}), CommandBlock(9, {0x03, 0x02})});
    data.TimeSlot(2000, {CommandBlock(1, {0x01}), CommandBlock(1, {0x18, 0x00})});
    data.LeaveGame(2);
    data.End();
    plan.data = data.Get();
    plan.durationMs = 30000;
    return fixture::ReplayBytes(plan);
}

// The expected display of ThreePlayerReplay, chosen as `fileName`.
const Rows kThreePlayers = {
    {"Grubby", "Night Elf", "3", "6"},
    {"Moon", "Random", "2", "4"},
    {"Watcher", "Observer", "0", "0"},
};
const Rows kThreePlayerActions = {
    {"00:00:00", "Grubby", "HotKey Assign", LongHotKeyAssignText().substr(0, 259)},
    {"00:00:01", "Moon", "HotKey Select", "3 "},
    {"00:00:01", "", "03", "02 "},  // no player has id 9
    {"00:00:03", "Grubby", "01", ""},
    {"00:00:03", "Grubby", "HotKey Select", "1 "},
    {"00:00:03", "Moon", "Leave Game", "000C 02 01 00 00 00 00 00 00 00 "},
};

// One player, a custom game of 01:02:03.999.
Bytes OnePlayerReplay()
{
    fixture::ReplayPlan plan;
    plan.header.hostId = 1;
    plan.header.hostName = "Solo";
    plan.header.playerCount = 1;
    plan.header.gameType = 9;
    plan.header.mapPath = "Maps\\(2)EchoIsles.w3x";
    plan.header.slots = {{1, 0, 0, 0, 8}};
    DataWriter data;
    data.TimeSlot(500, {CommandBlock(1, {0x01})});
    data.End();
    plan.data = data.Get();
    plan.durationMs = 3723999;
    return fixture::ReplayBytes(plan);
}

// A replay whose scan stops at a block type it cannot walk, after two entries: the
// load fails with entries of its own in the list.
Bytes ScanFailsReplay()
{
    fixture::ReplayPlan plan;
    plan.header.hostName = "Stopper";
    plan.header.playerCount = 1;
    plan.header.slots = {{1, 0, 0, 0, 2}};
    DataWriter data;
    data.TimeSlot(100, {CommandBlock(1, {0x18, 0x01}), CommandBlock(1, {0x01})});
    data.Block(0x99, Bytes(8, 0));
    plan.data = data.Get();
    return fixture::ReplayBytes(plan);
}

// A replay whose game header runs past the end of its data.
Bytes HeaderCutReplay()
{
    fixture::GameHeaderPlan header;
    Bytes data = fixture::GameHeaderBytes(header);
    data.resize(data.size() / 2);
    return fixture::ReplayFileWriter().Version(4).AddData(data).Build();
}

// ---- the folders and the registry ----------------------------------------------

std::string FullPath(const std::string& path)
{
    char full[MAX_PATH] = "";
    GetFullPathNameA(path.c_str(), sizeof(full), full, nullptr);
    std::string text(full);
    while (!text.empty() && text.back() == '\\')
        text.pop_back();
    return text;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return text;
}

void DeleteGameKey()
{
    RegDeleteKeyA(HKEY_CURRENT_USER, kGameKey);
}

bool GameKeyExists()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kGameKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The key with "Program" of this type and these bytes.
void SetProgram(DWORD type, const std::string& bytes)
{
    DeleteGameKey();
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kGameKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Program", 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// A REG_SZ with its terminator, as the game's installer writes it.
void SetProgram(const std::string& text)
{
    SetProgram(REG_SZ, std::string(text.c_str(), text.size() + 1));
}

// ---- reading the display -----------------------------------------------------

// A cell as the list view gives it to whoever asks (for the actions list through
// LVN_GETDISPINFO), in a buffer of `capacity` characters.
std::string CellText(HWND list, int row, int column, int capacity = 260)
{
    std::vector<char> buffer(static_cast<size_t>(capacity) + 16, 'X');
    buffer[0] = '\0';
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = capacity;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return std::string(item.pszText);
}

int RowCount(HWND list)
{
    return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

Rows RowsOf(HWND list)
{
    Rows rows;
    for (int row = 0; row < RowCount(list); ++row) {
        rows.emplace_back();
        for (int column = 0; column < 4; ++column)
            rows.back().push_back(CellText(list, row, column));
    }
    return rows;
}

struct Display {
    std::string title, map, duration;
    Rows players, actions;

    bool operator==(const Display& other) const
    {
        return title == other.title && map == other.map && duration == other.duration &&
               players == other.players && actions == other.actions;
    }
};

void PrintTo(const Display& display, std::ostream* out)
{
    *out << "title \"" << display.title << "\", map \"" << display.map << "\", duration \""
         << display.duration << "\", players " << testing::PrintToString(display.players) << ", actions "
         << testing::PrintToString(display.actions);
}

Display DisplayOf(HWND dialog)
{
    return {ItemText(dialog, IDC_TITLE), ItemText(dialog, IDC_MAP_NAME), ItemText(dialog, IDC_DURATION),
            RowsOf(GetDlgItem(dialog, IDC_PLAYERS)), RowsOf(GetDlgItem(dialog, IDC_ACTIONS))};
}

// ---- using the command ---------------------------------------------------------

// Presses the button and returns the open-file dialog that it shows.
HWND OpenFileDialog(HWND dialog)
{
    PostMessageA(GetDlgItem(dialog, IDC_LOAD_REPLAY), BM_CLICK, 0, 0);
    return WaitForDialog(GetWindowThreadProcessId(dialog, nullptr), dialog);
}

// Wine's file dialog answers in its own character set, whatever the message's: a
// dialog run by GetOpenFileNameW fills the buffer with UTF-16.
std::string FolderOf(HWND fileDialog)
{
    wchar_t wide[MAX_PATH] = L"";
    SendMessageW(fileDialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(wide));
    char folder[3 * MAX_PATH] = "";
    WideCharToMultiByte(CP_ACP, 0, wide, -1, folder, sizeof(folder), nullptr, nullptr);
    return FullPath(folder);
}

// Types the name and presses Open; returns once the file dialog has gone.
void TypeAndOpen(HWND fileDialog, const std::string& typed)
{
    SetDlgItemTextA(fileDialog, kFileNameBox, typed.c_str());
    PostMessageA(fileDialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntilGone(fileDialog));
}

// Returns once the dialog's thread is back in a message loop: the command has
// then updated the display, or shows its message box.
void Settle(HWND dialog)
{
    SendMessageA(dialog, WM_NULL, 0, 0);
}

// A whole load through the file dialog; false when the dialog did not show.
bool Load(HWND dialog, const std::string& typed)
{
    HWND fileDialog = OpenFileDialog(dialog);
    if (fileDialog == nullptr)
        return false;
    TypeAndOpen(fileDialog, typed);
    Settle(dialog);
    return true;
}

struct ButtonSeen {
    int id;
    std::string text;
};

BOOL CALLBACK CollectVisibleButton(HWND window, LPARAM lParam)
{
    char className[16] = "";
    GetClassNameA(window, className, sizeof(className));
    if (_stricmp(className, "Button") == 0 && IsWindowVisible(window))
        reinterpret_cast<std::vector<ButtonSeen>*>(lParam)->push_back({GetDlgCtrlID(window), Text(window)});
    return TRUE;
}

std::vector<ButtonSeen> VisibleButtons(HWND box)
{
    std::vector<ButtonSeen> buttons;
    EnumChildWindows(box, CollectVisibleButton, reinterpret_cast<LPARAM>(&buttons));
    return buttons;
}

BOOL CALLBACK FindText(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<std::pair<std::string, bool>*>(lParam);
    if (Text(window) == search->first)
        search->second = true;
    return TRUE;
}

bool ShowsText(HWND window, const std::string& text)
{
    std::pair<std::string, bool> search(text, false);
    EnumChildWindows(window, FindText, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

// A control's text in another process: asked of the control itself (the window
// text that Windows keeps is not an edit box's).
std::string SentText(HWND window)
{
    char text[256] = "";
    SendMessageA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
    return text;
}

// The main dialog run on its own, as InitInstance runs it.
void RunMainDialog(CVesmarkDlg& dlg, const std::function<void(HWND)>& script)
{
    theApp.m_pMainWnd = &dlg;
    RunWithScript([&] { return dlg.DoModal(); }, [&](HWND dialog) {
        script(dialog);
        PressKey(dialog, VK_ESCAPE); });
    theApp.m_pMainWnd = nullptr;
}

void ExpectThreePlayerReplay(HWND dialog, const char* title)
{
    EXPECT_EQ(ItemText(dialog, IDC_TITLE), title);
    EXPECT_EQ(ItemText(dialog, IDC_MAP_NAME), "(4)TwistedMeadows");
    EXPECT_EQ(ItemText(dialog, IDC_DURATION), "00:00:30");
    EXPECT_EQ(RowsOf(GetDlgItem(dialog, IDC_PLAYERS)), kThreePlayers);
    EXPECT_EQ(RowsOf(GetDlgItem(dialog, IDC_ACTIONS)), kThreePlayerActions);
}

// A folder of the test's own, `<temp>\vesmark-load-<pid>`, the current folder
// while the tests run, with the replays in its "replay" folder and a second game
// folder "Game\replay" for the registry to name. Each test starts with "Program"
// naming `<base>\Warcraft III.exe`.
class LoadCommand : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char temp[MAX_PATH] = "";
        GetTempPathA(sizeof(temp), temp);
        base = FullPath(std::string(temp) + "vesmark-load-" + std::to_string(GetCurrentProcessId()));
        replays = base + "\\replay";
        for (const std::string& folder : {base, replays, base + "\\Game", base + "\\Game\\replay"})
            CreateDirectoryA(folder.c_str(), nullptr);
        fixture::WriteFileBytes(replays + "\\three.w3g", ThreePlayerReplay());
        fixture::WriteFileBytes(replays + "\\solo.w3g", OnePlayerReplay());
        fixture::WriteFileBytes(replays + "\\corrupted.w3g", Bytes(100, 0x5A));
        fixture::WriteFileBytes(replays + "\\scanfails.w3g", ScanFailsReplay());
        fixture::WriteFileBytes(replays + "\\headercut.w3g", HeaderCutReplay());
        GetCurrentDirectoryA(sizeof(previousFolder), previousFolder);
        SetCurrentDirectoryA(base.c_str());
    }

    static void TearDownTestSuite()
    {
        SetCurrentDirectoryA(previousFolder);
        for (const char* name : {"three.w3g", "solo.w3g", "corrupted.w3g", "scanfails.w3g", "headercut.w3g"})
            DeleteFileA((replays + "\\" + name).c_str());
        for (const std::string& folder : {base + "\\Game\\replay", base + "\\Game", replays, base})
            RemoveDirectoryA(folder.c_str());
        DeleteGameKey();
    }

    // The file dialog moves the current folder to the one it was in; the relative
    // "replay" is found from where the previous dialog left it.
    void SetUp() override
    {
        SetCurrentDirectoryA(base.c_str());
        SetProgram(base + "\\Warcraft III.exe");
    }

    static std::string base;
    static std::string replays;
    static char previousFolder[MAX_PATH];
};

std::string LoadCommand::base;
std::string LoadCommand::replays;
char LoadCommand::previousFolder[MAX_PATH];

// GetGameFolder on its own: what the registry value gives.
struct FolderProbe : CVesmarkDlg {
    using CVesmarkDlg::GetGameFolder;
};

}  // namespace

TEST_F(LoadCommand, GameFolderIsTheProgramsPathUpToItsLastBackslash)
{
    struct Row {
        const char* name;
        bool keyExists;
        bool valueExists;
        DWORD type;
        std::string bytes;
        std::string folder;  // "kept": the string is left as it was
    };
    const std::string path254 = "C:\\" + std::string(242, 'g') + "\\war3.exe";
    const std::string path255 = path254 + "x";
    const Row rows[] = {
        {"a program path", true, true, REG_SZ, std::string("D:\\Games\\Strategy\\Launcher.exe", 31), "D:\\Games\\Strategy\\"},
        {"a folder", true, true, REG_SZ, std::string("D:\\Games\\", 10), "D:\\Games\\"},
        {"no backslash: whole", true, true, REG_SZ, std::string("Launcher.exe", 13), "Launcher.exe"},
        {"empty", true, true, REG_SZ, std::string("", 1), ""},
        {"254 characters and the terminator fit", true, true, REG_SZ, std::string(path254.c_str(), 255),
         path254.substr(0, path254.size() - 8)},
        {"255 characters and the terminator do not", true, true, REG_SZ, std::string(path255.c_str(), 256), "kept"},
        {"the type is not looked at", true, true, REG_BINARY, "D:\\War3\\war3.exe", "D:\\War3\\"},
        {"the text ends at the first zero", true, true, REG_BINARY, std::string("D:\\A\\\0B\\c.exe", 12), "D:\\A\\"},
        {"255 bytes without a terminator", true, true, REG_BINARY, path255.substr(0, 255),
         path255.substr(0, path255.size() - 9)},
        {"no value", true, false, REG_SZ, "", "kept"},
        {"no key", false, false, REG_SZ, "", "kept"},
    };
    ASSERT_EQ(path254.size(), 254u);
    FolderProbe probe;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeleteGameKey();
        if (row.valueExists) {
            SetProgram(row.type, row.bytes);
        } else if (row.keyExists) {
            HKEY key;
            ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kGameKey, &key), ERROR_SUCCESS);
            RegCloseKey(key);
        }
        CString folder("kept");
        probe.GetGameFolder(folder);
        EXPECT_EQ(std::string(folder), row.folder);
        EXPECT_TRUE(GameKeyExists()) << "the key is created when it is missing";
    }
}

TEST_F(LoadCommand, OpenFileDialogStartsInTheGamesReplayFolder)
{
    struct Row {
        const char* name;
        const char* program;  // null: no key at all
        std::string folder;
    };
    const Row rows[] = {
        {"the folder the registry names", "Game\\war3.exe", base + "\\Game\\replay"},
        {"a value longer than 255 bytes: the relative folder", "Game\\long", replays},
        {"no key: the relative folder", nullptr, replays},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetCurrentDirectoryA(base.c_str());
        if (row.program == nullptr) {
            DeleteGameKey();
        } else {
            std::string program = base + "\\" + row.program;
            if (strcmp(row.program, "Game\\long") == 0)
                program += "\\" + std::string(300 - program.size(), 'x');
            SetProgram(program);
        }
        CVesmarkDlg dlg;
        RunMainDialog(dlg, [&](HWND dialog) {
            HWND fileDialog = OpenFileDialog(dialog);
            ASSERT_NE(fileDialog, nullptr) << "the main dialog owns the file dialog";
            EXPECT_EQ(Lower(FolderOf(fileDialog)), Lower(row.folder));
            EXPECT_TRUE(GameKeyExists());
            EXPECT_FALSE(IsWindowEnabled(dialog)) << "modal over the main dialog";

            EXPECT_EQ(ItemText(fileDialog, kFileNameBox), "");
            HWND types = GetDlgItem(fileDialog, kFileTypeList);
            ASSERT_EQ(SendMessageA(types, CB_GETCOUNT, 0, 0), 2);
            char type[64] = "";
            SendMessageA(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(type));
            EXPECT_STREQ(type, "Replay (*.w3g)");
            SendMessageA(types, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(type));
            EXPECT_STREQ(type, "All Files (*.*)");
            EXPECT_EQ(SendMessageA(types, CB_GETCURSEL, 0, 0), 0);
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(fileDialog, kReadOnlyBox))) << "no flags of our own";

            PressKey(fileDialog, VK_ESCAPE);
            EXPECT_TRUE(WaitUntilGone(fileDialog));
        });
    }
}

TEST_F(LoadCommand, ShowsThePlayersTheTextsAndEveryEntry)
{
    CVesmarkDlg dlg;
    RunMainDialog(dlg, [&](HWND dialog) {
        ASSERT_TRUE(Load(dialog, replays + "\\three.w3g"));
        ExpectThreePlayerReplay(dialog, "three.w3g (1v1 or FFA)");
        EXPECT_EQ(theApp.GetWaitCursorCount(), 0) << "the wait cursor ended with the display";

        HWND actions = GetDlgItem(dialog, IDC_ACTIONS);
        ASSERT_EQ(RowCount(actions), 6);
        // The whole text, and the cut to a smaller buffer.
        EXPECT_EQ(CellText(actions, 0, 3, 400), LongHotKeyAssignText());
        EXPECT_EQ(LongHotKeyAssignText().size(), 300u);
        EXPECT_EQ(CellText(actions, 0, 3, 260).size(), 259u);
        EXPECT_EQ(CellText(actions, 0, 2, 5), "HotK");

        // Requests as the list sends them: only what the mask asks for is answered.
        struct Request {
            UINT mask;
            const char* text;
            int image;
        };
        const Request requests[] = {
            {LVIF_IMAGE, "untouched", 0},
            {LVIF_TEXT, "HotKey Select", 7},
            {LVIF_TEXT | LVIF_IMAGE, "HotKey Select", 0},
        };
        for (const Request& request : requests) {
            SCOPED_TRACE(request.mask);
            char text[32] = "untouched";
            NMLVDISPINFOA info = {};
            info.hdr.hwndFrom = actions;
            info.hdr.idFrom = IDC_ACTIONS;
            info.hdr.code = LVN_GETDISPINFOA;
            info.item.mask = request.mask;
            info.item.iItem = 1;
            info.item.iSubItem = 2;
            info.item.iImage = 7;
            info.item.pszText = text;
            info.item.cchTextMax = sizeof(text);
            EXPECT_EQ(SendMessageA(dialog, WM_NOTIFY, IDC_ACTIONS, reinterpret_cast<LPARAM>(&info)), 0);
            EXPECT_STREQ(text, request.text);
            EXPECT_EQ(info.item.iImage, request.image);
        }
    });
}

TEST_F(LoadCommand, CancelLeavesEverythingAsItWas)
{
    CVesmarkDlg dlg;
    RunMainDialog(dlg, [&](HWND dialog) {
        HWND fileDialog = OpenFileDialog(dialog);
        ASSERT_NE(fileDialog, nullptr);
        PressKey(fileDialog, VK_ESCAPE);
        ASSERT_TRUE(WaitUntilGone(fileDialog));
        Settle(dialog);
        EXPECT_EQ(DisplayOf(dialog), Display()) << "nothing to show before the first load";

        ASSERT_TRUE(Load(dialog, replays + "\\three.w3g"));
        Display loaded = DisplayOf(dialog);
        fileDialog = OpenFileDialog(dialog);
        ASSERT_NE(fileDialog, nullptr);
        // Even a typed name is dropped by Cancel.
        SetDlgItemTextA(fileDialog, kFileNameBox, "solo.w3g");
        PostMessageA(fileDialog, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(WaitUntilGone(fileDialog));
        Settle(dialog);
        EXPECT_EQ(DisplayOf(dialog), loaded) << "the replay itself stayed: its rows still answer";
        EXPECT_EQ(windriver::FindDialog(GetWindowThreadProcessId(dialog, nullptr), dialog), nullptr)
            << "no message box";
    });
}

TEST_F(LoadCommand, AFailedLoadShowsTheMessageEmptiesTheActionsAndKeepsTheRest)
{
    struct Row {
        const char* name;
        std::string typed;
    };
    const Row rows[] = {
        {"a corrupted file", replays + "\\corrupted.w3g"},
        {"a typed name of no file", replays + "\\missing.w3g"},
        {"a typed name without extension of no file", replays + "\\nosuch"},
        {"a replay whose scan fails after listing entries", replays + "\\scanfails.w3g"},
        {"a replay whose game header runs past its data", replays + "\\headercut.w3g"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CVesmarkDlg dlg;
        RunMainDialog(dlg, [&](HWND dialog) {
            ASSERT_TRUE(Load(dialog, replays + "\\three.w3g"));
            Display before = DisplayOf(dialog);
            ASSERT_EQ(before.actions.size(), 6u);

            HWND fileDialog = OpenFileDialog(dialog);
            ASSERT_NE(fileDialog, nullptr);
            TypeAndOpen(fileDialog, row.typed);
            HWND box = WaitForDialog(GetWindowThreadProcessId(dialog, nullptr), dialog);
            ASSERT_NE(box, nullptr) << "the message box, owned by the main dialog";
            EXPECT_EQ(Text(box), theApp.m_pszAppName) << "no caption of its own";
            EXPECT_TRUE(ShowsText(box, "This replay is corrupted"));
            std::vector<ButtonSeen> buttons = VisibleButtons(box);
            ASSERT_EQ(buttons.size(), 1u);
            EXPECT_EQ(buttons[0].id, IDOK);
            EXPECT_EQ(buttons[0].text, "OK");
            EXPECT_EQ(theApp.GetWaitCursorCount(), 1) << "the wait cursor lasts until the box is closed";
            EXPECT_EQ(RowCount(GetDlgItem(dialog, IDC_ACTIONS)), 0) << "no row stands for a released entry";

            PressKey(box, VK_RETURN);
            ASSERT_TRUE(WaitUntilGone(box));
            Settle(dialog);
            EXPECT_EQ(theApp.GetWaitCursorCount(), 0);
            Display after = DisplayOf(dialog);
            Display expected = before;
            expected.actions.clear();
            EXPECT_EQ(after, expected) << "the players and the three texts stay";

            // The next load shows the new replay in full.
            ASSERT_TRUE(Load(dialog, replays + "\\three.w3g"));
            EXPECT_EQ(DisplayOf(dialog), before);
        });
    }
}

TEST_F(LoadCommand, ASecondLoadWithFewerPlayersShowsOnlyTheNewReplay)
{
    CVesmarkDlg dlg;
    RunMainDialog(dlg, [&](HWND dialog) {
        ASSERT_TRUE(Load(dialog, replays + "\\three.w3g"));
        ASSERT_EQ(RowCount(GetDlgItem(dialog, IDC_PLAYERS)), 3);
        // Typed without its extension, in the folder the dialog opened in.
        ASSERT_TRUE(Load(dialog, "solo"));
        Display expected;
        expected.title = "solo.w3g (custom)";
        expected.map = "(2)EchoIsles";
        expected.duration = "01:02:03";
        expected.players = {{"Solo", "Undead", "1", "0"}};
        expected.actions = {{"00:00:00", "Solo", "01", ""}};
        EXPECT_EQ(DisplayOf(dialog), expected);

        ASSERT_TRUE(Load(dialog, "three"));
        ExpectThreePlayerReplay(dialog, "three.w3g (1v1 or FFA)");
    });
}

namespace {

// The built program, started as a user starts it, with `arguments` behind its
// quoted path; its main dialog, or null when none showed.
HWND StartProgram(const std::wstring& arguments, PROCESS_INFORMATION* process)
{
    std::string exe = VESMARK_EXE;
    std::wstring commandLine = L"\"" + std::wstring(exe.begin(), exe.end()) + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    *process = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, process)) {
        ADD_FAILURE() << "the program did not start";
        return nullptr;
    }
    return WaitForDialog(process->dwThreadId, nullptr, 20000);
}

// Escape, and the program ends (or is ended, failing the test).
void EndProgram(PROCESS_INFORMATION& process, HWND dialog)
{
    if (dialog != nullptr)
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    bool ended = WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended);
    if (!ended)
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace

// The built program, started as a user starts it: its message box bears its name.
TEST_F(LoadCommand, TheProgramLoadsAReplayAndNamesItselfInTheMessageBox)
{
    PROCESS_INFORMATION process;
    HWND dialog = StartProgram(L"", &process);
    EXPECT_NE(dialog, nullptr);
    if (dialog != nullptr) {
        HWND fileDialog = OpenFileDialog(dialog);
        EXPECT_NE(fileDialog, nullptr);
        if (fileDialog != nullptr) {
            TypeAndOpen(fileDialog, replays + "\\three.w3g");
            Settle(dialog);
            EXPECT_EQ(SentText(GetDlgItem(dialog, IDC_TITLE)), "three.w3g (1v1 or FFA)");
            EXPECT_EQ(SentText(GetDlgItem(dialog, IDC_DURATION)), "00:00:30");
            EXPECT_EQ(RowCount(GetDlgItem(dialog, IDC_PLAYERS)), 3);
            EXPECT_EQ(RowCount(GetDlgItem(dialog, IDC_ACTIONS)), 6);
        }
        fileDialog = OpenFileDialog(dialog);
        EXPECT_NE(fileDialog, nullptr);
        if (fileDialog != nullptr) {
            TypeAndOpen(fileDialog, replays + "\\corrupted.w3g");
            HWND box = WaitForDialog(process.dwThreadId, dialog);
            EXPECT_NE(box, nullptr);
            if (box != nullptr) {
                EXPECT_EQ(Text(box), "vesmark");
                EXPECT_TRUE(ShowsText(box, "This replay is corrupted"));
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                EXPECT_TRUE(WaitUntilGone(box));
            }
            Settle(dialog);
            EXPECT_EQ(RowCount(GetDlgItem(dialog, IDC_ACTIONS)), 0);
            EXPECT_EQ(RowCount(GetDlgItem(dialog, IDC_PLAYERS)), 3);
        }
    }
    EndProgram(process, dialog);
}

// ---- names in any script ---------------------------------------------------------

namespace {

using WideRows = std::vector<std::vector<std::wstring>>;

// The game writes names and the map path as UTF-8; older files hold code-page
// bytes, and Reforged cuts names inside a character.
struct NamedPlayer {
    std::string bytes;
    std::wstring shown;
};

// One player a position (race Orc), each with one entry, on the map `mapPath`.
Bytes NamedReplay(const std::vector<NamedPlayer>& players, const std::string& mapPath)
{
    fixture::ReplayPlan plan;
    plan.header.hostName = players[0].bytes;
    plan.header.playerCount = static_cast<int32_t>(players.size());
    plan.header.mapPath = mapPath;
    std::vector<Bytes> blocks;
    for (size_t i = 0; i < players.size(); ++i) {
        uint8_t id = static_cast<uint8_t>(i + 1);
        if (i > 0) {
            fixture::OtherPlayer other;
            other.id = id;
            other.name = players[i].bytes;
            plan.header.others.push_back(other);
        }
        plan.header.slots.push_back({id, 0, id, id, 2});
        blocks.push_back(CommandBlock(id, {0x18, 0x02}));
    }
    DataWriter data;
    data.TimeSlot(1000, blocks);
    data.End();
    plan.data = data.Get();
    plan.durationMs = 60000;
    return fixture::ReplayBytes(plan);
}

const std::vector<NamedPlayer> kUtf8Players = {
    {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", L"\u0418\u0432\u0430\u043D"},  // Иван
    {"\xE5\xB0\x8F\xE7\x8C\xAB\xE7\x88\xB1\xE5\xB9\xB2\xE5\x87\x80#3102",
     L"\u5C0F\u732B\u7231\u5E72\u51C0#3102"},     // 小猫爱干净#3102
    {"\xF0\x9F\x98\x80Grin", L"\U0001F600Grin"},  // beyond the BMP: a pair
};
// Bytes that are not UTF-8 are read as Windows-1252, one character a byte.
const std::vector<NamedPlayer> kFallbackPlayers = {
    {"M\xFCller", L"M\u00FCller"},                                // Windows-1252 ü
    {"\x80\x81\x8D\x9D\x9F", L"\u20AC\u0081\u008D\u009D\u0178"},  // undefined bytes stay C1
    {"\xE5\xB0\x8F\xE7\x8C", L"\u5C0F\u00E7\u0152"},              // 小 and a cut character
    {"\xC0\xAF\xED\xA0\x80", L"\u00C0\u00AF\u00ED\u00A0\u20AC"},  // overlong, surrogate
};

void WriteWideFile(const std::wstring& path, const Bytes& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
}

std::wstring WideText(HWND window)
{
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return text;
}

// A cell as UTF-16, asked with LVM_GETITEMTEXTW.
std::wstring WideCell(HWND list, int row, int column)
{
    wchar_t buffer[260] = L"";
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 260;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return item.pszText;
}

WideRows WideRowsOf(HWND list, int columns)
{
    WideRows rows;
    for (int row = 0; row < RowCount(list); ++row) {
        rows.emplace_back();
        for (int column = 0; column < columns; ++column)
            rows.back().push_back(WideCell(list, row, column));
    }
    return rows;
}

// Types a UTF-16 path (any script) and presses Open, as a person would.
bool LoadWide(HWND dialog, const std::wstring& typed)
{
    HWND fileDialog = OpenFileDialog(dialog);
    if (fileDialog == nullptr)
        return false;
    SetDlgItemTextW(fileDialog, kFileNameBox, typed.c_str());
    PostMessageW(fileDialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntilGone(fileDialog));
    Settle(dialog);
    return true;
}

std::wstring Widened(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

TEST_F(LoadCommand, NamesAndTheMapShowAsTheirCharactersInBothLists)
{
    struct Row {
        const char* name;
        std::vector<NamedPlayer> players;
        std::string mapPath;
        std::wstring map;
    };
    const Row rows[] = {
        {"UTF-8: Cyrillic, Chinese, a pair", kUtf8Players,
         "Maps\\\xD0\x9B\xD0\xB5\xD1\x81.w3x", L"\u041B\u0435\u0441"},  // Лес
        {"not UTF-8: the Windows-1252 reading", kFallbackPlayers, "Maps\\K\xF6ln.w3x", L"K\u00F6ln"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::wstring path = Widened(replays) + L"\\named.w3g";
        WriteWideFile(path, NamedReplay(row.players, row.mapPath));
        WideRows players, actions;
        for (const NamedPlayer& player : row.players) {
            players.push_back({player.shown, L"Orc", L"1", L"1"});
            actions.push_back({L"00:00:01", player.shown, L"HotKey Select", L"3 "});
        }
        CVesmarkDlg dlg;
        RunMainDialog(dlg, [&](HWND dialog) {
            ASSERT_TRUE(LoadWide(dialog, path));
            EXPECT_EQ(WideRowsOf(GetDlgItem(dialog, IDC_PLAYERS), 4), players);
            EXPECT_EQ(WideRowsOf(GetDlgItem(dialog, IDC_ACTIONS), 4), actions);
            EXPECT_EQ(WideText(GetDlgItem(dialog, IDC_MAP_NAME)), row.map);
            EXPECT_EQ(WideText(GetDlgItem(dialog, IDC_TITLE)), L"named.w3g (1v1 or FFA)");
        });
        EXPECT_EQ(std::string(dlg.m_mapName), std::string(CString::FromWide(row.map.c_str())))
            << "the members hold UTF-8";
        DeleteFileW(path.c_str());
    }
}

// Whoever still asks the actions list's owner in ANSI gets the code page's
// reading of the same text (this prefix runs code page 1252).
TEST_F(LoadCommand, AnAnsiRequestGetsTheCodePagesCharacters)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "written for code page 1252, this prefix has " << GetACP();
    std::wstring path = Widened(replays) + L"\\ansi.w3g";
    WriteWideFile(path, NamedReplay({{"M\xC3\xBCller", L""}, {"\xD0\x98\xD0\xB2", L""}}, "Maps\\A.w3x"));
    CVesmarkDlg dlg;
    RunMainDialog(dlg, [&](HWND dialog) {
        ASSERT_TRUE(LoadWide(dialog, path));
        struct Request {
            int row;
            int capacity;
            const char* text;
        };
        const Request requests[] = {
            {0, 32, "M\xFCller"},  // UTF-8 ü, in 1252 one byte
            {0, 3, "M\xFC"},
            {1, 32, "??"},  // Cyrillic has no 1252 characters
        };
        for (const Request& request : requests) {
            SCOPED_TRACE(request.text);
            char text[32];
            memset(text, 'x', sizeof text);
            NMLVDISPINFOA info = {};
            info.hdr.idFrom = IDC_ACTIONS;
            info.hdr.code = LVN_GETDISPINFOA;
            info.item.mask = LVIF_TEXT;
            info.item.iItem = request.row;
            info.item.iSubItem = 1;
            info.item.pszText = text;
            info.item.cchTextMax = request.capacity;
            SendMessageA(dialog, WM_NOTIFY, IDC_ACTIONS, reinterpret_cast<LPARAM>(&info));
            EXPECT_STREQ(text, request.text);
        }
    });
    DeleteFileW(path.c_str());
}

TEST_F(LoadCommand, AReplayUnderACyrillicOrChineseFileNameOpens)
{
    const std::wstring names[] = {
        L"\u0418\u0433\u0440\u0430.w3g",   // Игра.w3g
        L"\u56DE\u653E \u5C0F\u732B.w3g",  // 回放 小猫.w3g
    };
    for (const std::wstring& name : names) {
        SCOPED_TRACE(CString::FromWide(name.c_str()));
        std::wstring path = Widened(replays) + L"\\" + name;
        WriteWideFile(path, ThreePlayerReplay());
        CVesmarkDlg dlg;
        RunMainDialog(dlg, [&](HWND dialog) {
            ASSERT_TRUE(LoadWide(dialog, path));
            EXPECT_EQ(windriver::FindDialog(GetWindowThreadProcessId(dialog, nullptr), dialog), nullptr)
                << "no message box: the file opened";
            EXPECT_EQ(WideText(GetDlgItem(dialog, IDC_TITLE)), name + L" (1v1 or FFA)");
            EXPECT_EQ(RowsOf(GetDlgItem(dialog, IDC_PLAYERS)), kThreePlayers);
            EXPECT_EQ(RowCount(GetDlgItem(dialog, IDC_ACTIONS)), 6);
        });
        DeleteFileW(path.c_str());
    }
}

// The built program, as a user starts it, on a file named in Chinese.
TEST_F(LoadCommand, TheProgramOpensAReplayUnderAChineseFileName)
{
    const std::wstring name = L"\u56DE\u653E.w3g";  // 回放.w3g
    std::wstring path = Widened(replays) + L"\\" + name;
    WriteWideFile(path, NamedReplay(kUtf8Players, "Maps\\A.w3x"));
    PROCESS_INFORMATION process;
    HWND dialog = StartProgram(L"", &process);
    EXPECT_NE(dialog, nullptr);
    if (dialog != nullptr) {
        EXPECT_TRUE(LoadWide(dialog, path));
        wchar_t title[64] = L"";
        SendMessageW(GetDlgItem(dialog, IDC_TITLE), WM_GETTEXT, 64, reinterpret_cast<LPARAM>(title));
        EXPECT_EQ(std::wstring(title), name + L" (1v1 or FFA)");
        HWND players = GetDlgItem(dialog, IDC_PLAYERS);
        EXPECT_EQ(RowCount(players), 3);
        EXPECT_EQ(RowCount(GetDlgItem(dialog, IDC_ACTIONS)), 3);
    }
    EndProgram(process, dialog);
    DeleteFileW(path.c_str());
}

// The registry is read as UTF-16: a game folder in any script, the limit counted
// in characters.
TEST_F(LoadCommand, GameFolderInAnyScript)
{
    struct Row {
        const char* name;
        std::wstring program;
        std::string folder;  // UTF-8; "kept": the string is left as it was
    };
    const std::wstring game = L"\u6E38\u620F";  // 游戏
    const Row rows[] = {
        {"Chinese", L"D:\\" + game + L"\\war3.exe", "D:\\\xE6\xB8\xB8\xE6\x88\x8F\\"},
        {"254 characters fit", L"D:\\" + std::wstring(251, L'\u6E38'), "D:\\"},
        {"255 do not", L"D:\\" + std::wstring(252, L'\u6E38'), "kept"},
    };
    FolderProbe probe;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeleteGameKey();
        HKEY key;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kGameKey, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, L"Program", 0, REG_SZ, reinterpret_cast<const BYTE*>(row.program.c_str()),
                                 static_cast<DWORD>((row.program.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        CString folder("kept");
        probe.GetGameFolder(folder);
        EXPECT_EQ(std::string(folder), row.folder);
    }
}

// ---- the first argument and dropped files ---------------------------------------

namespace {

// The real replays' folder (VESMARK_REPLAYS) as Windows names it: a Unix path is
// Wine's drive Z:. Empty when there is none.
std::wstring RealReplays()
{
    const char* folder = getenv("VESMARK_REPLAYS");
    if (folder == nullptr || *folder == '\0')
        return L"";
    std::wstring path = Widened(folder);
    if (path[0] == L'/') {
        path = L"Z:" + path;
        std::replace(path.begin(), path.end(), L'/', L'\\');
    }
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? path : L"";
}

std::wstring WideItemText(HWND dialog, int id)
{
    wchar_t text[256] = L"";
    SendMessageW(GetDlgItem(dialog, id), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return text;
}

// What the main dialog shows of a replay, read from any process.
struct Shown {
    std::wstring title, map, duration;
    int players, actions;

    bool operator==(const Shown& other) const
    {
        return title == other.title && map == other.map && duration == other.duration && players == other.players &&
               actions == other.actions;
    }
};

void PrintTo(const Shown& shown, std::ostream* out)
{
    *out << CString::FromWide(shown.title.c_str()) << ", map " << CString::FromWide(shown.map.c_str()) << ", "
         << CString::FromWide(shown.duration.c_str()) << ", " << shown.players << " players, " << shown.actions
         << " actions";
}

Shown ShownBy(HWND dialog)
{
    return {WideItemText(dialog, IDC_TITLE), WideItemText(dialog, IDC_MAP_NAME), WideItemText(dialog, IDC_DURATION),
            RowCount(GetDlgItem(dialog, IDC_PLAYERS)), RowCount(GetDlgItem(dialog, IDC_ACTIONS))};
}

// What the core reads in the file, shown under `name`.
Shown ShownFor(const std::wstring& path, const std::wstring& name)
{
    Replay replay;
    Shown shown = {};
    if (!LoadReplay(&replay, CString::FromWide(path.c_str()))) {
        ADD_FAILURE() << "the core does not load the replay";
        return shown;
    }
    shown.title = name + L" (" + Widen(GameTypeName(&replay)) + L")";
    shown.map = Widen(replay.mapName != nullptr ? TextToUtf8(replay.mapName, strlen(replay.mapName)) : std::string());
    char duration[kGameTimeTextSize];
    FormatGameTime(replay.durationMs, duration);
    shown.duration = Widened(duration);
    for (int i = 0; i < replay.playerCount; ++i)
        shown.players += replay.players[i] != nullptr ? 1 : 0;
    shown.actions = static_cast<int>(replay.actions.count);
    return shown;
}

// A posted message (a drop, the first argument's) runs after a sent one that
// Settle sends: the title tells when its load is done. False when it never read so.
bool WaitForTitle(HWND dialog, const std::wstring& title)
{
    for (int waited = 0; waited <= 10000; waited += 20) {
        if (WideItemText(dialog, IDC_TITLE) == title)
            return true;
        Sleep(20);
    }
    return false;
}

// The message box the main dialog shows, under the program's name, closed with OK
// once it is checked; false when none showed.
bool CloseMessage(HWND dialog, const std::string& text, const std::string& programName = theApp.m_pszAppName)
{
    HWND box = WaitForDialog(GetWindowThreadProcessId(dialog, nullptr), dialog);
    if (box == nullptr)
        return false;
    EXPECT_EQ(Text(box), programName);
    EXPECT_TRUE(ShowsText(box, text)) << "not \"" << text << "\"";
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntilGone(box));
    Settle(dialog);
    return true;
}

}  // namespace

// "Open with..." and shortcuts: the built program started with a real replay's
// path shows it as Load Replay would.
TEST_F(LoadCommand, TheProgramOpensTheReplayItsFirstArgumentNames)
{
    std::wstring real = RealReplays();
    if (real.empty())
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    std::wstring source = real + L"\\deerchao-w3gparser\\ladder.w3g";
    struct Row {
        const char* name;
        std::wstring folder;  // below replays
        std::wstring file;
        bool quoted;
    };
    const Row rows[] = {
        {"ASCII with spaces, quoted", L"My Replays", L"Last game.w3g", true},
        {"Cyrillic with spaces, quoted", L"\u0418\u0433\u0440\u044B", L"\u0418\u0433\u0440\u0430 \u0441 \u0434\u0440\u0443\u0433\u043E\u043C.w3g", true},  // Игры\Игра с другом.w3g
        {"Chinese with spaces, quoted", L"\u56DE\u653E", L"\u56DE\u653E \u5C0F\u732B.w3g", true},  // 回放\回放 小猫.w3g
        {"no spaces, not quoted", L"", L"ladder.w3g", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::wstring folder = Widened(replays) + (row.folder.empty() ? L"" : L"\\" + row.folder);
        CreateDirectoryW(folder.c_str(), nullptr);
        std::wstring path = folder + L"\\" + row.file;
        ASSERT_TRUE(CopyFileW(source.c_str(), path.c_str(), FALSE));
        Shown expected = ShownFor(path, row.file);
        EXPECT_GT(expected.actions, 0);

        PROCESS_INFORMATION process;
        HWND dialog = StartProgram(row.quoted ? L"\"" + path + L"\"" : path, &process);
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) {
            EXPECT_TRUE(WaitForTitle(dialog, expected.title));
            Settle(dialog);
            EXPECT_EQ(windriver::FindDialog(process.dwThreadId, dialog), nullptr) << "no message box";
            EXPECT_EQ(ShownBy(dialog), expected);
        }
        EndProgram(process, dialog);
        DeleteFileW(path.c_str());
        if (!row.folder.empty())
            RemoveDirectoryW(folder.c_str());
    }
}

// The message of Load Replay, and the window goes on as if it had started empty.
TEST_F(LoadCommand, TheProgramStartedWithABadFileSaysSoAndStaysUsable)
{
    const std::string files[] = {replays + "\\missing.w3g", replays + "\\corrupted.w3g"};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        PROCESS_INFORMATION process;
        HWND dialog = StartProgram(L"\"" + Widened(file) + L"\"", &process);
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) {
            EXPECT_TRUE(CloseMessage(dialog, "This replay is corrupted", "vesmark"));
            EXPECT_EQ(ShownBy(dialog), (Shown{L"", L"", L"", 0, 0}));
            HWND fileDialog = OpenFileDialog(dialog);
            EXPECT_NE(fileDialog, nullptr);
            if (fileDialog != nullptr) {
                TypeAndOpen(fileDialog, replays + "\\three.w3g");
                Settle(dialog);
                EXPECT_EQ(ShownBy(dialog), (Shown{L"three.w3g (1v1 or FFA)", L"(4)TwistedMeadows", L"00:00:30", 3, 6}));
            }
        }
        EndProgram(process, dialog);
    }
}

// The first argument reaches the same load in the dialog itself: a relative path
// from the current folder, either separator, gets the file's own name as title.
TEST_F(LoadCommand, TheReplayToOpenOnStartIsLoadedOnceTheWindowShows)
{
    const char* paths[] = {"replay\\three.w3g", "replay/three.w3g"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        CVesmarkDlg dlg;
        dlg.m_openOnStart = path;
        RunMainDialog(dlg, [&](HWND dialog) {
            EXPECT_TRUE(WaitForTitle(dialog, L"three.w3g (1v1 or FFA)"));
            ExpectThreePlayerReplay(dialog, "three.w3g (1v1 or FFA)");
        });
    }
}

namespace {

// A drop as the shell makes one: DROPFILES, then the UTF-16 names, each ended,
// and one more terminator. The receiver frees it (DragFinish).
HDROP MakeDrop(const std::vector<std::wstring>& files)
{
    size_t units = 1;
    for (const std::wstring& file : files)
        units += file.size() + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + units * sizeof(wchar_t));
    DROPFILES* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    wchar_t* name = reinterpret_cast<wchar_t*>(drop + 1);
    for (const std::wstring& file : files) {
        file.copy(name, file.size());
        name += file.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

void Drop(HWND dialog, const std::vector<std::wstring>& files)
{
    PostMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(files)), 0);
}

}  // namespace

TEST_F(LoadCommand, ADroppedReplayIsLoadedAndAnythingElseIsNamed)
{
    const std::wstring folder = Widened(replays);
    const std::wstring chinese = L"\u56DE\u653E.w3g";  // 回放.w3g
    struct Row {
        const char* name;
        std::vector<std::wstring> files;
        std::string message;  // empty: none
        std::wstring title;   // empty: nothing loaded
        int players;
    };
    const Row rows[] = {
        {"a replay", {folder + L"\\three.w3g"}, "", L"three.w3g (1v1 or FFA)", 3},
        {"upper-case extension", {folder + L"\\Upper.W3G"}, "", L"Upper.W3G (1v1 or FFA)", 3},
        {"NetEase's extension", {folder + L"\\net.nwg"}, "", L"net.nwg (1v1 or FFA)", 3},
        {"a Chinese name", {folder + L"\\" + chinese}, "", chinese + L" (1v1 or FFA)", 3},
        {"several: the first, and it says so",
         {folder + L"\\solo.w3g", folder + L"\\three.w3g", folder + L"\\net.nwg"},
         "3 files were dropped. Vesmark shows one replay at a time and took the first, \"solo.w3g\".",
         L"solo.w3g (custom)", 1},
        {"a folder", {folder}, "\"replay\" is a folder. Drop a replay (a .w3g or .nwg file) to open it.", L"", 0},
        {"a folder first", {Widened(base) + L"\\Game", folder + L"\\three.w3g"},
         "\"Game\" is a folder. Drop a replay (a .w3g or .nwg file) to open it.", L"", 0},
        {"another kind of file", {folder + L"\\notes.txt"},
         "\"notes.txt\" is not a replay. Drop a replay (a .w3g or .nwg file) to open it.", L"", 0},
        {"a replay's extension in a folder's name", {Widened(base) + L"\\Game.w3g\\notes"},
         "\"notes\" is not a replay. Drop a replay (a .w3g or .nwg file) to open it.", L"", 0},
        {"a corrupted replay", {folder + L"\\corrupted.w3g"}, "This replay is corrupted", L"", 0},
    };
    const std::wstring made[] = {folder + L"\\Upper.W3G", folder + L"\\net.nwg", folder + L"\\" + chinese};
    for (const std::wstring& path : made)
        WriteWideFile(path, ThreePlayerReplay());
    WriteWideFile(folder + L"\\notes.txt", Bytes(10, 'n'));
    CreateDirectoryW((Widened(base) + L"\\Game.w3g").c_str(), nullptr);
    WriteWideFile(Widened(base) + L"\\Game.w3g\\notes", Bytes(10, 'n'));

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CVesmarkDlg dlg;
        RunMainDialog(dlg, [&](HWND dialog) {
            EXPECT_NE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0) << "set at run time";
            Drop(dialog, row.files);
            if (!row.title.empty()) {
                EXPECT_TRUE(WaitForTitle(dialog, row.title));
            }
            if (!row.message.empty()) {
                EXPECT_TRUE(CloseMessage(dialog, row.message));
            }
            EXPECT_EQ(windriver::FindDialog(GetWindowThreadProcessId(dialog, nullptr), dialog), nullptr)
                << "no other message";
            EXPECT_EQ(WideText(GetDlgItem(dialog, IDC_TITLE)), row.title);
            EXPECT_EQ(RowCount(GetDlgItem(dialog, IDC_PLAYERS)), row.players);
        });
    }

    for (const std::wstring& path : made)
        DeleteFileW(path.c_str());
    DeleteFileW((folder + L"\\notes.txt").c_str());
    DeleteFileW((Widened(base) + L"\\Game.w3g\\notes").c_str());
    RemoveDirectoryW((Widened(base) + L"\\Game.w3g").c_str());
}

// A window over the main one (here About) may show what is loaded: a drop then
// changes nothing.
TEST_F(LoadCommand, ADropWhileAnotherWindowIsOpenChangesNothing)
{
    CVesmarkDlg dlg;
    RunMainDialog(dlg, [&](HWND dialog) {
        ASSERT_TRUE(Load(dialog, replays + "\\three.w3g"));
        Display before = DisplayOf(dialog);
        PostMessageW(dialog, WM_SYSCOMMAND, IDM_ABOUT, 0);
        HWND about = WaitForDialog(GetWindowThreadProcessId(dialog, nullptr), dialog);
        ASSERT_NE(about, nullptr);
        // One queue: the drop arrives while About is open, then About closes.
        Drop(dialog, {Widened(replays) + L"\\solo.w3g"});
        PostMessageW(about, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntilGone(about));
        Settle(dialog);
        EXPECT_EQ(DisplayOf(dialog), before);
        EXPECT_EQ(windriver::FindDialog(GetWindowThreadProcessId(dialog, nullptr), dialog), nullptr);
    });
}
