// CKUtilRegSrvr: the utility's registry defaults. "REGSERVER" writes the utility's key (the help
// file, the name of the settings-modified message, the links' key, the user guide) and tells the
// broker where the utility lives, so that the broker's tray icon can start it; "UNREGSERVER"
// deletes the utility's key with everything below it. The registry helpers' library is held from
// Init to Uninit.
//
// Writing stops at the first key or value that cannot be written, with that call's result; what
// was written before it stays.
#pragma once

#include <orv/platform/Types.h>

#include "common/DynOrvReg1.h"

class CKUtilRegSrvr {
public:
    CKUtilRegSrvr() = default;
    ~CKUtilRegSrvr();   // Uninit
    CKUtilRegSrvr(const CKUtilRegSrvr&) = delete;
    CKUtilRegSrvr& operator=(const CKUtilRegSrvr&) = delete;

    // Loads the registry helpers' library; a second call does nothing.
    HRESULT Init();
    // Unloads it when Init loaded it.
    void Uninit();

    // Each fails with 0x80070015 before Init.
    HRESULT DoRegisterKUtilSettings();
    HRESULT DoUnregisterKUtilSettings();

private:
    bool m_bInitialized = false;
    PFNHELPREGRECURSIVEDELETE m_procHelpRegRecursiveDelete = nullptr;
    PFNUTILREGCLOSEKEY m_procUtilRegCloseKey = nullptr;
    PFNUTILREGCREATEKEYEX m_procUtilRegCreateKeyEx = nullptr;
    PFNUTILREGSETVALUEEX m_procUtilRegSetValueEx = nullptr;
};

// What the two switches do: Init, the operation, Uninit. The first failure is the result.
HRESULT KUtilRegServer() noexcept;
HRESULT KUtilUnregServer() noexcept;
