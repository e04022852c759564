// The Windows headers as the class library uses them: the list view, the
// common dialogs, and the shell's dropped files and argument splitting. The
// library calls the W entry points by name (its texts are UTF-8, WideText.h), so
// nothing depends on UNICODE being defined.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
