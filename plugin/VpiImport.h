// The host side of the plug-in interface: one CVpiImport holds one loaded plug-in library and its
// entry points, bound by name. Hosts call the plug-in through the public pointers directly; the
// plug-in's skeleton checks the calling order, this object adds no checks of its own.
//
// States: empty (constructed, or after FreeLibrary) -> loaded (LoadLibrary succeeded, every
// pointer valid) -> empty. The host calls VpiSdkInit after loading and VpiSdkUninit before
// freeing. The strings a plug-in returns in a record are terminated by the call itself (a
// CVpiRecordCall), and a plug-in's failure becomes the system's code through VpiHostResult: no
// host has to remember either.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include "plugin/VpiSdk.h"

#include <string_view>

// Whether a path may name a plug-in to load: absolute, every part a plain name (no "." or ".."),
// the file named "*.vpi".
bool VpiIsPlugInPath(std::string_view strPath);

// A plug-in's result as the system's code, the same for every host: success as it is, a full
// medium and a denied access as the file errors they stand for (0x80070070, 0x80070005), a page
// that cannot be read as it came (0x8007000D, invalid data), any other failure ORVERR1_HR_FAILED.
// A host that tells VPI_E_DECLINED apart does so before.
HRESULT VpiHostResult(HRESULT in_hrPlugIn) noexcept;

// An entry point that takes a record: calling it calls the plug-in, then terminates the strings
// the plug-in returned in the record (VpiTerminateStrings), so that whatever the plug-in left
// there, no host reads past the record.
template <class TRecord>
class CVpiRecordCall {
public:
    HRESULT operator()(TRecord* inout_pRecord) const noexcept
    {
        const HRESULT hr = m_pfn(inout_pRecord);
        if (inout_pRecord != nullptr)
            VpiTerminateStrings(*inout_pRecord);
        return hr;
    }
    explicit operator bool() const noexcept { return m_pfn != nullptr; }

private:
    friend class CVpiImport;
    HRESULT (*m_pfn)(TRecord*) noexcept = nullptr;
};

class CVpiImport {
public:
    CVpiImport() = default;
    CVpiImport(const CVpiImport&) = delete;
    CVpiImport& operator=(const CVpiImport&) = delete;
    virtual ~CVpiImport();

    // Unloads the plug-in and clears every pointer; 0 when nothing is loaded.
    virtual HRESULT FreeLibrary();
    // Loads the plug-in at an absolute path to a file named "*.vpi" and binds its entry points.
    virtual HRESULT LoadLibrary(const char* in_pcszPathAndFile);
    // Shows a plug-in's message (in_pwszText, terminated within its array of in_iSize units) in a
    // box owned by in_hOwner, after the prefix (string in_iPrefixId of the host and a newline) and
    // under the caption (string in_iCaptionId); -1 for none. The icon follows in_hr: exclamation
    // for VPI_E_DECLINED, information for 0 and 1, error for anything else.
    virtual HRESULT UserFeedbackMessageBox(HWND in_hOwner, const WCHAR* in_pwszText, int in_iSize, HRESULT in_hr,
                                           int in_iCaptionId, int in_iPrefixId);

    CVpiRecordCall<VpiSdkAddPageInfo> AddPage;
    CVpiRecordCall<VpiSdkBeginDocumentInfo> BeginDocument;
    CVpiRecordCall<VpiSdkBeginSessionInfo> BeginSession;
    PFNVPISDKENDDOCUMENT EndDocument = nullptr;
    PFNVPISDKENDSESSION EndSession = nullptr;
    CVpiRecordCall<VpiSdkInitInfo> Init;
    PFNVPISDKNOTIFY OnApply = nullptr;
    PFNVPISDKNOTIFY OnCancel = nullptr;
    PFNVPISDKNOTIFY OnOk = nullptr;
    PFNVPISDKNOTIFY OnTrayIcon = nullptr;
    PFNVPISDKNOTIFY Uninit = nullptr;

private:
    void Clear();

    HMODULE m_hModule = nullptr;   // NULL while nothing is loaded
};
