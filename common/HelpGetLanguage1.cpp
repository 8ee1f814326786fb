/*
 * Reads a module's language from its file's version record. HelpGetNameModuleFileName gives the
 * file name with the extension forced on. The record is then sized, read into a vector and
 * searched for its translation table, whose first four bytes are copied out. RunHr turns each
 * ThrowHr, and any other exception, into the returned HRESULT, and the vector is freed on every
 * path.
 */
#include "common/HelpGetLanguage1.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Version.h>

#include "common/HelpGetName.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// The version block, in memory of its own that is released on every path.
std::vector<BYTE> AllocateBlock(DWORD cbBlock)
{
    try {
        // A std::bad_alloc is logged with ERROR_NOT_ENOUGH_MEMORY and becomes
        // ORVERR1_HR_API_FAILED, the same result the API failures below give.
        return std::vector<BYTE>(cbBlock);
    } catch (const std::bad_alloc&) {
        LogErrorApi("HelpGetLanguage1--HelpGetLanguageFromVersion - GlobalAlloc Failed = %lu",
                    static_cast<unsigned long>(ERROR_NOT_ENOUGH_MEMORY));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
}

} // namespace

HRESULT HelpGetLanguageFromVersion(HMODULE in_hModule, const char* in_pszExtension, DWORD* out_pdwLanguage) noexcept
{
    return RunHr("HelpGetLanguage1--HelpGetLanguageFromVersion - Unexpected Exception", [&] {
        if (in_pszExtension == nullptr) {
            LogErrorDev("HelpGetLanguage1--HelpGetLanguageFromVersion - Invalid in_pszExtension");
            ThrowHr(E_INVALIDARG);
        }
        if (out_pdwLanguage == nullptr) {
            LogErrorDev("HelpGetLanguage1--HelpGetLanguageFromVersion - Invalid out_pdwLanguage");
            ThrowHr(E_INVALIDARG);
        }
        char szFile[MAX_PATH];
        // The buffer's size goes in; on success the name's length comes back, which is not used
        // here.
        DWORD cchFile = sizeof szFile;
        ThrowIfFailed(HelpGetNameModuleFileName(in_hModule, szFile, &cchFile, in_pszExtension));
        DWORD dwHandle = 0;
        const DWORD cbBlock = GetFileVersionInfoSize(szFile, &dwHandle);
        // A size of 0 is how the call reports a file without a version record or one it cannot
        // read.
        if (cbBlock == 0) {
            LogErrorApi("HelpGetLanguage1--HelpGetLanguageFromVersion - GetFileVersionInfoSize Failed = %lu",
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        std::vector<BYTE> block = AllocateBlock(cbBlock);
        if (!GetFileVersionInfo(szFile, dwHandle, cbBlock, block.data())) {
            LogErrorApi("HelpGetLanguage1--HelpGetLanguageFromVersion - GetFileVersionInfo Failed = %lu",
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        void* pTranslation = nullptr;
        UINT cbTranslation = 0;
        // The translation value is an array of DWORD entries; a value shorter than one entry
        // counts as a failure rather than being read past.
        if (!VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &pTranslation, &cbTranslation) ||
            cbTranslation < sizeof(DWORD)) {
            LogErrorApi("HelpGetLanguage1--HelpGetLanguageFromVersion - VerQueryValue Failed");
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // out_pdwLanguage is written only here, after every check has passed.
        std::memcpy(out_pdwLanguage, pTranslation, sizeof(DWORD));
        return LastHrSet(S_OK);
    });
}
