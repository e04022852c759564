// Resource numbers of vesmark.rc and the system menu's About item.
#pragma once

#define IDD_ABOUT      100
#define IDS_ABOUT_MENU 101
#define IDD_MAIN       102
#define IDI_MAIN       128

// System-menu command of the About item; Windows uses the four low bits itself.
#define IDM_ABOUT 0x0010

#define IDC_LOAD_REPLAY 1003
#define IDC_PLAYERS     1007
#define IDC_MAP_NAME    1008
#define IDC_DURATION    1009
#define IDC_TITLE       1010
#define IDC_ACTIONS     1011
// The About box's version line; its own dialog, so it may share the number.
#define IDC_VERSION 1011
