// The Save-to-File Assistant OrvKSTFA: the application object when the command shows the main
// dialog, and COrvKSTFAApp from start-up to exit.
#include <orv/platform/Version.h>
#include <orv/ui/Application.h>

#include "assistant/OrvKSTFAApp.h"
#include "common/InstallReg.h"
#include "common/LogClient.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("ORVKSTFA");
ORV_VERSION_RECORD(ORV_LANGUAGE_US_ENGLISH, ORV_CODE_PAGE_UNICODE);

int main(int argc, char** argv)
{
    const std::vector<std::string> astrArgs(argv + 1, argv + argc);
    std::unique_ptr<COrvUiApplication> pApplication;
    if (KSTFAShowsDialog(KSTFAParseCommandLine(astrArgs))) {   // the registry commands run without a display
        InstallRegAtStart();   // a user's first start of an installed system registers it
        try {
            pApplication = std::make_unique<COrvUiApplication>(argc, argv);
        } catch (const std::exception&) {
            return 1;
        }
    }
    COrvKSTFAApp app;
    return app.InitInstance(astrArgs);
}
