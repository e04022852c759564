// Our small class library over Win32, for the dialog program.
#pragma once

#include "App.h"
#include "CommandLine.h"
#include "Controls.h"
#include "Dialog.h"
#include "FileDialog.h"
#include "CString.h"
#include "WideText.h"
#include "Wnd.h"
