#include "common/HelpGetSystemDir1.h"

#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <cstring>
#include <string>

char* HelpGetSystemDir(char* out_pPathAndFile, int* inout_piPathAndFile, const char* in_pszFile) noexcept
{
    try {
        if (inout_piPathAndFile == nullptr) {
            LogErrorDev("HelpGetSystemDir1--HelpGetSystemDir - Invalid inout_piPathAndFile");
            ThrowHr(E_INVALIDARG);
        }
        char szSystemDir[MAX_PATH];
        const UINT cchSystemDir = GetSystemDirectory(szSystemDir, sizeof szSystemDir);
        if (cchSystemDir == 0) {
            LogErrorApi("HelpGetSystemDir1--HelpGetSystemDir - GetSystemDirectory Failed = %lu",
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // GetSystemDirectory answers the size it needs when the folder does not fit, so a value of
        // MAX_PATH or more means szSystemDir holds no usable name.
        if (cchSystemDir >= sizeof szSystemDir) {
            LogErrorApi("HelpGetSystemDir1--HelpGetSystemDir - Exceeded szSystemDir String Limit");
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        const std::string strPathAndFile =
            std::string(szSystemDir) + '/' + (in_pszFile != nullptr ? in_pszFile : "");
        const auto cchPathAndFile = static_cast<int>(strPathAndFile.size());
        // The size query returns before out_pPathAndFile is checked, so that pointer may be NULL
        // for it.
        if (*inout_piPathAndFile == 0) {
            *inout_piPathAndFile = cchPathAndFile;
            return nullptr;
        }
        if (out_pPathAndFile == nullptr) {
            LogErrorDev("HelpGetSystemDir1--HelpGetSystemDir - Invalid out_pPathAndFile");
            ThrowHr(E_INVALIDARG);
        }
        // Example: "/usr/lib" (8), '/' (1) and "a.vpi" (5) make 14 characters. A size of 14 is
        // refused, and 15 or more is accepted.
        if (*inout_piPathAndFile <= cchPathAndFile) {
            LogErrorDev("HelpGetSystemDir1--HelpGetSystemDir - Invalid *inout_piPathAndFile");
            ThrowHr(E_INVALIDARG);
        }
        std::memcpy(out_pPathAndFile, strPathAndFile.c_str(), strPathAndFile.size() + 1);
        *inout_piPathAndFile = cchPathAndFile;
        LastHrSet(S_OK);
        return out_pPathAndFile;
    } catch (const CHrError& e) {
        LastHrSet(e.hr);
        return nullptr;
    } catch (...) {
        LogErrorDev("HelpGetSystemDir1--HelpGetSystemDir - Unexpected Exception - Failed");
        LastHrSet(E_UNEXPECTED);
        return nullptr;
    }
}
