// The module loader: libraries loaded at run time by full path, their entry points, their files.
//
// A module handle (HMODULE, HINSTANCE) is the address at which the module's image starts, as on
// Windows: the same value for every loader of the process, and the value a module finds for itself
// with OrvThisModule. One table with reference counts serves the whole process, so that every
// module that loads a library shares the library's count with the program and the other modules.
//
// The two hooks stand in for DllMain: on the first load the loader calls the module's exported
// OrvModuleAttach; an answer of 0 refuses the load (OrvModuleDetach is called, the module unloaded
// and the load fails with ERROR_DLL_INIT_FAILED). On the last release OrvModuleDetach runs before
// the module is unloaded. Both run under the loader's lock, as DllMain runs under the loader lock.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

// Marks an entry point that a module or program exports (declared extern "C").
#define ORV_EXPORT __attribute__((visibility("default")))

struct OrvModule;
using HMODULE = OrvModule*;
using HINSTANCE = HMODULE;
// The generic function type: callers cast it to the entry point's own type without a warning.
using FARPROC = void (*)();

// The hooks a module may export; a module without them loads without them.
extern "C" ORV_EXPORT int OrvModuleAttach(void) noexcept;
extern "C" ORV_EXPORT void OrvModuleDetach(void) noexcept;

// Loads a module by its absolute path (never searched for: a relative name fails with
// ERROR_MOD_NOT_FOUND). NULL on failure: ERROR_INVALID_PARAMETER for NULL, ERROR_MOD_NOT_FOUND
// for a missing file or a missing library it needs, ERROR_ACCESS_DENIED for one that cannot be
// read, ERROR_BAD_EXE_FORMAT for a file that is no loadable module, ERROR_DLL_INIT_FAILED when
// the module's attach refused. Why dlopen failed, in its own words, goes to the debugger output.
ORV_PLATFORM_API HMODULE LoadLibrary(const char* pszPathAndFile) noexcept;

// Releases one load; the last one detaches and unloads the module. FALSE with
// ERROR_INVALID_HANDLE for a handle the loader does not hold.
ORV_PLATFORM_API BOOL FreeLibrary(HMODULE hModule) noexcept;

// An entry point the module itself exports (not one of the libraries it uses); NULL with
// ERROR_PROC_NOT_FOUND when it has none of that name, ERROR_INVALID_HANDLE for a handle the loader
// does not hold.
ORV_PLATFORM_API FARPROC GetProcAddress(HMODULE hModule, const char* pszProcName) noexcept;

// The full path of a module, or of the program for NULL. Returns the length copied without the
// terminator; a buffer too small receives as much as fits, terminated, and the call returns nSize
// with ERROR_INSUFFICIENT_BUFFER. 0 on failure (ERROR_MOD_NOT_FOUND for an unknown handle).
ORV_PLATFORM_API DWORD GetModuleFileName(HMODULE hModule, char* pszFilename, DWORD nSize) noexcept;

// Thread notifications are never sent; kept for the entry points that switch them off.
ORV_PLATFORM_API BOOL DisableThreadLibraryCalls(HMODULE hModule) noexcept;

// The module (or program) whose image holds the address; NULL when none does.
ORV_PLATFORM_API HMODULE OrvModuleOfAddress(const void* pAddress) noexcept;

namespace orv::platform::detail {
// One copy in every module that includes this header: hidden, so each module's own code reaches
// its own copy.
__attribute__((visibility("hidden"))) inline const char g_cModuleMarker = 0;
} // namespace orv::platform::detail

// The handle of the module (or program) whose code calls it.
inline HMODULE OrvThisModule() noexcept
{
    return OrvModuleOfAddress(&orv::platform::detail::g_cModuleMarker);
}
