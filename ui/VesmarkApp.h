// The application: runs the main dialog and ends with it.
#pragma once

#include "Platform.h"

class CVesmarkApp : public CWinApp {
public:
    CVesmarkApp();

    // Runs the main dialog modally; always FALSE, so the program ends with it.
    BOOL InitInstance() override;
};

extern CVesmarkApp theApp;
