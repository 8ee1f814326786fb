// The firmware updater program OrvKUpdt (UpdaterApp.h): its Qt user interface around the
// application.
#include <orv/ui/Application.h>

#include "common/LogClient.h"
#include "updater/ProgDlgView.h"
#include "updater/PropPageView.h"
#include "updater/UpdaterApp.h"

ORV_LOG_MODULE_TEXT("ORVKUPDT");

int main(int argc, char** argv)
{
    COrvUiApplication app(argc, argv);
    CUpdaterApp updater({
        [](CKUpdateDlg& dlg) { return KUpdateDlgView(dlg)->exec(); },
        &CProgDlgView::Run,
        [] { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50); },
    });
    return updater.Run(argc, argv);
}
