// The broker program OrvIOB1: the start-up of COrvIOB1App; in the "/BusServer" mode the message loop
// runs until the main window closes, and then, when the installation was replaced meanwhile, the
// new version of the program runs in this process.
#include <orv/platform/Version.h>

#include "broker/app/OrvIOB1App.h"
#include "broker/mainframe/MainFrame.h"
#include "common/LogClient.h"

#include <malloc.h>

#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("ORVIOB1");
ORV_VERSION_RECORD(ORV_LANGUAGE_US_ENGLISH, ORV_CODE_PAGE_UNICODE);

// Blocks of this size and more (received pages, the formatters' buffers) are mapped for
// themselves and go back to the system when freed. Left to itself, the allocator raises this
// bound to the largest block freed so far and then keeps up to twice that for itself: a resident
// program that has received one large page would stay that large.
constexpr int LARGE_BLOCK_BYTES = 1024 * 1024;

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK_BYTES);
    const std::vector<std::string> astrCommand(argv, argv + argc);   // before Qt takes out its own
    int iExitCode = 0;
    {
        COrvIOB1App app(argc, argv);
        const bool bRun = app.InitInstance(std::vector<std::string>(argv + 1, argv + argc));
        iExitCode = app.ExitInstance(bRun ? app.Run() : 0);
    }
    // Everything of the broker's is let go by now: the new version starts as on a first start.
    return iExitCode == IOB_EXIT_RESTART ? IobRunNewVersion(astrCommand) : iExitCode;
}
