// Resource numbers of vesmark.rc and the system menu's About item.
#pragma once

#define IDD_ABOUT      100
#define IDS_ABOUT_MENU 101
#define IDD_MAIN       102
#define IDD_DETAILS    103
#define IDI_MAIN       128
// The main dialog's keys: Ctrl+D for Game details.
#define IDR_MAIN_KEYS  129

// System-menu command of the About item; Windows uses the four low bits itself.
#define IDM_ABOUT 0x0010
// The Game details item, just above About. 0x0020 stays a command that opens
// nothing, as it always was.
#define IDM_DETAILS 0x0030

#define IDC_LOAD_REPLAY 1003
#define IDC_PLAYERS     1007
#define IDC_MAP_NAME    1008
#define IDC_DURATION    1009
#define IDC_TITLE       1010
#define IDC_ACTIONS     1011
// The About box's version line; its own dialog, so it may share the number.
#define IDC_VERSION 1011

// The Game details window.
#define IDC_DETAILS_WINNER   1020
#define IDC_DETAILS_SETTINGS 1021
#define IDC_DETAILS_RESULTS  1022
#define IDC_DETAILS_CHAT     1023
#define IDC_DETAILS_PLAYER   1024
#define IDC_DETAILS_BUILD    1025
#define IDC_DETAILS_HEROES   1026
#define IDC_DETAILS_CHART    1027
#define IDC_DETAILS_TABS     1028
#define IDC_DETAILS_GAME     1029
#define IDC_DETAILS_IDS      1030
#define IDC_DETAILS_MAPNOTE  1031
