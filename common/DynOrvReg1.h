// The loader of the registry helpers' library OrvReg1.so, for the modules that load it for one
// operation rather than carry the helpers (see DynLoader.h). Each successful load is paired with
// one unload, normally at the end of the same operation.
#pragma once

#include "common/HelpReg.h"

using PFNHELPREGGETDWORD = decltype(&HelpRegGetDword);
using PFNHELPREGGETSZ = decltype(&HelpRegGetSz);
using PFNHELPREGSET = decltype(&HelpRegSet);
using PFNHELPREGRECURSIVEDELETE = decltype(&HelpRegRecursiveDelete);
using PFNUTILREGCLOSEKEY = decltype(&UtilRegCloseKey);
using PFNUTILREGCREATEKEYEX = decltype(&UtilRegCreateKeyEx);
using PFNUTILREGENUMKEYEX = decltype(&UtilRegEnumKeyEx);
using PFNUTILREGENUMVALUE = decltype(&UtilRegEnumValue);
using PFNUTILREGOPENKEYEX = decltype(&UtilRegOpenKeyEx);
using PFNUTILREGQUERYINFOKEY = decltype(&UtilRegQueryInfoKey);
using PFNUTILREGQUERYVALUEEX = decltype(&UtilRegQueryValueEx);
using PFNUTILREGSETVALUEEX = decltype(&UtilRegSetValueEx);

// Every out pointer given receives its entry point; NULL ones are skipped and left alone.
HRESULT DynOrvReg1Load(PFNHELPREGGETDWORD* out_pfnHelpRegGetDword, PFNHELPREGGETSZ* out_pfnHelpRegGetSz,
                       PFNHELPREGSET* out_pfnHelpRegSet, PFNHELPREGRECURSIVEDELETE* out_pfnHelpRegRecursiveDelete,
                       PFNUTILREGCLOSEKEY* out_pfnUtilRegCloseKey, PFNUTILREGCREATEKEYEX* out_pfnUtilRegCreateKeyEx,
                       PFNUTILREGENUMKEYEX* out_pfnUtilRegEnumKeyEx, PFNUTILREGENUMVALUE* out_pfnUtilRegEnumValue,
                       PFNUTILREGOPENKEYEX* out_pfnUtilRegOpenKeyEx,
                       PFNUTILREGQUERYINFOKEY* out_pfnUtilRegQueryInfoKey,
                       PFNUTILREGQUERYVALUEEX* out_pfnUtilRegQueryValueEx,
                       PFNUTILREGSETVALUEEX* out_pfnUtilRegSetValueEx) noexcept;
HRESULT DynOrvReg1Unload() noexcept;

// Unloads the library when it goes: made right after a successful DynOrvReg1Load, it pairs that
// load with its unload on every path of the operation.
class CDynOrvReg1Loaded {
public:
    CDynOrvReg1Loaded() = default;
    CDynOrvReg1Loaded(const CDynOrvReg1Loaded&) = delete;
    CDynOrvReg1Loaded& operator=(const CDynOrvReg1Loaded&) = delete;
    ~CDynOrvReg1Loaded() { DynOrvReg1Unload(); }
};
