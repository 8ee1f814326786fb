/*
 * Loads a plug-in library from a checked path, binds its eleven VpiSdk entry points into
 * CVpiImport's members, and unloads it again. It also shows a plug-in's wide-text feedback in a
 * message box and maps plug-in results to the host's. LoadLibrary keeps the library only once
 * every entry point is found; FreeLibrary clears the bindings before unloading. Each public method
 * runs its body under RunHr with VPI_E_UNEXPECTED as the fallback result, raises its failures with
 * ThrowHr and records success with LastHrSet.
 */
#include "plugin/VpiImport.h"

#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/StringTable.h>

#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// In the order they are bound; the first that is missing fails the load.
constexpr const char* ENTRY_POINT_NAMES[] = {
    "VpiSdkAddPage",   "VpiSdkBeginDocument", "VpiSdkBeginSession", "VpiSdkEndDocument",
    "VpiSdkEndSession", "VpiSdkInit",         "VpiSdkOnApply",      "VpiSdkOnCancel",
    "VpiSdkOnOk",      "VpiSdkOnTrayIcon",    "VpiSdkUninit",
};
// Sizes the pointer array in LoadLibrary, so the names and the slots cannot differ in number.
constexpr size_t ENTRY_POINT_COUNT = std::size(ENTRY_POINT_NAMES);

constexpr std::string_view PLUGIN_EXTENSION = ".vpi";

} // namespace

// The path comes from the registry: only an absolute path whose every part is a plain name and
// whose file is named "*.vpi" may be loaded, so that no setting can make a host run a library
// from elsewhere than the place it names.
bool VpiIsPlugInPath(std::string_view strPath)
{
    // Only absolute paths; this also guarantees that rfind below finds a '/'.
    if (!strPath.starts_with('/'))
        return false;
    // The text after the last '/' is the file name, e.g. "/opt/ov/fmt.vpi" gives "fmt.vpi". A name
    // that is only ".vpi" is refused by the size check.
    const std::string_view strName = strPath.substr(strPath.rfind('/') + 1);
    if (strName.size() <= PLUGIN_EXTENSION.size() || !strName.ends_with(PLUGIN_EXTENSION))
        return false;
    // Walks each part between slashes after the leading one; "/opt/../x.vpi" yields "opt", then
    // "..", and is refused.
    for (size_t iStart = 1; iStart < strPath.size();) {
        // find returns npos for the last part; min clamps it to the path's end.
        const size_t iEnd = std::min(strPath.find('/', iStart), strPath.size());
        const std::string_view strPart = strPath.substr(iStart, iEnd - iStart);
        if (strPart == "." || strPart == "..")
            return false;
        iStart = iEnd + 1;
    }
    return true;
}

namespace {

// Holds a loaded library until the load has succeeded; frees it on every failing path.
class CModuleLoad {
public:
    // Release hands the library over, so the destructor no longer frees it.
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

// Size in chars of the buffer LoadString fills.
constexpr size_t FEEDBACK_STRING_CCH = 1040;   // a prefix or caption of the host's table

// The plug-in's wide text as narrow text. in_iSize bounds the wide text: text and terminator lie
// within it. The narrow copy is sized from the text: in UTF-8 a message beyond English needs more
// bytes than its array has units, and must be shown all the same.
std::string NarrowText(const WCHAR* pwszText, int iSize)
{
    // Looks for the terminator only within iSize units; a null text or a size of 0 or less leaves
    // pwszEnd null.
    const WCHAR* const pwszEnd = pwszText != nullptr && iSize > 0 ? std::find(pwszText, pwszText + iSize, u'\0')
                                                                  : nullptr;
    // A text with no terminator within iSize is refused. Example: iSize 5 and "abc\0" give pwszEnd
    // at unit 3 and cchText 4.
    if (pwszEnd == nullptr || pwszEnd == pwszText + iSize) {
        LogErrorDev("CVpiImport::UserFeedbackMessageBox - Invalid in_pwszText");
        ThrowHr(VPI_E_FAILED);
    }
    const int cchText = static_cast<int>(pwszEnd - pwszText) + 1;   // with the terminator
    int cbNarrow = 0;
    // A first call with no buffer only measures: cbNarrow receives the bytes needed, the
    // terminator included, since cchText counts it.
    HelpWcToMb(pwszText, cchText, nullptr, &cbNarrow);
    if (cbNarrow == 0)
        ThrowHr(VPI_E_FAILED);   // logged by the conversion
    std::vector<char> achNarrow;
    try {
        achNarrow.resize(static_cast<size_t>(cbNarrow));
    } catch (const std::bad_alloc&) {
        LogErrorDev("CVpiImport::UserFeedbackMessageBox - new CHAR Failed");
        ThrowHr(VPI_E_FAILED);
    }
    if (HelpWcToMb(pwszText, cchText, achNarrow.data(), &cbNarrow) == nullptr)
        ThrowHr(VPI_E_FAILED);
    // The converted bytes include the terminator, so data() reads as a C string.
    return achNarrow.data();
}

// A text of the host's string table; an empty one (logged) when it cannot be loaded.
std::string HostString(int iId)
{
    char szText[FEEDBACK_STRING_CCH] = "";
    // LoadString returns 0 on failure; the feedback is then shown without this text rather than
    // failing.
    if (LoadString(AfxGetResourceHandle(), static_cast<UINT>(iId), szText, sizeof szText) == 0) {
        LogErrorApi("CVpiImport::UserFeedbackMessageBox - LoadString %i Failed", iId);
        return {};
    }
    return szText;
}

// VPI_E_DECLINED gets the exclamation icon, S_OK and S_FALSE the information icon, and any other
// result, other successes included, the error icon.
UINT FeedbackIcon(HRESULT hr)
{
    if (hr == VPI_E_DECLINED)
        return MB_ICONEXCLAMATION;
    return hr == S_OK || hr == S_FALSE ? MB_ICONINFORMATION : MB_ICONERROR;
}

} // namespace

// Successes pass unchanged; three failures keep a meaning the host knows, and every other failure
// becomes ORVERR1_HR_FAILED.
HRESULT VpiHostResult(HRESULT in_hrPlugIn) noexcept
{
    if (SUCCEEDED(in_hrPlugIn))
        return in_hrPlugIn;
    if (in_hrPlugIn == VPI_E_MEDIA_FULL)
        return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    if (in_hrPlugIn == VPI_E_ACCESS_DENIED)
        return E_ACCESSDENIED;
    if (in_hrPlugIn == HR_INVALID_DATA)   // a page that cannot be read (VpiResultOf)
        return HR_INVALID_DATA;
    return ORVERR1_HR_FAILED;
}

CVpiImport::~CVpiImport()
{
    if (m_hModule != nullptr) {
        LogWarningDev("CVpiImport::~CVpiImport - Plug-In Still Loaded - Unloading");
        FreeLibrary();
    }
}

HRESULT CVpiImport::FreeLibrary()
{
    return RunHr("CVpiImport::FreeLibrary - Unexpected Exception", [&] {
        if (m_hModule == nullptr)
            return LastHrSet(S_OK);
        // m_hModule is cleared before the unload, so the object reads as unloaded even when
        // FreeLibrary fails. Clear drops the entry points before their library goes.
        const HMODULE hModule = std::exchange(m_hModule, nullptr);
        Clear();
        if (!::FreeLibrary(hModule)) {
            const DWORD dwError = GetLastError();
            LogErrorDev("CVpiImport::FreeLibrary - FreeLibrary Failed = %lu", static_cast<unsigned long>(dwError));
            ThrowHr(VPI_E_FAILED);
        }
        return LastHrSet(S_OK);
    }, VPI_E_UNEXPECTED);
}

HRESULT CVpiImport::LoadLibrary(const char* in_pcszPathAndFile)
{
    return RunHr("CVpiImport::LoadLibrary - Unexpected Exception", [&] {
        // The checks run before anything is loaded: null, length, path rules, then an earlier load
        // still held.
        if (in_pcszPathAndFile == nullptr) {
            LogErrorDev("CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile");
            ThrowHr(VPI_E_INVALID_ARG);
        }
        const size_t cchPath = std::strlen(in_pcszPathAndFile);
        // The longest path accepted is MAX_PATH - 1 chars, so it fits with its terminator.
        if (cchPath >= MAX_PATH) {
            LogErrorDev("CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile Length = %i > %i",
                        static_cast<int>(cchPath), static_cast<int>(MAX_PATH - 1));
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (!VpiIsPlugInPath(in_pcszPathAndFile)) {
            LogErrorDev("CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile");
            ThrowHr(VPI_E_INVALID_ARG);
        }
        if (m_hModule != nullptr) {
            LogErrorDev("CVpiImport::LoadLibrary - Already Loaded - Failed");
            ThrowHr(VPI_E_INVALID_STATE);
        }
        // From here on, every ThrowHr frees the library through the guard's destructor.
        CModuleLoad module(::LoadLibrary(in_pcszPathAndFile));
        if (module.Get() == nullptr) {
            const DWORD dwError = GetLastError();
            LogErrorDev("CVpiImport::LoadLibrary - LoadLibrary %s Failed = %lu", in_pcszPathAndFile,
                        static_cast<unsigned long>(dwError));
            ThrowHr(VPI_E_INVALID_ARG);
        }
        // Every name is resolved before any member is assigned, so a missing entry point leaves
        // the members untouched.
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
        // The indexes follow ENTRY_POINT_NAMES; reordering those names means reordering these
        // lines.
        AddPage.m_pfn = reinterpret_cast<PFNVPISDKADDPAGE>(apfn[0]);
        BeginDocument.m_pfn = reinterpret_cast<PFNVPISDKBEGINDOCUMENT>(apfn[1]);
        BeginSession.m_pfn = reinterpret_cast<PFNVPISDKBEGINSESSION>(apfn[2]);
        EndDocument = reinterpret_cast<PFNVPISDKENDDOCUMENT>(apfn[3]);
        EndSession = reinterpret_cast<PFNVPISDKENDSESSION>(apfn[4]);
        Init.m_pfn = reinterpret_cast<PFNVPISDKINIT>(apfn[5]);
        OnApply = reinterpret_cast<PFNVPISDKNOTIFY>(apfn[6]);
        OnCancel = reinterpret_cast<PFNVPISDKNOTIFY>(apfn[7]);
        OnOk = reinterpret_cast<PFNVPISDKNOTIFY>(apfn[8]);
        OnTrayIcon = reinterpret_cast<PFNVPISDKNOTIFY>(apfn[9]);
        Uninit = reinterpret_cast<PFNVPISDKNOTIFY>(apfn[10]);
        // Ownership passes to m_hModule only after every entry point is bound.
        m_hModule = module.Release();
        return LastHrSet(S_OK);
    }, VPI_E_UNEXPECTED);
}

HRESULT CVpiImport::UserFeedbackMessageBox(HWND in_hOwner, const WCHAR* in_pwszText, int in_iSize, HRESULT in_hr,
                                           int in_iCaptionId, int in_iPrefixId)
{
    return RunHr("CVpiImport::UserFeedbackMessageBox - Unexpected Exception", [&] {
        const std::string strText = NarrowText(in_pwszText, in_iSize);
        // An id of -1 means no prefix or no caption; a prefix gets its own line above the text.
        const std::string strPrefix = in_iPrefixId != -1 ? HostString(in_iPrefixId) + "\n" : std::string();
        const std::string strCaption = in_iCaptionId != -1 ? HostString(in_iCaptionId) : std::string();
        // MessageBox returns 0 only on failure.
        if (MessageBox(in_hOwner, (strPrefix + strText).c_str(), strCaption.c_str(), MB_OK | FeedbackIcon(in_hr)) == 0) {
            LogErrorApi("CVpiImport::UserFeedbackMessageBox - MessageBox Failed = %lu",
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(VPI_E_FAILED);
        }
        return LastHrSet(S_OK);
    }, VPI_E_UNEXPECTED);
}

// Resets all eleven bindings, so no pointer into an unloaded library remains.
void CVpiImport::Clear()
{
    AddPage = {};
    BeginDocument = {};
    BeginSession = {};
    EndDocument = nullptr;
    EndSession = nullptr;
    Init = {};
    OnApply = nullptr;
    OnCancel = nullptr;
    OnOk = nullptr;
    OnTrayIcon = nullptr;
    Uninit = nullptr;
}
