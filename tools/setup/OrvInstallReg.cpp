// OrvInstallReg: the registration of the installation beside it in the user's registry, for
// orv-setup (InstallReg.h).
//     OrvInstallReg register     registers now, whatever the mark says: what the registry lacks is
//                                added, and nothing the user has is replaced
//     OrvInstallReg unregister   removes the mark, once orv-setup has taken the rest back
// Exit status: 0 done, 1 failed (the log says why), 2 wrong arguments.
#include <orv/platform/Folders.h>
#include <orv/platform/Types.h>

#include "common/InstallReg.h"
#include "common/LogClient.h"

#include <cstdio>
#include <string>

ORV_LOG_MODULE_TEXT("ORVINSTREG");

int main(int argc, char** argv)
{
    const std::string strCommand = argc == 2 ? argv[1] : "";
    if (strCommand == "unregister")
        return SUCCEEDED(InstallRegForget()) ? 0 : 1;
    if (strCommand != "register") {
        std::fputs("usage: OrvInstallReg register|unregister\n", stderr);
        return 2;
    }
    std::string strFolder;
    if (OrvProgramFolder(strFolder) != ERROR_SUCCESS)
        return 1;
    strFolder.pop_back();   // its trailing '/'
    if (FAILED(InstallRegRegister(strFolder, EInstallRegWhen::eAlways))) {
        std::fprintf(stderr, "OrvInstallReg: the registration of %s failed\n", strFolder.c_str());
        return 1;
    }
    return 0;
}
