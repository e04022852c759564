// The application: runs the main dialog and ends with it.
#pragma once

#include "Platform.h"

class CVesmarkApp : public CWinApp {
public:
    CVesmarkApp();

    // Runs the main dialog modally, opening the replay that the first argument
    // names; always FALSE, so the program ends with it.
    BOOL InitInstance() override;
};

extern CVesmarkApp theApp;
