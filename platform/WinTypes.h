// The Windows headers as the class library uses them: ANSI entry points, the list
// view and the common dialogs.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
