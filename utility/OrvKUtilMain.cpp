// The configuration utility OrvKUtil: the application object, when a display can be had, and
// CKPCUtilApp from start-up to exit.
#include <orv/platform/Version.h>
#include <orv/ui/Application.h>

#include "common/InstallReg.h"
#include "common/LogClient.h"
#include "utility/KPCUtilApp.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("ORVKUTIL");
ORV_VERSION_RECORD(ORV_LANGUAGE_US_ENGLISH, ORV_CODE_PAGE_UNICODE);

int main(int argc, char** argv)
{
    const std::vector<std::string> astrArgs(argv + 1, argv + argc);
    const EKUtilCommand eCommand = KUtilParseCommandLine(astrArgs);
    if (eCommand != EKUtilCommand::eRegServer && eCommand != EKUtilCommand::eUnregServer)
        InstallRegAtStart();   // a user's first start of an installed system registers it
    std::unique_ptr<COrvUiApplication> pApplication;
    if (OrvUiHasDisplay()) {   // the registry modes run without one
        try {
            pApplication = std::make_unique<COrvUiApplication>(argc, argv);
        } catch (const std::exception&) {
            return 1;
        }
    }
    CKPCUtilApp app;
    return app.InitInstance(astrArgs);
}
