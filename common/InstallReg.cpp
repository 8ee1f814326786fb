#include "common/InstallReg.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Process.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>

#include "common/HelpReg.h"
#include "common/LogClient.h"

#include <stdlib.h>

#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr const char* REGISTRATION_MUTEX = "OrvInstallRegistration";
// A registration takes seconds. A start waits this long for another start's registration, and the
// registration as long for its steps, before going on without.
constexpr DWORD REGISTRATION_WAIT_MS = 300000;
constexpr std::string_view INSTALLATION_FOLDER = "/lib/orvane";

struct SMark {
    std::string strFolder;
    std::string strVersion;
};

std::string ReadMarkValue(const char* pszValue)
{
    char szValue[MAX_PATH] = "";
    DWORD cbValue = sizeof szValue;
    return SUCCEEDED(HelpRegGetSz(HKEY_LOCAL_MACHINE, INSTALLREG_KEY, pszValue, szValue, &cbValue, FALSE)) ? szValue
                                                                                                          : "";
}

SMark ReadMark()
{
    return SMark{ReadMarkValue(INSTALLREG_VALUE_FOLDER), ReadMarkValue(INSTALLREG_VALUE_VERSION)};
}

bool IsCurrent(const SMark& mark, const std::string& strFolder)
{
    return mark.strFolder == strFolder && mark.strVersion == ORV_PRODUCT_VERSION;
}

HRESULT WriteMarkValue(const char* pszValue, const std::string& strData)
{
    return HelpRegSet(HKEY_LOCAL_MACHINE, INSTALLREG_KEY, pszValue, reinterpret_cast<const BYTE*>(strData.c_str()),
                      static_cast<DWORD>(strData.size() + 1), REG_SZ, TRUE, "", TRUE);
}

// Whether a path is strPlace itself or lies below it.
bool IsIn(std::string_view svPath, std::string_view svPlace)
{
    return svPath.starts_with(svPlace) && (svPath.size() == svPlace.size() || svPath[svPlace.size()] == '/');
}

// Whether a value names a file of the installation whose programs were in strFolder: a text in
// that folder or in the installation's user guide.
bool NamesFileOf(const std::string& strFolder, DWORD dwType, std::span<const BYTE> spanData)
{
    if (dwType != REG_SZ && dwType != REG_EXPAND_SZ)
        return false;
    std::string_view svText(reinterpret_cast<const char*>(spanData.data()), spanData.size());
    svText = svText.substr(0, svText.find('\0'));
    const std::string strGuide = (fs::path(strFolder) / "../../share/orvane/guide").lexically_normal().string();
    return IsIn(svText, strFolder) || IsIn(svText, strGuide);
}

// The named mutex of the registration, owned from construction (when Owned()) to destruction.
class CRegistrationLock {
public:
    CRegistrationLock() : m_hMutex(CreateMutex(nullptr, FALSE, REGISTRATION_MUTEX))
    {
        if (!m_hMutex) {
            LogErrorApi("InstallReg--InstallRegRegister - CreateMutex Failed = %lu", UL(GetLastError()));
            return;
        }
        DWORD dwWait = WaitForSingleObject(m_hMutex.Get(), 0);
        if (dwWait == WAIT_TIMEOUT) {
            LogStatusDev("InstallReg--InstallRegRegister - Waiting For Another Registration");
            dwWait = WaitForSingleObject(m_hMutex.Get(), REGISTRATION_WAIT_MS);
        }
        m_bOwned = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED_0;   // abandoned: its holder died
        if (!m_bOwned)
            LogErrorApi("InstallReg--InstallRegRegister - WaitForSingleObject Failed = %lu", UL(dwWait));
    }
    ~CRegistrationLock()
    {
        if (m_bOwned)
            ReleaseMutex(m_hMutex.Get());
    }
    CRegistrationLock(const CRegistrationLock&) = delete;
    CRegistrationLock& operator=(const CRegistrationLock&) = delete;

    bool Owned() const { return m_bOwned; }

private:
    CUniqueHandle m_hMutex;
    bool m_bOwned = false;
};

// A new folder of the user's alone in the temporary folder; empty when none can be made.
std::string MakeScratchRoot()
{
    std::string strTemp;
    if (const DWORD dwError = OrvTempFolder(strTemp)) {
        LogErrorApi("InstallReg--InstallRegRegister - OrvTempFolder Failed = %lu", UL(dwError));
        return "";
    }
    std::string strRoot = strTemp + "registration-XXXXXX";
    if (mkdtemp(strRoot.data()) == nullptr) {
        LogErrorApi("InstallReg--InstallRegRegister - mkdtemp Failed = %lu", UL(OrvWin32FromErrno(errno)));
        return "";
    }
    return strRoot;
}

// "orv-setup defaults ROOT": the registration's steps, into the registry of the scratch root.
HRESULT RunSteps(const std::string& strFolder, const std::string& strRoot)
{
    const std::string strSetup = strFolder + "/orv-setup";
    const CUniqueHandle hProcess(OrvCreateProcess(strSetup, {"defaults", strRoot}, nullptr, nullptr));
    if (!hProcess) {
        const DWORD dwError = GetLastError();
        LogErrorApi("InstallReg--InstallRegRegister - CreateProcess %s Failed = %lu", strSetup.c_str(), UL(dwError));
        return HRESULT_FROM_WIN32(dwError);
    }
    if (WaitForSingleObject(hProcess.Get(), REGISTRATION_WAIT_MS) != WAIT_OBJECT_0) {
        TerminateProcess(hProcess.Get(), 1);
        LogErrorApi("InstallReg--InstallRegRegister - %s Did Not End", strSetup.c_str());
        return HRESULT_FROM_WIN32(WAIT_TIMEOUT);
    }
    DWORD dwExit = 0;
    GetExitCodeProcess(hProcess.Get(), &dwExit);
    if (dwExit != 0) {
        LogErrorApi("InstallReg--InstallRegRegister - %s defaults Failed = %lu", strSetup.c_str(), UL(dwExit));
        return E_FAIL;
    }
    return S_OK;
}

// The registration under the lock: the steps into the scratch root, then into the user's registry
// what it lacks, then the mark. The scratch root is removed, unless the steps failed: their logs
// are in it.
HRESULT Register(const std::string& strFolder, const SMark& markBefore)
{
    const std::string strRoot = MakeScratchRoot();
    if (strRoot.empty())
        return E_FAIL;
    if (const HRESULT hr = RunSteps(strFolder, strRoot); FAILED(hr)) {
        LogErrorApi("InstallReg--InstallRegRegister - The Steps' Logs Are Kept In %s", strRoot.c_str());
        return hr;
    }
    const bool bMoved = !markBefore.strFolder.empty() && markBefore.strFolder != strFolder;
    const DWORD dwError = OrvRegistryAddMissing(strRoot + "/registry.sqlite", [&](DWORD dwType, std::span<const BYTE> span) {
        return bMoved && NamesFileOf(markBefore.strFolder, dwType, span);
    });
    std::error_code ec;
    fs::remove_all(strRoot, ec);
    if (dwError != ERROR_SUCCESS) {
        LogErrorApi("InstallReg--InstallRegRegister - OrvRegistryAddMissing Failed = %lu", UL(dwError));
        return HRESULT_FROM_WIN32(dwError);
    }
    if (const HRESULT hr = WriteMarkValue(INSTALLREG_VALUE_FOLDER, strFolder); FAILED(hr))
        return hr;
    if (const HRESULT hr = WriteMarkValue(INSTALLREG_VALUE_VERSION, ORV_PRODUCT_VERSION); FAILED(hr))
        return hr;
    LogStatusDev("InstallReg--InstallRegRegister - Registered %s", strFolder.c_str());
    return S_OK;
}

} // namespace

HRESULT InstallRegRegister(const std::string& strFolder, EInstallRegWhen eWhen) noexcept
{
    try {
        if (eWhen == EInstallRegWhen::eStale && IsCurrent(ReadMark(), strFolder))
            return S_FALSE;
        const CRegistrationLock lock;
        if (!lock.Owned())
            return E_FAIL;
        // Another start may have registered while this one waited.
        const SMark mark = ReadMark();
        if (eWhen == EInstallRegWhen::eStale && IsCurrent(mark, strFolder))
            return S_FALSE;
        return Register(strFolder, mark);
    } catch (...) {
        LogErrorDev("InstallReg--InstallRegRegister - Unexpected Exception - Failed");
        return E_UNEXPECTED;
    }
}

void InstallRegAtStart() noexcept
{
    std::string strFolder;
    if (OrvProgramFolder(strFolder) != ERROR_SUCCESS)
        return;
    strFolder.pop_back();   // its trailing '/'
    if (strFolder.ends_with(INSTALLATION_FOLDER))
        InstallRegRegister(strFolder, EInstallRegWhen::eStale);
}

HRESULT InstallRegForget() noexcept
{
    HKEY hKey = nullptr;
    const LONG lOpen = RegOpenKeyEx(HKEY_LOCAL_MACHINE, INSTALLREG_KEY, 0, KEY_READ, &hKey);
    if (lOpen == ERROR_FILE_NOT_FOUND)
        return S_OK;   // no mark is what was asked for
    if (lOpen == ERROR_SUCCESS)
        RegCloseKey(hKey);
    return HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, INSTALLREG_KEY, TRUE);
}
