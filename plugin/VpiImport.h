// The host side of the plug-in interface: one CVpiImport holds one loaded plug-in library and its
// entry points, bound by name. Hosts call the plug-in through the public pointers directly; the
// plug-in's skeleton checks the calling order, this object adds no checks of its own.
//
// States: empty (constructed, or after FreeLibrary) -> loaded (LoadLibrary succeeded, every
// pointer valid) -> empty. The host calls VpiSdkInit after loading and VpiSdkUninit before
// freeing. After every call a host terminates the strings the plug-in returned
// (VpiTerminateStrings) before it uses them.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include "plugin/VpiSdk.h"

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

    PFNVPISDKADDPAGE AddPage = nullptr;
    PFNVPISDKBEGINDOCUMENT BeginDocument = nullptr;
    PFNVPISDKBEGINSESSION BeginSession = nullptr;
    PFNVPISDKENDDOCUMENT EndDocument = nullptr;
    PFNVPISDKENDSESSION EndSession = nullptr;
    PFNVPISDKINIT Init = nullptr;
    PFNVPISDKNOTIFY OnApply = nullptr;
    PFNVPISDKNOTIFY OnCancel = nullptr;
    PFNVPISDKNOTIFY OnOk = nullptr;
    PFNVPISDKNOTIFY OnTrayIcon = nullptr;
    PFNVPISDKNOTIFY Uninit = nullptr;

private:
    void Clear();

    HMODULE m_hModule = nullptr;   // NULL while nothing is loaded
};
