/*
 * Holds string tables by the module that contains them, for LoadString. A table is registered by
 * the address of its entries and its module is derived from that address, so a module has one
 * table and registering again replaces it. Only spans are kept, so the entries must stay valid
 * until withdrawn. Every access goes through one mutex.
 */
#include <orv/platform/StringTable.h>

#include <orv/platform/LastError.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <span>

namespace {

struct CStringTables {
    std::mutex mutex;
    std::map<HMODULE, std::span<const OrvStringEntry>> tables;   // mutex
};

CStringTables& StringTables()
{
    // A function-local static is built on first use, with thread-safe initialization.
    static CStringTables tables;
    return tables;
}

} // namespace

void OrvRegisterStringTable(const OrvStringEntry* pEntries, size_t nEntries) noexcept
{
    const HMODULE hModule = OrvModuleOfAddress(pEntries);
    // Entries outside any module the lookup knows are ignored.
    if (hModule == nullptr)
        return;
    CStringTables& state = StringTables();
    const std::lock_guard lock(state.mutex);
    state.tables.insert_or_assign(hModule, std::span(pEntries, nEntries));
}

void OrvWithdrawStringTable(const OrvStringEntry* pEntries) noexcept
{
    CStringTables& state = StringTables();
    const std::lock_guard lock(state.mutex);
    // The map is keyed by module, so withdrawing by entry address is a linear search.
    const auto it = std::find_if(state.tables.begin(), state.tables.end(),
                                 [pEntries](const auto& entry) { return entry.second.data() == pEntries; });
    if (it != state.tables.end())
        state.tables.erase(it);
}

std::vector<UINT> OrvStringTableIds(HMODULE hModule)
{
    CStringTables& state = StringTables();
    const std::lock_guard lock(state.mutex);
    std::vector<UINT> auIds;
    // An unknown module gives an empty list.
    if (const auto it = state.tables.find(hModule); it != state.tables.end()) {
        for (const OrvStringEntry& entry : it->second)
            auIds.push_back(entry.uId);
    }
    return auIds;
}

int LoadString(HINSTANCE hInstance, UINT uID, char* pszBuffer, int cchBufferMax) noexcept
{
    if (pszBuffer == nullptr || cchBufferMax < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    CStringTables& state = StringTables();
    const std::lock_guard lock(state.mutex);
    const auto itTable = state.tables.find(hInstance);
    if (itTable == state.tables.end()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    const std::span<const OrvStringEntry> entries = itTable->second;
    // When ids repeat, the first entry wins.
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [uID](const OrvStringEntry& entry) { return entry.uId == uID; });
    if (it == entries.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Truncated to leave room for the NUL; the count excludes it. "Hello" into a buffer of 3 gives
    // "He" and returns 2.
    const size_t cch = std::min(std::strlen(it->pszText), static_cast<size_t>(cchBufferMax) - 1);
    std::memcpy(pszBuffer, it->pszText, cch);
    pszBuffer[cch] = '\0';
    return static_cast<int>(cch);
}
