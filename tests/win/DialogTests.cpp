// The main dialog and the About box as a person sees them, run for real under
// the modal loop while a second thread looks at the windows and presses keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VesmarkApp.h"
#include "VesmarkDlg.h"
#include "WindowDriver.h"

using windriver::FindDialog;
using windriver::ItemText;
using windriver::PressKey;
using windriver::RunWithScript;
using windriver::Text;
using windriver::WaitForDialog;
using windriver::WaitUntilGone;

namespace {

// One column as the list view reports it. The expected tables brace-initialise this struct, so the
// field order is part of their meaning.
struct ColumnSeen {
    std::string heading;
    int width;
    int format;
    int subItem;
};

// Reads the columns back from the control. The list view has no message for its column count, so
// the count comes from its header control.
std::vector<ColumnSeen> ColumnsOf(HWND list)
{
    std::vector<ColumnSeen> columns;
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    int count = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char heading[64] = "";
        LVCOLUMNA column = {};
        // The list view fills in only the fields named in the mask, so a field added to ColumnSeen
        // needs its flag here too.
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.pszText = heading;
        column.cchTextMax = sizeof(heading);
        SendMessageA(list, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
        // fmt can carry image and other bits beside the alignment; the mask leaves a value that
        // compares directly with LVCFMT_LEFT. The heading is copied into a string before the
        // buffer goes out of scope.
        columns.push_back({heading, column.cx, column.fmt & LVCFMT_JUSTIFYMASK, column.iSubItem});
    }
    return columns;
}

struct MenuItemSeen {
    UINT type;
    UINT id;
    std::string text;
};

// Looks the item up by position (the TRUE argument), because a separator has no useful id to
// search for. Type and text are requested by separate flags, so a separator gives its type and an
// empty text.
MenuItemSeen MenuItem(HMENU menu, int position)
{
    char text[64] = "";
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = sizeof(text);
    GetMenuItemInfoA(menu, position, TRUE, &info);
    return {info.fType, info.wID, text};
}

// LR_SHARED gives back the cached handle when the same icon is loaded again, which is what lets
// the tests compare handles. A shared icon must not be destroyed by the caller.
HICON SharedIcon(int size)
{
    return static_cast<HICON>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_MAIN), IMAGE_ICON, size, size, LR_SHARED));
}

// The main dialog run on its own, as InitInstance runs it.
INT_PTR RunMainDialog(CVesmarkDlg& dlg, const std::function<void(HWND)>& script)
{
    // The application points at the caller's dialog object only while the modal loop runs. It is
    // cleared afterwards because that object is a local of the test.
    theApp.m_pMainWnd = &dlg;
    INT_PTR result = RunWithScript([&] { return dlg.DoModal(); }, script);
    theApp.m_pMainWnd = nullptr;
    return result;
}

}  // namespace

TEST(MainDialog, StartsEmptyWithItsColumnsCaptionAndSystemMenu)
{
    // Starts as TRUE so that the final EXPECT_FALSE proves InitInstance really returned FALSE.
    BOOL started = TRUE;
    RunWithScript([&] { started = theApp.InitInstance(); return 0; }, [](HWND dialog) {
        EXPECT_EQ(Text(dialog), "Vesmark 1.00E");

        struct ListSeen {
            int id;
            std::vector<ColumnSeen> columns;
        };
        const ListSeen lists[] = {
            { IDC_PLAYERS, { { "Player", 115, LVCFMT_LEFT, 0 }, { "Race", 80, LVCFMT_LEFT, 1 },
                             { "Actions", 50, LVCFMT_LEFT, 2 }, { "APM", 40, LVCFMT_LEFT, 3 } } },
            { IDC_ACTIONS, { { "Time", 60, LVCFMT_LEFT, 0 }, { "Player", 110, LVCFMT_LEFT, 1 },
                             { "Action", 90, LVCFMT_LEFT, 2 }, { "Parameters", 340, LVCFMT_LEFT, 3 } } },
        };
        for (const ListSeen& expected : lists) {
            SCOPED_TRACE(expected.id);
            HWND list = GetDlgItem(dialog, expected.id);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
            std::vector<ColumnSeen> columns = ColumnsOf(list);
            // Stops on a different count, since the loop below indexes both vectors with the same
            // i.
            ASSERT_EQ(columns.size(), expected.columns.size());
            for (size_t i = 0; i < columns.size(); ++i) {
                SCOPED_TRACE(expected.columns[i].heading);
                EXPECT_EQ(columns[i].heading, expected.columns[i].heading);
                EXPECT_EQ(columns[i].width, expected.columns[i].width);
                EXPECT_EQ(columns[i].format, expected.columns[i].format);
                EXPECT_EQ(columns[i].subItem, expected.columns[i].subItem);
            }
            LRESULT extended = SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
            // Both bits must be set; further extended styles do not fail the check.
            EXPECT_EQ(extended & 0x30, 0x30) << "headings drag, whole rows select";
            EXPECT_EQ(static_cast<COLORREF>(SendMessageA(list, LVM_GETBKCOLOR, 0, 0)), RGB(255, 255, 255));
            EXPECT_EQ(static_cast<COLORREF>(SendMessageA(list, LVM_GETTEXTBKCOLOR, 0, 0)), RGB(255, 255, 255));
            EXPECT_EQ(static_cast<COLORREF>(SendMessageA(list, LVM_GETTEXTCOLOR, 0, 0)), RGB(10, 10, 10));
        }
        // An owner-data list stores no cell texts, only a row count, and asks its parent for each
        // text. The style cannot be switched on after the control is created, so it has to come
        // from the template.
        EXPECT_NE(GetWindowLongA(GetDlgItem(dialog, IDC_ACTIONS), GWL_STYLE) & LVS_OWNERDATA, 0);

        EXPECT_EQ(ItemText(dialog, IDC_MAP_NAME), "");
        EXPECT_EQ(ItemText(dialog, IDC_DURATION), "");
        EXPECT_EQ(ItemText(dialog, IDC_TITLE), "") << "the template's \"Static\" is replaced";
        EXPECT_EQ(ItemText(dialog, IDC_LOAD_REPLAY), "&Load Replay...");
        EXPECT_EQ(windriver::FocusOf(dialog), GetDlgItem(dialog, IDC_LOAD_REPLAY));

        // FALSE returns the window's own menu with its added items; TRUE would reset it to the
        // standard menu and lose the About item.
        HMENU systemMenu = GetSystemMenu(dialog, FALSE);
        ASSERT_NE(systemMenu, nullptr);
        int count = GetMenuItemCount(systemMenu);
        // The checks count from the end, so the standard items before them do not matter, but
        // positions count - 2 and count - 1 must exist.
        ASSERT_GE(count, 2);
        EXPECT_NE(MenuItem(systemMenu, count - 2).type & MFT_SEPARATOR, 0u);
        MenuItemSeen about = MenuItem(systemMenu, count - 1);
        EXPECT_EQ(about.text, "&About vesmark...");
        // 16 is 0x10, the command the next test sends. Its low four bits are zero, as Windows uses
        // those bits of a system command itself.
        EXPECT_EQ(about.id, 16u);

        HICON big = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0));
        HICON small = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0));
        EXPECT_NE(big, nullptr);
        EXPECT_EQ(big, SharedIcon(32));
        EXPECT_EQ(small, SharedIcon(16));
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(dialog, WM_QUERYDRAGICON, 0, 0)), big);

        // Ends the modal loop, which lets InitInstance return on the other thread.
        PressKey(dialog, VK_ESCAPE); });
    EXPECT_FALSE(started);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr) << "no pointer to the ended dialog stays behind";
}

TEST(MainDialog, SystemCommandsOfTheAboutItemOpenTheAboutBox)
{
    struct Row {
        WPARAM command;
        bool opensAbout;
    };
    // The rows fit a comparison of command & 0xFFF0 with 0x0010: 0x0013, 0x001F and 0x50010 all
    // reduce to 0x0010, while 0x000F gives 0 and 0x0020 stays 0x0020.
    const Row rows[] = {
        {0x0010, true},
        {0x0013, true},
        {0x001F, true},
        {0x50010, true},
        {0x000F, false},
        {0x0020, false},
        {0x0100, false},
    };
    CVesmarkDlg dlg;
    RunMainDialog(dlg, [&](HWND dialog) {
        DWORD uiThread = GetWindowThreadProcessId(dialog, nullptr);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.command);
            if (!row.opensAbout) {
                // Sent, not posted: the call returns after the command was handled, so finding no
                // box straight afterwards means that none was opened.
                SendMessageA(dialog, WM_SYSCOMMAND, row.command, 0);
                EXPECT_EQ(FindDialog(uiThread, dialog), nullptr);
                continue;
            }
            // Posted, because the handler stays in the About box's modal loop; a sent message
            // would not return until the box closed, and this script is what closes it.
            PostMessageA(dialog, WM_SYSCOMMAND, row.command, 0);
            HWND about = WaitForDialog(uiThread, dialog);
            ASSERT_NE(about, nullptr);
            EXPECT_EQ(Text(about), "About vesmark");
            EXPECT_EQ(ItemText(about, IDC_VERSION), "Vesmark version 1.00E");
            EXPECT_FALSE(IsWindowEnabled(dialog)) << "the About box is modal over the main dialog";
            PressKey(about, VK_RETURN);
            // One main dialog serves all rows, so the box must be gone before the next row looks
            // for a new one.
            EXPECT_TRUE(WaitUntilGone(about));
            EXPECT_TRUE(IsWindowEnabled(dialog));
        }
        PressKey(dialog, VK_ESCAPE);
    });
}

TEST(MainDialog, EnterOrEscapeInAListEndsIt)
{
    struct Row {
        int list;
        UINT key;
        INT_PTR result;
        const char* mapNameAfter;  // OK copies the controls back first
    };
    const Row rows[] = {
        {IDC_PLAYERS, VK_RETURN, IDOK, "typed"},
        {IDC_ACTIONS, VK_RETURN, IDOK, "typed"},
        {IDC_PLAYERS, VK_ESCAPE, IDCANCEL, ""},
        {IDC_ACTIONS, VK_ESCAPE, IDCANCEL, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.list << " key " << row.key);
        // A new dialog for each row, so a map name copied back by Enter cannot carry over to an
        // Escape row.
        CVesmarkDlg dlg;
        INT_PTR result = RunMainDialog(dlg, [&](HWND dialog) {
            // Changes only the control. The member receives the text if the dialog ends with OK,
            // and keeps its empty string on Cancel.
            SetDlgItemTextA(dialog, IDC_MAP_NAME, "typed");
            HWND list = GetDlgItem(dialog, row.list);
            // The key goes to the list itself, so the row shows that a focused list still lets
            // Enter and Escape reach the dialog.
            windriver::Focus(dialog, list);
            EXPECT_EQ(windriver::FocusOf(dialog), list);
            PressKey(list, row.key);
        });
        EXPECT_EQ(result, row.result);
        EXPECT_STREQ(dlg.m_mapName, row.mapNameAfter);
    }
}

TEST(MainDialog, OtherSystemCommandsAndTheCloseBoxBehaveAsInAnyDialog)
{
    struct Row {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    const Row rows[] = {
        {"Close on the system menu", WM_SYSCOMMAND, SC_CLOSE},
        {"the close box", WM_CLOSE, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CVesmarkDlg dlg;
        // SC_CLOSE does not reduce to the About command, so it has to reach the default handling,
        // which turns it into WM_CLOSE. Both rows therefore end as Cancel.
        INT_PTR result = RunMainDialog(dlg, [&](HWND dialog) { PostMessageA(dialog, row.message, row.wParam, 0); });
        EXPECT_EQ(result, IDCANCEL);
    }
}

TEST(MainDialog, MinimisedIconIsCentredBySignedTruncatingDivision)
{
    struct Row {
        int client;
        int icon;
        int offset;
    };
    // Each offset equals (client - icon + 1) / 2: 100 gives 69 / 2 = 34, 0 gives -31 / 2 = -15 and
    // 16 gives -15 / 2 = -7. Unsigned arithmetic or a right shift would change the rows where the
    // icon is larger than the client area.
    const Row rows[] = {
        {100, 32, 34},
        {101, 32, 35},
        {0, 32, -15},
        {30, 32, 0},  // -1 / 2 truncates to 0, not -1
        {32, 32, 0},
        {16, 32, -7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.client);
        EXPECT_EQ(IconOffset(row.client, row.icon), row.offset);
    }
}
