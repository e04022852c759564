// How long the Load Replay command takes on a replay of 10^5 entries (or as many
// as asked for), through the
// real main dialog and open-file dialog: from the moment the file is chosen (Open
// pressed) to the display updated and the actions list painted. Beside it, for
// the picture, the load alone and the two ways of giving an owner-data list its
// 10^5 rows (InsertItem one by one, LVM_SETITEMCOUNT once), and how many cell
// texts the list asked for while the command ran and while it painted.
// Not a test: run it by hand (scripts/win-load-bench.sh).
//   dialog_load_bench [repetitions [entries]]
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ReplayWriter.h"
#include "VesmarkApp.h"
#include "VesmarkDlg.h"
#include "WindowDriver.h"

using namespace fixture;

namespace {

int kEntries = 100000;

uint32_t seed = 12345;
uint32_t Next(uint32_t range)
{
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
}

// A game of four players, each giving one command every quarter second (selects,
// orders with a point and a target, abilities, hot keys), and their leaving.
Bytes BenchReplay()
{
    ReplayPlan plan;
    GameHeaderPlan& header = plan.header;
    header.hostId = 1;
    header.hostName = "Grubby";
    header.playerCount = 4;
    header.gameType = 9;
    for (uint8_t id = 2; id <= 4; ++id) {
        OtherPlayer other;
        other.id = id;
        other.name = "Player " + std::to_string(id);
        header.others.push_back(other);
    }
    header.slots = {{1, 0, 0, 0, 2}, {2, 0, 1, 1, 4}, {3, 0, 0, 2, 1}, {4, 0, 1, 3, 8}};

    DataWriter data;
    const int slots = (kEntries - 4) / 4;
    for (int slot = 0; slot < slots; ++slot) {
        std::vector<Bytes> commands;
        for (uint8_t player = 1; player <= 4; ++player) {
            ByteWriter w;
            switch (Next(4)) {
            case 0:
                w.U8(0x16).U8(0x01).U16(2).U32(0x1000 + Next(80)).U32(0x1001).U32(0x2000).U32(0x2001);
                break;
            case 1:
                w.U8(0x12).U8(0x40).U8(0x03).U8(0).U16(0).U32(0x45000000 + Next(4096)).U32(0xC5000000).U32(0x1000 + Next(80)).U32(0x1001);
                break;
            case 2:
                w.U8(0x10).U8(0x40).Raw({'o', 'e', 'p', 'o'}).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
                break;
            default:
                w.U8(0x18).U8(static_cast<uint8_t>(Next(10))).U8(0x03);
                break;
            }
            commands.push_back(CommandBlock(player, w.Get()));
        }
        data.TimeSlot(250, commands);
    }
    for (uint8_t player = 1; player <= 4; ++player)
        data.LeaveGame(player);
    data.End();
    plan.data = data.Get();
    plan.durationMs = static_cast<uint32_t>(slots) * 250;
    return ReplayBytes(plan);
}

double Seconds()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Figures {
    std::vector<double> ms;
    void Add(double value) { ms.push_back(value); }
    void Print(const char* what) const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        printf("%-58s min %8.1f ms  median %8.1f ms  (%zu runs)\n", what, sorted.front(),
               sorted[sorted.size() / 2], sorted.size());
    }
};

// Cell requests that reach the main dialog, counted on its way in.
WNDPROC dialogProc = nullptr;
std::atomic<int> cellRequests{0};

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        // The dialog is a Unicode window: its list asks with the W code.
        if (header->idFrom == IDC_ACTIONS && (header->code == LVN_GETDISPINFOW || header->code == LVN_GETDISPINFOA))
            ++cellRequests;
    }
    return CallWindowProcA(dialogProc, window, message, wParam, lParam);
}

// An owner-data list of the actions list's style, hidden, for the two ways of
// setting its rows.
void MeasureRows(int repetitions)
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    Figures oneByOne, setCount;
    for (int r = 0; r < repetitions; ++r) {
        HWND hwnd = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT | LVS_OWNERDATA, 0, 0, 600, 400,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        CListCtrl list;
        list.Attach(hwnd);
        list.InsertColumn(0, "Time", LVCFMT_LEFT, 60);
        double start = Seconds();
        list.DeleteAllItems();
        for (int i = 0; i < kEntries; ++i)
            list.InsertItem(LVIF_TEXT | LVIF_IMAGE, i, "", 0, 0, 0, 0);
        oneByOne.Add((Seconds() - start) * 1000);
        int inserted = list.GetItemCount();
        start = Seconds();
        list.DeleteAllItems();
        list.SetItemCount(kEntries);
        setCount.Add((Seconds() - start) * 1000);
        if (inserted != kEntries || list.GetItemCount() != kEntries)
            printf("rows: %d inserted, %d set\n", inserted, list.GetItemCount());
        DestroyWindow(list.Detach());
    }
    oneByOne.Print("the rows of an owner-data list, InsertItem one by one");
    setCount.Print("the rows of an owner-data list, LVM_SETITEMCOUNT");
}

void MeasureLoadAlone(const std::string& path, int repetitions)
{
    Figures figures;
    for (int r = 0; r < repetitions; ++r) {
        Replay replay;
        double start = Seconds();
        bool loaded = LoadReplay(&replay, path.c_str());
        figures.Add((Seconds() - start) * 1000);
        if (!loaded || replay.actions.count != kEntries)
            printf("LoadReplay: %s, %d entries\n", loaded ? "loaded" : "failed", replay.actions.count);
    }
    figures.Print("LoadReplay alone");
}

void MeasureDialog(const std::string& path, int repetitions)
{
    Figures figures;
    std::vector<int> duringLoad, whilePainting;
    CVesmarkDlg dlg;
    theApp.m_pMainWnd = &dlg;
    windriver::RunWithScript([&] { return dlg.DoModal(); }, [&](HWND dialog) {
        DWORD uiThread = GetWindowThreadProcessId(dialog, nullptr);
        HWND actions = GetDlgItem(dialog, IDC_ACTIONS);
        dialogProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProc)));
        for (int r = 0; r < repetitions; ++r) {
            PostMessageA(GetDlgItem(dialog, IDC_LOAD_REPLAY), BM_CLICK, 0, 0);
            HWND fileDialog = windriver::WaitForDialog(uiThread, dialog);
            if (fileDialog == nullptr) {
                printf("no file dialog\n");
                break;
            }
            SetDlgItemTextA(fileDialog, windriver::kFileNameBox, path.c_str());
            cellRequests = 0;
            double start = Seconds();
            PostMessageA(fileDialog, WM_COMMAND, IDOK, 0);
            // Once the file dialog is gone, the dialog's thread answers only after
            // the command has returned to the modal loop.
            while (IsWindow(fileDialog))
                Sleep(0);
            SendMessageA(dialog, WM_NULL, 0, 0);
            int requestsDuringLoad = cellRequests;
            RedrawWindow(actions, nullptr, nullptr, RDW_UPDATENOW);
            figures.Add((Seconds() - start) * 1000);
            duringLoad.push_back(requestsDuringLoad);
            whilePainting.push_back(cellRequests - requestsDuringLoad);
            int rows = static_cast<int>(SendMessageA(actions, LVM_GETITEMCOUNT, 0, 0));
            if (rows != kEntries)
                printf("the actions list has %d rows\n", rows);
        }
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dialogProc));
        windriver::PressKey(dialog, VK_ESCAPE); });
    theApp.m_pMainWnd = nullptr;
    figures.Print("whole command: file chosen -> display updated and painted");
    printf("cell texts asked for while the command ran:");
    for (int n : duringLoad)
        printf(" %d", n);
    printf("\ncell texts asked for while the list painted:");
    for (int n : whilePainting)
        printf(" %d", n);
    printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    int repetitions = argc > 1 ? atoi(argv[1]) : 5;
    if (repetitions < 1)
        repetitions = 1;
    if (argc > 2 && atoi(argv[2]) >= 8)
        kEntries = atoi(argv[2]);
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof(temp), temp);
    std::string path = std::string(temp) + "vesmark-dialog-bench.w3g";
    Bytes bytes = BenchReplay();
    WriteFileBytes(path, bytes);
    printf("replay: %d entries, %zu bytes in %s\n", kEntries, bytes.size(), path.c_str());

    MeasureLoadAlone(path, repetitions);
    // Inserted one by one, a million rows take minutes: the list's own cost.
    if (kEntries <= 100000)
        MeasureRows(repetitions);
    MeasureDialog(path, repetitions);
    DeleteFileA(path.c_str());
    return 0;
}
