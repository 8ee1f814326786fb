// String tables: the texts of each module by number, compiled into the module.
//
// A module (program, library, plug-in, language library) declares its table once, in one of its
// source files:
//     ORV_STRING_TABLE({
//         {161, "Unable to complete operation"},
//         {163, "File not found:"},
//     });
// The table registers itself under the module's handle while the module is loaded (from its
// static initialisation, so before its attach hook runs, until its unloading). LoadString finds a
// text by module handle and number. AfxGetResourceHandle names the module whose texts a module's
// own code shows: the module itself, until AfxSetResourceHandle names another (a language
// library). That choice is each module's own, as the helper library's state is.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include <atomic>
#include <cstddef>
#include <iterator>
#include <vector>

// ERROR_RESOURCE_TYPE_NOT_FOUND (Types.h): the module has no string table.
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;   // its table has no such number

struct OrvStringEntry {
    UINT uId;
    const char* pszText;
};

// Registers the table of the module whose image holds it; a module has one table, so a second
// registration replaces the first. Withdrawing a table that is no longer registered does nothing.
ORV_PLATFORM_API void OrvRegisterStringTable(const OrvStringEntry* pEntries, size_t nEntries) noexcept;
ORV_PLATFORM_API void OrvWithdrawStringTable(const OrvStringEntry* pEntries) noexcept;

// Copies the text (cut to cchBufferMax - 1 characters) and its terminator; answers the characters
// copied without the terminator. 0 with the last error when the module has no table or the table
// no such text (see above), or ERROR_INVALID_PARAMETER for no buffer or a size below 1.
ORV_PLATFORM_API int LoadString(HINSTANCE hInstance, UINT uID, char* pszBuffer, int cchBufferMax) noexcept;

// The numbers of the module's texts, in its table's order; none when the module has no table.
// Lets a check compare a module's table with its language libraries'.
ORV_PLATFORM_API std::vector<UINT> OrvStringTableIds(HMODULE hModule);

// Registers a table for as long as the object lives; ORV_STRING_TABLE makes one per module.
class COrvStringTable {
public:
    COrvStringTable(const OrvStringEntry* pEntries, size_t nEntries) noexcept : m_pEntries(pEntries)
    {
        OrvRegisterStringTable(pEntries, nEntries);
    }
    ~COrvStringTable() { OrvWithdrawStringTable(m_pEntries); }
    COrvStringTable(const COrvStringTable&) = delete;
    COrvStringTable& operator=(const COrvStringTable&) = delete;

private:
    const OrvStringEntry* m_pEntries;
};

#define ORV_STRING_TABLE(...)                                                 \
    static const OrvStringEntry g_aOrvStringEntries[] = __VA_ARGS__;          \
    static const COrvStringTable g_orvStringTable(g_aOrvStringEntries, std::size(g_aOrvStringEntries))

namespace orv::platform::detail {
// The module's resource module, NULL for itself. Hidden: one per module.
__attribute__((visibility("hidden"))) inline std::atomic<HINSTANCE> g_hResourceModule{nullptr};
} // namespace orv::platform::detail

// The module whose texts the calling module's code loads.
inline HINSTANCE AfxGetResourceHandle() noexcept
{
    const HINSTANCE hResource = orv::platform::detail::g_hResourceModule.load(std::memory_order_relaxed);
    return hResource != nullptr ? hResource : OrvThisModule();
}

// Makes another module (a language library) the calling module's resource module; NULL makes it
// the module itself again.
inline void AfxSetResourceHandle(HINSTANCE hResource) noexcept
{
    orv::platform::detail::g_hResourceModule.store(hResource, std::memory_order_relaxed);
}
