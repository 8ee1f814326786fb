#include "plugin/VpiImport.h"

#include <orv/platform/LastError.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

// In the order they are bound; the first that is missing fails the load.
constexpr const char* ENTRY_POINT_NAMES[] = {
    "VpiSdkAddPage",   "VpiSdkBeginDocument", "VpiSdkBeginSession", "VpiSdkEndDocument",
    "VpiSdkEndSession", "VpiSdkInit",         "VpiSdkOnApply",      "VpiSdkOnCancel",
    "VpiSdkOnOk",      "VpiSdkOnTrayIcon",    "VpiSdkUninit",
};
constexpr size_t ENTRY_POINT_COUNT = std::size(ENTRY_POINT_NAMES);

constexpr std::string_view PLUGIN_EXTENSION = ".vpi";

// The path comes from the registry: only an absolute path whose every part is a plain name and
// whose file is named "*.vpi" may be loaded, so that no setting can make a host run a library
// from elsewhere than the place it names.
bool IsPlugInPath(std::string_view strPath)
{
    if (!strPath.starts_with('/'))
        return false;
    const std::string_view strName = strPath.substr(strPath.rfind('/') + 1);
    if (strName.size() <= PLUGIN_EXTENSION.size() || !strName.ends_with(PLUGIN_EXTENSION))
        return false;
    for (size_t iStart = 1; iStart < strPath.size();) {
        const size_t iEnd = std::min(strPath.find('/', iStart), strPath.size());
        const std::string_view strPart = strPath.substr(iStart, iEnd - iStart);
        if (strPart == "." || strPart == "..")
            return false;
        iStart = iEnd + 1;
    }
    return true;
}

// Holds a loaded library until the load has succeeded; frees it on every failing path.
class CModuleLoad {
public:
    explicit CModuleLoad(HMODULE hModule) : m_hModule(hModule) {}
    CModuleLoad(const CModuleLoad&) = delete;
    CModuleLoad& operator=(const CModuleLoad&) = delete;
    ~CModuleLoad()
    {
        if (m_hModule != nullptr)
            ::FreeLibrary(m_hModule);
    }
    HMODULE Get() const { return m_hModule; }
    HMODULE Release() { return std::exchange(m_hModule, nullptr); }

private:
    HMODULE m_hModule;
};

} // namespace

CVpiImport::~CVpiImport()
{
    if (m_hModule != nullptr) {
        LogWarningDev("CVpiImport::~CVpiImport - Plug-In Still Loaded - Unloading");
        FreeLibrary();
    }
}

HRESULT CVpiImport::FreeLibrary()
{
    try {
        if (m_hModule == nullptr)
            return LastHrSet(S_OK);
        const HMODULE hModule = std::exchange(m_hModule, nullptr);
        Clear();
        if (!::FreeLibrary(hModule)) {
            const DWORD dwError = GetLastError();
            LogErrorDev("CVpiImport::FreeLibrary - FreeLibrary Failed = %lu", static_cast<unsigned long>(dwError));
            ThrowHr(VPI_E_FAILED);
        }
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("CVpiImport::FreeLibrary - Unexpected Exception");
        return LastHrSet(VPI_E_UNEXPECTED);
    }
}

HRESULT CVpiImport::LoadLibrary(const char* in_pcszPathAndFile)
{
    try {
        if (in_pcszPathAndFile == nullptr) {
            LogErrorDev("CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile");
            ThrowHr(VPI_E_INVALID_ARG);
        }
        const size_t cchPath = std::strlen(in_pcszPathAndFile);
        if (cchPath >= MAX_PATH) {
            LogErrorDev("CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile Length = %i > %i",
                        static_cast<int>(cchPath), static_cast<int>(MAX_PATH - 1));
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (!IsPlugInPath(in_pcszPathAndFile)) {
            LogErrorDev("CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile");
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (m_hModule != nullptr) {
            LogErrorDev("CVpiImport::LoadLibrary - Already Loaded - Failed");
            ThrowHr(VPI_E_INVALID_STATE);
        }
        CModuleLoad module(::LoadLibrary(in_pcszPathAndFile));
        if (module.Get() == nullptr) {
            const DWORD dwError = GetLastError();
            LogErrorDev("CVpiImport::LoadLibrary - LoadLibrary %s Failed = %lu", in_pcszPathAndFile,
                        static_cast<unsigned long>(dwError));
            ThrowHr(VPI_E_INVALID_ARG);
        }
        FARPROC apfn[ENTRY_POINT_COUNT] = {};
        for (size_t i = 0; i < ENTRY_POINT_COUNT; ++i) {
            apfn[i] = GetProcAddress(module.Get(), ENTRY_POINT_NAMES[i]);
            if (apfn[i] == nullptr) {
                const DWORD dwError = GetLastError();
                LogErrorDev("CVpiImport::LoadLibrary - GetProcAddress %s Failed = %lu", ENTRY_POINT_NAMES[i],
                            static_cast<unsigned long>(dwError));
                ThrowHr(VPI_E_FAILED);
            }
        }
        AddPage = reinterpret_cast<PFNVPISDKADDPAGE>(apfn[0]);
        BeginDocument = reinterpret_cast<PFNVPISDKBEGINDOCUMENT>(apfn[1]);
        BeginSession = reinterpret_cast<PFNVPISDKBEGINSESSION>(apfn[2]);
        EndDocument = reinterpret_cast<PFNVPISDKENDDOCUMENT>(apfn[3]);
        EndSession = reinterpret_cast<PFNVPISDKENDSESSION>(apfn[4]);
        Init = reinterpret_cast<PFNVPISDKINIT>(apfn[5]);
        OnApply = reinterpret_cast<PFNVPISDKNOTIFY>(apfn[6]);
        OnCancel = reinterpret_cast<PFNVPISDKNOTIFY>(apfn[7]);
        OnOk = reinterpret_cast<PFNVPISDKNOTIFY>(apfn[8]);
        OnTrayIcon = reinterpret_cast<PFNVPISDKNOTIFY>(apfn[9]);
        Uninit = reinterpret_cast<PFNVPISDKNOTIFY>(apfn[10]);
        m_hModule = module.Release();
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("CVpiImport::LoadLibrary - Unexpected Exception");
        return LastHrSet(VPI_E_UNEXPECTED);
    }
}

void CVpiImport::Clear()
{
    AddPage = nullptr;
    BeginDocument = nullptr;
    BeginSession = nullptr;
    EndDocument = nullptr;
    EndSession = nullptr;
    Init = nullptr;
    OnApply = nullptr;
    OnCancel = nullptr;
    OnOk = nullptr;
    OnTrayIcon = nullptr;
    Uninit = nullptr;
}
