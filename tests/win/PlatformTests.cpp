// Our class library against the real Win32 underneath it.
#include <gtest/gtest.h>

#include <string>

#include "Platform.h"
#include "VesmarkApp.h"
#include "WindowDriver.h"
#include "resource.h"

namespace {

// Asks the control itself with LVM_GETITEMTEXTA instead of going through CListCtrl, so a test sees
// what the window really stores. The buffer starts empty and holds 63 characters and the
// terminator; longer text comes back cut.
std::string ListItemText(HWND list, int item, int subItem)
{
    char text[64] = "";
    LVITEMA info = {};
    info.iSubItem = subItem;
    info.pszText = text;
    info.cchTextMax = sizeof(text);
    SendMessageA(list, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&info));
    return text;
}

// The control fills only the fields named in the mask, here format, width and sub-item. The other
// fields, or the whole struct when the index has no column, stay zero.
LVCOLUMNA Column(HWND list, int index)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
    SendMessageA(list, LVM_GETCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
    return column;
}

// A hidden report-mode list view for the duration of a test.
struct ScratchList {
    // Extra styles are added to LVS_REPORT, which the column tests depend on. WS_POPUP lets the
    // window exist without a parent, and without WS_VISIBLE it never shows.
    explicit ScratchList(DWORD extraStyle = 0)
    {
        // The list view class must be registered before CreateWindowExA can find it by name.
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        hwnd = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT | extraStyle, 0, 0, 300, 200,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        list.Attach(hwnd);
    }
    // The struct created the window, so it also destroys it, taking the handle back out of the
    // wrapper first.
    ~ScratchList() { DestroyWindow(list.Detach()); }
    HWND hwnd;
    CListCtrl list;
};

}  // namespace

TEST(CString, FormatsConcatenatesAndLoadsStrings)
{
    CString title;
    title.Format("%s (%s)", "Last.w3g", "custom");
    EXPECT_STREQ(title, "Last.w3g (custom)");

    // 3000 letters and the two brackets give the 3002 expected below.
    std::string longText(3000, 'x');
    CString formatted;
    formatted.Format("[%s]", longText.c_str());
    EXPECT_EQ(formatted.GetLength(), 3002) << "no fixed buffer behind Format";

    CString path("C:\\Games\\");
    path += "replay";
    EXPECT_TRUE(path == "C:\\Games\\replay");
    EXPECT_TRUE(CString("a") + "b" + CString("c") == "abc");
    EXPECT_TRUE(CString(nullptr).IsEmpty());

    // Starting from "old" makes both outcomes visible: a successful load replaces the text, and a
    // failed one clears it instead of leaving the previous value.
    CString menuText("old");
    EXPECT_TRUE(menuText.LoadString(IDS_ABOUT_MENU));
    EXPECT_STREQ(menuText, "&About vesmark...");
    EXPECT_FALSE(menuText.LoadString(999));
    EXPECT_TRUE(menuText.IsEmpty()) << "a missing string loads as the empty text";
}

TEST(CListCtrl, EachCallReachesTheListView)
{
    ScratchList scratch;
    CListCtrl& list = scratch.list;

    EXPECT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 115), 0);
    EXPECT_EQ(list.InsertColumn(1, "Count", LVCFMT_RIGHT, 50, 7), 1);
    EXPECT_EQ(list.InsertColumn(2, "Default"), 2);
    EXPECT_EQ(Column(scratch.hwnd, 0).cx, 115);
    EXPECT_EQ(Column(scratch.hwnd, 1).cx, 50);
    // Other format bits may share this field, so only the justification bits are compared.
    EXPECT_EQ(Column(scratch.hwnd, 1).fmt & LVCFMT_JUSTIFYMASK, LVCFMT_RIGHT);
    EXPECT_EQ(Column(scratch.hwnd, 1).iSubItem, 7) << "a sub-item index other than -1 is set";
    EXPECT_NE(Column(scratch.hwnd, 2).iSubItem, -1) << "-1 means: not set";

    // A row beyond the end is appended; one at 0 goes in front.
    EXPECT_EQ(list.InsertItem(LVIF_TEXT | LVIF_IMAGE, 5, "second", 0, 0, 0, 0), 0);
    EXPECT_EQ(list.InsertItem(LVIF_TEXT | LVIF_IMAGE, 0, "first", 0, 0, 0, 0), 0);
    // "first" went in at index 0 and pushed "second" down to row 1, so the "12" belongs to
    // "second".
    EXPECT_TRUE(list.SetItemText(1, 1, "12"));
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(ListItemText(scratch.hwnd, 0, 0), "first");
    EXPECT_EQ(ListItemText(scratch.hwnd, 1, 0), "second");
    EXPECT_EQ(ListItemText(scratch.hwnd, 1, 1), "12");
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);

    // SetExtendedStyle returns the style it replaces. Setting the grid lines first gives the next
    // call a known old value to return, and the final read must show both sets of bits.
    list.SetExtendedStyle(LVS_EX_GRIDLINES);
    EXPECT_EQ(list.SetExtendedStyle(list.GetExtendedStyle() | 0x30), static_cast<DWORD>(LVS_EX_GRIDLINES));
    EXPECT_EQ(list.GetExtendedStyle(), static_cast<DWORD>(LVS_EX_GRIDLINES | 0x30));

    // Nine different components make a swapped channel or a mixed-up setter show. The values are
    // read back by message, not through the class.
    EXPECT_TRUE(list.SetBkColor(RGB(1, 2, 3)));
    EXPECT_TRUE(list.SetTextBkColor(RGB(4, 5, 6)));
    EXPECT_TRUE(list.SetTextColor(RGB(7, 8, 9)));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(scratch.hwnd, LVM_GETBKCOLOR, 0, 0)), RGB(1, 2, 3));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(scratch.hwnd, LVM_GETTEXTBKCOLOR, 0, 0)), RGB(4, 5, 6));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(scratch.hwnd, LVM_GETTEXTCOLOR, 0, 0)), RGB(7, 8, 9));

    // An owner-data list keeps a row count but no row contents, so 40000 rows can be set without
    // inserting any.
    ScratchList ownerData(LVS_OWNERDATA);
    EXPECT_TRUE(ownerData.list.SetItemCount(40000));
    EXPECT_EQ(ownerData.list.GetItemCount(), 40000);
}

TEST(WaitCursor, NestsByCount)
{
    // Both are shared system cursors: their handles can be compared directly and need no
    // destroying.
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    HCURSOR before = LoadCursorA(nullptr, IDC_ARROW);
    SetCursor(before);

    // The count goes 2, 1, 0 and then stays 0. The first End must keep the wait cursor and the
    // second must bring back the arrow set above. theApp is global, so the test relies on a count
    // of 0 at the start and leaves it at 0.
    theApp.BeginWaitCursor();
    theApp.BeginWaitCursor();
    EXPECT_EQ(GetCursor(), wait);
    theApp.EndWaitCursor();
    EXPECT_EQ(GetCursor(), wait) << "one Begin is still open";
    EXPECT_EQ(theApp.GetWaitCursorCount(), 1);
    theApp.EndWaitCursor();
    EXPECT_EQ(GetCursor(), before);
    theApp.EndWaitCursor();
    EXPECT_EQ(theApp.GetWaitCursorCount(), 0) << "an End without a Begin does nothing";
}

TEST(CCommandLineInfo, TheFirstArgumentIsTheFileToOpen)
{
    struct Row {
        const wchar_t* commandLine;
        const char* fileName;  // UTF-8
    };
    const Row rows[] = {
        {L"vesmark.exe", ""},
        {L"", ""},
        {L"vesmark.exe D:\\Replays\\Last.w3g", "D:\\Replays\\Last.w3g"},
        {L"\"C:\\Program Files\\vesmark.exe\" \"D:\\My Replays\\Last game.w3g\"", "D:\\My Replays\\Last game.w3g"},
        {L"vesmark.exe \"D:\\\u0418\u0433\u0440\u0430\\\u56DE\u653E.w3g\"", "D:\\\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0\\\xE5\x9B\x9E\xE6\x94\xBE.w3g"},
        {L"vesmark.exe a.w3g b.w3g", "a.w3g"},
        {L"vesmark.exe D:\\My Replays\\Last.w3g", "D:\\My"},  // unquoted: the blank ends it
        {L"vesmark.exe \"\" b.w3g", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(CString::FromWide(row.commandLine));
        CCommandLineInfo info;
        info.m_strFileName = "before";
        info.Parse(row.commandLine);
        EXPECT_STREQ(info.m_strFileName, row.fileName);
    }
}

TEST(CFileDialog, OwnsItsSettings)
{
    CFileDialog dialog(TRUE, "w3g", nullptr, 0, "Replay (*.w3g)|*.w3g|All Files (*.*)|*.*||", nullptr);
    // Each bar of the filter becomes a NUL. The literal's own terminator follows the last written
    // one, giving the double NUL that ends the list. Comparing by length is needed, since a plain
    // C string comparison would stop after the first entry.
    const char expectedFilter[] = "Replay (*.w3g)\0*.w3g\0All Files (*.*)\0*.*\0";
    EXPECT_EQ(std::string(dialog.m_ofn.lpstrFilter, sizeof(expectedFilter)),
              std::string(expectedFilter, sizeof(expectedFilter)));
    EXPECT_STREQ(dialog.m_ofn.lpstrDefExt, "w3g");
    EXPECT_STREQ(dialog.m_ofn.lpstrFile, "");
    EXPECT_EQ(dialog.m_ofn.nMaxFile, static_cast<DWORD>(MAX_PATH));
    EXPECT_EQ(dialog.m_ofn.Flags, static_cast<DWORD>(OFN_EXPLORER)) << "no flags of its own: read-only box shows";
    EXPECT_EQ(dialog.m_ofn.nFilterIndex, 0u);
}

TEST(CFileDialog, ReturnsTheChosenPathAndAddsTheDefaultExtension)
{
    // GetTempPathA ends the folder with a backslash, so the file name can be appended directly.
    char folder[MAX_PATH] = "";
    GetTempPathA(sizeof(folder), folder);
    std::string game = std::string(folder) + "vesmark-game.w3g";
    // CREATE_ALWAYS also copes with a file left by an earlier run. The handle is closed at once
    // because a share mode of 0 would keep others from opening the file.
    HANDLE file = CreateFileA(game.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    struct Row {
        // Null means the dialog is cancelled. The leading backslash in pathEnd makes the whole
        // file name count, not just its ending.
        const char* typed;
        INT_PTR result;
        const char* pathEnd;
    };
    const Row rows[] = {
        {"vesmark-game", IDOK, "\\vesmark-game.w3g"},
        {"vesmark-game.w3g", IDOK, "\\vesmark-game.w3g"},
        {nullptr, IDCANCEL, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed != nullptr ? row.typed : "cancelled");
        CFileDialog dialog(TRUE, "w3g", nullptr, 0, "Replay (*.w3g)|*.w3g|All Files (*.*)|*.*||", nullptr);
        dialog.m_ofn.lpstrInitialDir = folder;
        // DoModal returns only when the dialog has closed, so the second lambda must act on the
        // window while the first is still waiting.
        INT_PTR result = windriver::RunWithScript([&] { return dialog.DoModal(); }, [&](HWND window) {
            if (row.typed == nullptr) {
                windriver::PressKey(window, VK_ESCAPE);
                return;
            }
            // The file name box of the open dialog (cmb13), then Open.
            SetDlgItemTextA(window, windriver::kFileNameBox, row.typed);
            // Posting queues the OK command, so the script can return before the dialog handles it
            // and closes.
            PostMessageA(window, WM_COMMAND, IDOK, 0); });
        EXPECT_EQ(result, row.result);
        std::string path(dialog.GetPathName());
        if (row.result == IDOK) {
            // The sizes are unsigned: without this check a short path would wrap the subtraction
            // below and make substr throw.
            ASSERT_GE(path.size(), strlen(row.pathEnd));
            EXPECT_EQ(path.substr(path.size() - strlen(row.pathEnd)), row.pathEnd);
            EXPECT_EQ(path.substr(0, 2).find(':'), 1u) << path << " is a full path";
        }
    }
    DeleteFileA(game.c_str());
}

// The library's texts are UTF-8; Windows gets and gives them as UTF-16.
TEST(WideText, UTF8InUTF16OutThroughTheLibrary)
{
    const char* chinese = "\xE5\xB0\x8F\xE7\x8C\xAB";  // 小猫
    EXPECT_EQ(Widen(chinese), L"\u5C0F\u732B");
    EXPECT_EQ(Widen("\xF0\x9F\x98\x80"), L"\U0001F600") << "a pair";
    EXPECT_EQ(Widen(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(Narrow(L"\u0418\u0432"), "\xD0\x98\xD0\xB2");
    // The second argument counts UTF-16 units, not bytes: one unit here becomes three UTF-8 bytes.
    EXPECT_EQ(Narrow(L"\u5C0F\u732B", 1), "\xE5\xB0\x8F") << "the first unit";
    EXPECT_EQ(Narrow(nullptr), "");
    EXPECT_STREQ(CString::FromWide(L"\u5C0F\u732B"), chinese);
    EXPECT_EQ(CString(chinese).Wide(), L"\u5C0F\u732B");

    ScratchList scratch;
    // The columns and cells take UTF-8 in one call and UTF-16 in the next, so both kinds of
    // argument are covered.
    scratch.list.InsertColumn(0, chinese);
    scratch.list.InsertColumn(1, L"\u0418\u0432");
    EXPECT_EQ(scratch.list.InsertItem(LVIF_TEXT, 0, chinese, 0, 0, 0, 0), 0);
    EXPECT_TRUE(scratch.list.SetItemText(0, 1, L"\u0418\u0432"));
    wchar_t text[16] = L"";
    LVITEMW item = {};
    item.pszText = text;
    item.cchTextMax = 16;
    // Reading with the W message keeps the ANSI code page out of the check. The zeroed struct
    // selects sub-item 0; the second read changes only iSubItem and reuses the buffer.
    SendMessageW(scratch.hwnd, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, L"\u5C0F\u732B");
    item.iSubItem = 1;
    SendMessageW(scratch.hwnd, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, L"\u0418\u0432");

    CWnd& window = scratch.list;
    window.SetWindowText(chinese);
    GetWindowTextW(scratch.hwnd, text, 16);
    EXPECT_STREQ(text, L"\u5C0F\u732B");

    HMENU handle = CreatePopupMenu();
    CMenu menu(handle);
    EXPECT_TRUE(menu.AppendMenu(MF_STRING, 7, chinese));
    EXPECT_TRUE(menu.AppendMenu(MF_SEPARATOR));
    // The lookup goes by command id 7, so the item's position beside the separator does not
    // matter.
    GetMenuStringW(handle, 7, text, 16, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"\u5C0F\u732B");
    DestroyMenu(handle);
}
