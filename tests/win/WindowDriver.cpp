/*
 * Finds dialogs by polling the windows of a thread and works them through messages and keyboard
 * input. RunWithScript ties the parts together: the calling thread runs the modal loop while a
 * second thread waits for the dialog, hands it to the script and then cancels what is still open.
 * The two threads share only what the lambda captures by reference, so the second is joined before
 * the function returns.
 */
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace windriver {

namespace {
struct Search {
    HWND owner;
    HWND found;
};

// "#32770" is the window class of system dialogs. GetWindow gives null for a window without an
// owner, so a null owner in the search matches just those.
BOOL CALLBACK MatchDialog(HWND window, LPARAM lParam)
{
    Search* search = reinterpret_cast<Search*>(lParam);
    char className[16] = "";
    GetClassNameA(window, className, sizeof(className));
    if (strcmp(className, "#32770") == 0 && IsWindowVisible(window) &&
        GetWindow(window, GW_OWNER) == search->owner) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectDialog(HWND window, LPARAM lParam)
{
    char className[16] = "";
    GetClassNameA(window, className, sizeof(className));
    if (strcmp(className, "#32770") == 0)
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
    return TRUE;
}

// Collects first and posts afterwards, so no dialog closes during the enumeration. Posting doesn't
// wait for the dialog's thread. Hidden and owned dialogs are included.
void CancelAll(DWORD threadId)
{
    std::vector<HWND> dialogs;
    EnumThreadWindows(threadId, CollectDialog, reinterpret_cast<LPARAM>(&dialogs));
    for (HWND dialog : dialogs)
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}
}  // namespace

HWND FindDialog(DWORD threadId, HWND owner)
{
    Search search = {owner, nullptr};
    EnumThreadWindows(threadId, MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForDialog(DWORD threadId, HWND owner, int timeoutMs)
{
    // Checks before sleeping, so a timeout of 0 still looks once and 100 looks six times.
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        if (HWND dialog = FindDialog(threadId, owner))
            return dialog;
        Sleep(20);
    }
    return nullptr;
}

bool WaitUntilGone(HWND window, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        if (!IsWindow(window))
            return true;
        Sleep(20);
    }
    return false;
}

INT_PTR RunWithScript(const std::function<INT_PTR()>& runModal,
                      const std::function<void(HWND dialog)>& script)
{
    // Taken here because inside the lambda it would name the driver thread, which owns no dialogs.
    DWORD uiThread = GetCurrentThreadId();
    std::thread driver([&] {
        HWND dialog = WaitForDialog(uiThread, nullptr);
        if (dialog == nullptr) {
            ADD_FAILURE() << "no dialog showed";
        } else {
            script(dialog);
            if (!WaitUntilGone(dialog, 3000))
                ADD_FAILURE() << "the script left the dialog open";
        }
        // Repeats because closing one dialog may bring up another; up to 50 rounds of 100 ms.
        for (int attempt = 0; attempt < 50 && FindDialog(uiThread, nullptr) != nullptr; ++attempt) {
            CancelAll(uiThread);
            Sleep(100);
        }
    });
    INT_PTR result = runModal();
    driver.join();
    return result;
}

std::string Text(HWND window)
{
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

std::string ItemText(HWND dialog, int id)
{
    return Text(GetDlgItem(dialog, id));
}

void Focus(HWND dialog, HWND control)
{
    // TRUE says that the first parameter is a control's handle and not a direction to move in.
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

HWND FocusOf(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

void PressKey(HWND target, UINT virtualKey)
{
    // The low word is the repeat count and the scan code starts at bit 16; a release also sets
    // bits 30 and 31, for "was down" and "going up".
    UINT scanCode = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
    PostMessageA(target, WM_KEYDOWN, virtualKey, 1 | (scanCode << 16));
    PostMessageA(target, WM_KEYUP, virtualKey, 1 | (scanCode << 16) | 0xC0000000u);
}

bool PressCtrlKey(HWND window, UINT virtualKey)
{
    SetForegroundWindow(GetAncestor(window, GA_ROOT));
    INPUT keys[4] = {};
    // Ctrl has to enclose the key: the first two entries press, the last two release in reverse
    // order.
    const WORD order[4] = {VK_CONTROL, static_cast<WORD>(virtualKey), static_cast<WORD>(virtualKey), VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = order[i];
        keys[i].ki.wScan = static_cast<WORD>(MapVirtualKeyA(order[i], MAPVK_VK_TO_VSC));
        keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
    }
    return SendInput(4, keys, sizeof(INPUT)) == 4;
}

}  // namespace windriver
