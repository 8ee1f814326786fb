/*
 * Derives module and file names into the caller's buffers. Each entry point checks its pointers
 * and fills the buffer, from GetModuleFileName, from the text before the last '/', or from
 * GetFileTitle. ForceExtension then appends the requested extension in place when the name lacks
 * it and the buffer has room. Every result is also stored with LastHrSet, and on success the
 * in/out size is replaced by the name's length.
 */
#include "common/HelpGetName.h"

#include <orv/platform/FileTitle.h>
#include <orv/platform/LastError.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <strings.h>

#include <cstring>

namespace {

constexpr char SEPARATOR = '/';

// Compares only the last strlen(pszEnd) characters, without regard to case: "APP.EXE" ends with
// ".exe".
bool EndsWithNoCase(const char* psz, size_t cch, const char* pszEnd)
{
    const size_t cchEnd = std::strlen(pszEnd);
    return cch >= cchEnd && strcasecmp(psz + cch - cchEnd, pszEnd) == 0;
}

// Appends the extension to the name of cchName characters in a buffer of cchBuffer unless the name
// ends with it. False, with the name unchanged, when the longer name and its terminator do not
// fit. On return cchName is the name's length.
bool ForceExtension(char* pszName, size_t& cchName, size_t cchBuffer, const char* pszExtension)
{
    // A null extension, or a name that already ends with it, leaves the name as it is and
    // succeeds.
    if (pszExtension == nullptr || EndsWithNoCase(pszName, cchName, pszExtension))
        return true;
    const size_t cchExtension = std::strlen(pszExtension);
    // Example: "app" (3) with ".exe" (4) needs 3 + 4 + 1 = 8 characters. A buffer of 8 takes
    // "app.exe" and cchName becomes 7; a buffer of 7 is refused.
    if (cchName + cchExtension + 1 > cchBuffer)
        return false;
    std::memcpy(pszName + cchName, pszExtension, cchExtension + 1);
    cchName += cchExtension;
    return true;
}

} // namespace

HRESULT HelpGetNameModuleFileName(HMODULE in_hModule, char* out_pszFilename, DWORD* inout_pdwSize,
                                  const char* in_pszExtension) noexcept
{
    if (out_pszFilename == nullptr) {
        LogErrorDev("HelpGetName--HelpGetNameModuleFileName - Invalid out_pszFilename");
        return LastHrSet(E_INVALIDARG);
    }
    if (inout_pdwSize == nullptr) {
        LogErrorDev("HelpGetName--HelpGetNameModuleFileName - Invalid inout_pdwSize");
        return LastHrSet(E_INVALIDARG);
    }
    const DWORD cchName = GetModuleFileName(in_hModule, out_pszFilename, *inout_pdwSize);
    // A name that filled the buffer was cut: no name to hand out.
    if (cchName == 0 || cchName >= *inout_pdwSize) {
        // A length of 0 carries the system's error, and a cut name is logged as
        // ERROR_INSUFFICIENT_BUFFER; both return ORVERR1_HR_API_FAILED.
        const DWORD dwError = cchName == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        LogErrorApi("HelpGetName--HelpGetNameModuleFileName - Failed = %lu", static_cast<unsigned long>(dwError));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    size_t cchForced = cchName;
    if (!ForceExtension(out_pszFilename, cchForced, *inout_pdwSize, in_pszExtension)) {
        LogErrorDev("HelpGetName--HelpGetNameModuleFileName - Output String Too Small For Adjusted Output - Failed");
        return LastHrSet(E_INVALIDARG);
    }
    *inout_pdwSize = static_cast<DWORD>(cchForced);
    return LastHrSet(S_OK);
}

HRESULT HelpGetNameFilePath(const char* in_pszPathAndFile, char* out_pszPath, WORD* inout_pwBuf) noexcept
{
    if (in_pszPathAndFile == nullptr) {
        LogErrorDev("HelpGetName--HelpGetNameFilePath - Invalid in_pszPathAndFile");
        return LastHrSet(E_INVALIDARG);
    }
    if (out_pszPath == nullptr) {
        LogErrorDev("HelpGetName--HelpGetNameFilePath - Invalid out_pszPath");
        return LastHrSet(E_INVALIDARG);
    }
    if (inout_pwBuf == nullptr) {
        LogErrorDev("HelpGetName--HelpGetNameFilePath - Invalid inout_pwBuf");
        return LastHrSet(E_INVALIDARG);
    }
    // Example: "/opt/app/x.vpi" has its last '/' at index 8, so the folder is "/opt/app" (8
    // characters) and the buffer needs at least 9. For "x.vpi" the folder is "" and the buffer
    // needs 1.
    const char* const pszSeparator = std::strrchr(in_pszPathAndFile, SEPARATOR);
    const size_t cchPath = pszSeparator != nullptr ? static_cast<size_t>(pszSeparator - in_pszPathAndFile) : 0;
    if (cchPath + 1 > *inout_pwBuf) {
        LogErrorDev("HelpGetName--HelpGetNameFilePath - Invalid *inout_pwBuf");
        return LastHrSet(E_INVALIDARG);
    }
    std::memcpy(out_pszPath, in_pszPathAndFile, cchPath);
    out_pszPath[cchPath] = '\0';
    *inout_pwBuf = static_cast<WORD>(cchPath);
    return LastHrSet(S_OK);
}

HRESULT HelpGetNameFileTitle(const char* in_pszPathAndFile, char* out_pszTitle, WORD* inout_pwBuf,
                             const char* in_pszExtension) noexcept
{
    if (out_pszTitle == nullptr) {
        LogErrorDev("HelpGetName--HelpGetNameFileTitle - Invalid out_pszTitle");
        return LastHrSet(E_INVALIDARG);
    }
    if (inout_pwBuf == nullptr) {
        LogErrorDev("HelpGetName--HelpGetNameFileTitle - Invalid inout_pwBuf");
        return LastHrSet(E_INVALIDARG);
    }
    // GetFileTitle answers 0 on success and a negative value on error. When the buffer is too
    // small, it answers the positive size the title needs.
    const short sResult = GetFileTitle(in_pszPathAndFile, out_pszTitle, *inout_pwBuf);
    if (sResult < 0) {
        LogErrorApi("HelpGetName--HelpGetNameFileTitle - GetFileTitle Failed = %i", static_cast<int>(sResult));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    size_t cchTitle = sResult == 0 ? std::strlen(out_pszTitle) : 0;
    // A buffer too small for the title and one too small for the forced extension both give
    // E_INVALIDARG; cchTitle is 0 in the first case but is not used.
    if (sResult > 0 || !ForceExtension(out_pszTitle, cchTitle, *inout_pwBuf, in_pszExtension)) {
        LogErrorDev("HelpGetName--HelpGetNameFileTitle - String Too Small - Failed");
        return LastHrSet(E_INVALIDARG);
    }
    *inout_pwBuf = static_cast<WORD>(cchTitle);
    return LastHrSet(S_OK);
}
