/*
 * Loads a module's language library and tracks it in module-wide globals. HelpResDllLoad takes the
 * module file's folder and title, reads a language name from the INI file beside the module or
 * from the registry, accepts only a plain name, and loads
 * "<folder>/<language>/<title>_<language>.so". The handle and language are stored only after a
 * successful load. A second load while one is held is refused, so each Load is followed by one
 * Unload. The Afx pair wraps the same calls and also swaps the module's resource handle, saving
 * the previous one for the unload to restore.
 */
#include "common/HelpResDll.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Profile.h>
#include <orv/platform/StringTable.h>

#include "common/DynOrvReg1.h"
#include "common/HelpGetName.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"

#include <string>
#include <string_view>
#include <utility>

namespace {

// Win32 codes in their HRESULT form, as Load returns them.
constexpr HRESULT HR_ALREADY_INITIALIZED = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
constexpr HRESULT HR_MOD_NOT_FOUND = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);

// The module's language library and the resource module it replaced; module data, used from the
// module's start-up and exit only.
HMODULE g_hResDll = nullptr;
// Written only by HelpResDllAfxLoad and read only by HelpResDllAfxUnload.
HINSTANCE g_hResourcePrevious = nullptr;
std::string g_strLanguage;   // g_hResDll's

// The module's folder and its title without the extension.
struct CModuleNames {
    std::string strFolder;
    std::string strTitle;
};

HRESULT GetModuleNames(HMODULE hModule, const char* pszExtension, CModuleNames& out_names)
{
    char szFile[MAX_PATH];
    DWORD cchFile = sizeof szFile;
    HRESULT hr = HelpGetNameModuleFileName(hModule, szFile, &cchFile, pszExtension);
    if (FAILED(hr))
        return hr;
    char szTitle[MAX_PATH];
    WORD cchTitle = sizeof szTitle;
    hr = HelpGetNameFileTitle(szFile, szTitle, &cchTitle, pszExtension);
    if (FAILED(hr))
        return hr;
    char szFolder[MAX_PATH];
    WORD cchFolder = sizeof szFolder;
    hr = HelpGetNameFilePath(szFile, szFolder, &cchFolder);
    if (FAILED(hr))
        return hr;
    // The title ends with the forced extension: the library is named after what precedes it.
    std::string_view strTitle(szTitle, cchTitle);
    if (pszExtension != nullptr)
        strTitle.remove_suffix(std::string_view(pszExtension).size());
    out_names.strFolder.assign(szFolder, cchFolder);
    out_names.strTitle.assign(strTitle);
    return S_OK;
}

void ReadIniLanguage(const std::string& strFolder, char (&out_szLanguage)[MAX_PATH])
{
    const std::string strIni = strFolder + "/ORVLANG.INI";
    // The default is empty, so a missing or empty entry copies 0 characters and ends the load with
    // HR_MOD_NOT_FOUND.
    if (GetPrivateProfileString("OrvShared", "Language", "", out_szLanguage, MAX_PATH, strIni.c_str()) == 0) {
        LogErrorDev("HelpResDll--HelpResDllLoad - Unable To Retrieve INI Language Entry - Failed");
        ThrowHr(HR_MOD_NOT_FOUND);
    }
}

// Read quietly through the registry helpers' library, loaded for this read only; a failure (no
// Language set, at every start of a plug-in in English) is returned as it is.
HRESULT ReadRegistryLanguage(char (&out_szLanguage)[MAX_PATH])
{
    // Only the HelpRegGetSz slot is requested; every other function pointer of the loader is
    // passed as null.
    PFNHELPREGGETSZ pfnHelpRegGetSz = nullptr;
    const HRESULT hr = DynOrvReg1Load(nullptr, &pfnHelpRegGetSz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
    if (FAILED(hr))
        return hr;
    const CDynOrvReg1Loaded reg1Load;
    // The whole MAX_PATH buffer is offered; the last argument 0 keeps the read quiet.
    DWORD cbLanguage = MAX_PATH;
    return pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared", "Language", out_szLanguage,
                           &cbLanguage, 0);
}

// The language names a folder and part of the name of a library that is then loaded and run, and
// comes from a file or a setting: only a plain name is taken, never a path.
bool IsPlainLanguage(std::string_view strLanguage)
{
    if (strLanguage.empty())
        return false;
    // For example, "de" and "pt-BR" pass, while "../de" fails on '.' and "de/x" fails on '/'.
    for (const char ch : strLanguage) {
        const bool bPlain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                            ch == '-' || ch == '_';
        if (!bPlain)
            return false;
    }
    return true;
}

} // namespace

HRESULT HelpResDllLoad(int in_eLangLoc, HMODULE in_hModule, const char* in_pszExtension) noexcept
{
    return RunHr("HelpResDll--HelpResDllLoad - Unexpected Exception", [&] {
        // Checked first, so a held library is never overwritten and its handle never lost.
        if (g_hResDll != nullptr) {
            LogErrorDev("HelpResDll--HelpResDllLoad - Already Initialized - Failed");
            ThrowHr(HR_ALREADY_INITIALIZED);
        }
        CModuleNames names;
        const HRESULT hr = GetModuleNames(in_hModule, in_pszExtension, names);
        if (FAILED(hr)) {
            LogErrorDev("HelpResDll--HelpResDllLoad - Failed");
            ThrowHr(hr);
        }
        char szLanguage[MAX_PATH] = "";
        switch (in_eLangLoc) {
        case eLangLocIni:
            ReadIniLanguage(names.strFolder, szLanguage);
            break;
        case eLangLocRegistry:
            // A registry failure is returned as it is rather than thrown, and is not logged here.
            if (const HRESULT hrRead = ReadRegistryLanguage(szLanguage); FAILED(hrRead))
                return hrRead;
            break;
        default:
            LogErrorDev("HelpResDll--HelpResDllLoad - Invalid in_eLangLoc = %i - Failed", in_eLangLoc);
            ThrowHr(E_INVALIDARG);
        }
        if (!IsPlainLanguage(szLanguage)) {
            LogErrorDev("HelpResDll--HelpResDllLoad - Invalid Language %s - Failed", szLanguage);
            ThrowHr(HR_MOD_NOT_FOUND);
        }
        const std::string strLanguage = szLanguage;
        // For example, folder "/opt/app", title "Editor" and language "de" give
        // "/opt/app/de/Editor_de.so".
        const std::string strLibrary =
            names.strFolder + "/" + strLanguage + "/" + names.strTitle + "_" + strLanguage + ".so";
        const HMODULE hResDll = LoadLibrary(strLibrary.c_str());
        if (hResDll == nullptr) {
            LogErrorApi("HelpResDll--HelpResDllLoad - LoadLibrary %s Failed = %lu", strLibrary.c_str(),
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(HR_MOD_NOT_FOUND);
        }
        // The globals change only here, after the library has loaded, so any earlier failure
        // leaves the module unloaded and a later Load may try again.
        g_hResDll = hResDll;
        g_strLanguage = strLanguage;
        return LastHrSet(S_OK);
    });
}

HRESULT HelpResDllUnload() noexcept
{
    if (g_hResDll == nullptr) {
        LogErrorDev("HelpResDll--HelpResDllUnload - Not Initialized - Failed");
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    }
    // Cleared first, so HelpResDllLanguage answers "" from here on.
    g_strLanguage.clear();
    // std::exchange nulls the global before the free, so even a failing FreeLibrary leaves the
    // module in the unloaded state; that failure is only logged, and the call still returns S_OK.
    if (!FreeLibrary(std::exchange(g_hResDll, nullptr)))
        LogErrorApi("HelpResDll--HelpResDllUnload - FreeLibrary Failed = %lu", static_cast<unsigned long>(GetLastError()));
    return LastHrSet(S_OK);
}

const char* HelpResDllLanguage() noexcept
{
    // The pointer stays valid until the next successful Load or Unload changes g_strLanguage.
    return g_strLanguage.c_str();
}

HRESULT HelpResDllAfxLoad(int in_eLangLoc, HMODULE in_hModule, const char* in_pszExtension) noexcept
{
    const HRESULT hr = HelpResDllLoad(in_eLangLoc, in_hModule, in_pszExtension);
    if (SUCCEEDED(hr)) {
        // The current resource handle is saved before it is replaced, and only after the load
        // succeeded.
        g_hResourcePrevious = AfxGetResourceHandle();
        AfxSetResourceHandle(g_hResDll);
    }
    return LastHrSet(hr);
}

HRESULT HelpResDllAfxUnload() noexcept
{
    if (g_hResDll == nullptr)
        return LastHrSet(S_OK);
    const HRESULT hr = HelpResDllUnload();
    // HelpResDllUnload fails only when nothing is loaded, which the check above has ruled out, so
    // the saved handle is restored in every case that gets this far.
    if (SUCCEEDED(hr))
        AfxSetResourceHandle(g_hResourcePrevious);
    return LastHrSet(hr);
}
