// The broker's part of the installation's test (InstallTest.cpp): Help in its Communication
// Initialization Error, as the button calls it.
#include "broker/dialogs/CommInitErr.h"

void InstallPressCommInitErrHelp()
{
    CCommInitErr dlg(0, PortState::ErrorCantListen);
    dlg.OnInitDialog();
    dlg.OnHelp();
}
