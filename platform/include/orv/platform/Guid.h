// Globally unique identifiers (class and interface identifiers) and their text form, as the
// registry stores them: "{6E2A9155-7D31-11D0-9C55-02A1B3C4D5E6}", 38 characters, upper-case hex.
// Reading accepts either case. Narrow forms for the layer, and the COM calls for wide text in task
// memory.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <cstddef>
#include <string>
#include <string_view>

// The layout of Windows: 16 bytes, the first three fields in the machine's byte order.
struct GUID {
    DWORD Data1;   // offset 0
    WORD Data2;    // offset 4
    WORD Data3;    // offset 6
    BYTE Data4[8]; // offset 8: in text order

    bool operator==(const GUID&) const = default;
};
static_assert(sizeof(GUID) == 16);
static_assert(offsetof(GUID, Data1) == 0 && offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 &&
              offsetof(GUID, Data4) == 8);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool IsEqualGUID(REFGUID guid1, REFGUID guid2) noexcept
{
    return guid1 == guid2;
}

// The text form with braces, upper case.
ORV_PLATFORM_API std::string OrvGuidToString(REFGUID guid);

// Reads the text form; ERROR_INVALID_DATA (out_guid unchanged) for anything else.
[[nodiscard]] ORV_PLATFORM_API DWORD OrvGuidFromString(std::string_view svText, GUID& out_guid) noexcept;
[[nodiscard]] ORV_PLATFORM_API DWORD OrvGuidFromString(std::u16string_view wsvText, GUID& out_guid) noexcept;

constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);

// Task memory: what one module allocates another may free.
ORV_PLATFORM_API void* CoTaskMemAlloc(size_t cb) noexcept;
ORV_PLATFORM_API void CoTaskMemFree(void* pv) noexcept;

// Frees task memory with its owner: std::unique_ptr<void, SCoTaskMemFree>.
struct SCoTaskMemFree {
    void operator()(void* pv) const noexcept { CoTaskMemFree(pv); }
};

// The text form "{...}" in task memory (free with CoTaskMemFree); E_INVALIDARG without ppsz.
ORV_PLATFORM_API HRESULT StringFromCLSID(REFCLSID rclsid, WCHAR** ppsz) noexcept;
// CO_E_CLASSSTRING for a text that is not a class identifier; E_INVALIDARG for NULL arguments.
ORV_PLATFORM_API HRESULT CLSIDFromString(const WCHAR* pszText, CLSID* pclsid) noexcept;
