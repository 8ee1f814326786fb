/*
 * Binds the counted loader to OrvReg1.so and its twelve registry helpers, four HelpReg functions
 * and eight UtilReg wrappers, with log lines that name this library. Each load resolves only the
 * helpers asked for, and the cache keeps them until the last unload frees the library.
 */
#include "common/DynOrvReg1.h"

#include "common/DynLoader.h"
#include "common/LogClient.h"

namespace {

// The twelve names follow the order of DynOrvReg1Load's parameters; adding one means changing
// both, or addresses reach pointers of the wrong type.
constexpr const char* ENTRIES[] = {
    "HelpRegGetDword",  "HelpRegGetSz",        "HelpRegSet",          "HelpRegRecursiveDelete",
    "UtilRegCloseKey",  "UtilRegCreateKeyEx",  "UtilRegEnumKeyEx",    "UtilRegEnumValue",
    "UtilRegOpenKeyEx", "UtilRegQueryInfoKey", "UtilRegQueryValueEx", "UtilRegSetValueEx",
};

const CDynLoaderLog LOG = {
    [](DWORD dw) {
        LogErrorApi("DynOrvReg1--DynOrvReg1Load - WaitForSingleObject Failed = %lu", static_cast<unsigned long>(dw));
    },
    [](const char* pszPath, DWORD dw) {
        LogErrorApi("DynOrvReg1--DynOrvReg1Load - LoadLibrary System %s Failed = %lu", pszPath,
                    static_cast<unsigned long>(dw));
    },
    [](const char* pszName, DWORD dw) {
        LogErrorApi("DynOrvReg1Load--DynOrvReg1Load - GetProcAddress %s Failed = %lu", pszName,
                    static_cast<unsigned long>(dw));
    },
    [] { LogErrorDev("DynOrvReg1--DynOrvReg1Unload - Not Loaded By DynOrvReg1Load - Failed"); },
    [](DWORD dw) {
        LogErrorApi("DynOrvReg1--DynOrvReg1Unload - WaitForSingleObject Failed = %lu", static_cast<unsigned long>(dw));
    },
    [](DWORD dw) {
        LogErrorApi("DynOrvReg1--DynOrvReg1Unload - FreeLibrary Failed = %lu", static_cast<unsigned long>(dw));
    },
};

CDynLoader& Loader()
{
    // Static, so the count, handle and cache outlive any one call; a load in one operation and an
    // unload in another act on the same count.
    static CDynLoader loader("OrvReg1.so", ENTRIES, LOG);
    return loader;
}

} // namespace

HRESULT DynOrvReg1Load(PFNHELPREGGETDWORD* out_pfnHelpRegGetDword, PFNHELPREGGETSZ* out_pfnHelpRegGetSz,
                       PFNHELPREGSET* out_pfnHelpRegSet, PFNHELPREGRECURSIVEDELETE* out_pfnHelpRegRecursiveDelete,
                       PFNUTILREGCLOSEKEY* out_pfnUtilRegCloseKey, PFNUTILREGCREATEKEYEX* out_pfnUtilRegCreateKeyEx,
                       PFNUTILREGENUMKEYEX* out_pfnUtilRegEnumKeyEx, PFNUTILREGENUMVALUE* out_pfnUtilRegEnumValue,
                       PFNUTILREGOPENKEYEX* out_pfnUtilRegOpenKeyEx,
                       PFNUTILREGQUERYINFOKEY* out_pfnUtilRegQueryInfoKey,
                       PFNUTILREGQUERYVALUEEX* out_pfnUtilRegQueryValueEx,
                       PFNUTILREGSETVALUEEX* out_pfnUtilRegSetValueEx) noexcept
{
    // Each out pointer maps to one flag, in order. For example, passing only the two Get helpers
    // resolves those two; the other ten stay unresolved until a later call asks for them.
    return Loader().LoadEntries(out_pfnHelpRegGetDword, out_pfnHelpRegGetSz, out_pfnHelpRegSet,
                                out_pfnHelpRegRecursiveDelete, out_pfnUtilRegCloseKey, out_pfnUtilRegCreateKeyEx,
                                out_pfnUtilRegEnumKeyEx, out_pfnUtilRegEnumValue, out_pfnUtilRegOpenKeyEx,
                                out_pfnUtilRegQueryInfoKey, out_pfnUtilRegQueryValueEx, out_pfnUtilRegSetValueEx);
}

HRESULT DynOrvReg1Unload() noexcept
{
    // Only the last outstanding load frees OrvReg1.so; an unmatched call answers E_INVALIDARG.
    return Loader().Unload();
}
