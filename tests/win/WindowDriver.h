// Drives dialogs as a person would, from a second thread: the test's own thread
// runs the modal loop, the script finds the windows, reads them and sends them
// keys and commands through messages.
#pragma once

#include <functional>
#include <string>

#include "WinTypes.h"

namespace windriver {

// The file-name box (cmb13) of the system's open-file dialog.
const int kFileNameBox = 0x47C;

// Runs `runModal` on this thread and, once a dialog of this thread shows, `script`
// with its window on a second thread. The script is expected to close the dialog;
// whatever it leaves open is cancelled (and reported), so a test cannot hang.
INT_PTR RunWithScript(const std::function<INT_PTR()>& runModal,
                      const std::function<void(HWND dialog)>& script);

// The visible dialog of the thread whose owner is `owner` (null: a top-level
// one), waited for up to timeoutMs; null when none showed.
HWND WaitForDialog(DWORD threadId, HWND owner, int timeoutMs = 15000);
// The same without waiting.
HWND FindDialog(DWORD threadId, HWND owner);
// True once the window no longer exists.
bool WaitUntilGone(HWND window, int timeoutMs = 15000);

std::string Text(HWND window);
std::string ItemText(HWND dialog, int id);
// Gives the control the focus the way Tab would (WM_NEXTDLGCTL).
void Focus(HWND dialog, HWND control);
// The window with the keyboard focus in the thread that owns `window`.
HWND FocusOf(HWND window);
// A key press and release, as the keyboard would post them to `target`.
void PressKey(HWND target, UINT virtualKey);
// Ctrl and a key through the keyboard's own input (SendInput), to the window
// brought to the foreground: accelerators read the state of Ctrl, which posted
// messages do not set. True when the input went in.
bool PressCtrlKey(HWND window, UINT virtualKey);

}  // namespace windriver
