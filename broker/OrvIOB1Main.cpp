// The broker program OrvIOB1: the start-up of COrvIOB1App; in the "/BusServer" mode the message loop
// runs until the main window closes.
#include <orv/platform/Version.h>

#include "broker/OrvIOB1App.h"
#include "common/LogClient.h"

#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("ORVIOB1");
ORV_VERSION_RECORD(ORV_LANGUAGE_US_ENGLISH, ORV_CODE_PAGE_UNICODE);

int main(int argc, char** argv)
{
    COrvIOB1App app(argc, argv);
    const bool bRun = app.InitInstance(std::vector<std::string>(argv + 1, argv + argc));
    return app.ExitInstance(bRun ? app.Run() : 0);
}
