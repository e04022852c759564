// The Load Replay command of the main dialog.
#include "VesmarkDlg.h"

void CVesmarkDlg::OnLoadReplay()
{
    // Not wired yet: the command chooses and loads a replay, then fills the display.
}
