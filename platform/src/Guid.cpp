/*
 * Converts GUIDs to and from their braced 38-character text form, and provides the task-memory and
 * CLSID string calls on top of malloc and free. Parsing walks the text beside a pattern: literal
 * positions must match exactly, and each '#' position adds one hex nibble to a 16-byte buffer that
 * is then packed into the GUID fields most significant byte first. Formatting is the reverse,
 * through snprintf with uppercase hex. A string from StringFromCLSID comes from CoTaskMemAlloc and
 * goes back through CoTaskMemFree.
 */
#include <orv/platform/Guid.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Each '#' stands for one hex digit: 32 of them, 16 bytes in all.
constexpr std::string_view GUID_PATTERN = "{########-####-####-####-############}";

// Digits are accepted in either case; -1 marks anything else.
int HexValue(char32_t ch)
{
    if (ch >= '0' && ch <= '9')
        return static_cast<int>(ch - '0');
    if (ch >= 'A' && ch <= 'F')
        return static_cast<int>(ch - 'A' + 10);
    if (ch >= 'a' && ch <= 'f')
        return static_cast<int>(ch - 'a' + 10);
    return -1;
}

template <class Ch>
DWORD ParseGuid(std::basic_string_view<Ch> sv, GUID& out_guid)
{
    // Checking the length first keeps every GUID_PATTERN[i] below in range.
    if (sv.size() != GUID_PATTERN.size())
        return ERROR_INVALID_DATA;
    BYTE aby[16] = {};
    size_t iNibble = 0;
    for (size_t i = 0; i < sv.size(); ++i) {
        // Widening lets char and char16_t input share one comparison; a unit outside ASCII never
        // matches a literal or a hex digit.
        const char32_t ch = static_cast<char32_t>(sv[i]);
        if (GUID_PATTERN[i] != '#') {
            if (ch != static_cast<char32_t>(GUID_PATTERN[i]))
                return ERROR_INVALID_DATA;
            continue;
        }
        const int iValue = HexValue(ch);
        if (iValue < 0)
            return ERROR_INVALID_DATA;
        // Two nibbles make a byte: for "1A", aby[0] becomes 0x01 and then 0x1A.
        aby[iNibble / 2] = static_cast<BYTE>(aby[iNibble / 2] << 4 | iValue);
        ++iNibble;
    }
    GUID guid{};
    // For "{12345678-...", Data1 is 0x12345678.
    guid.Data1 = DWORD{aby[0]} << 24 | DWORD{aby[1]} << 16 | DWORD{aby[2]} << 8 | aby[3];
    guid.Data2 = static_cast<WORD>(aby[4] << 8 | aby[5]);
    guid.Data3 = static_cast<WORD>(aby[6] << 8 | aby[7]);
    // Data4 keeps the written order of the last two groups.
    for (size_t i = 0; i < 8; ++i)
        guid.Data4[i] = aby[8 + i];
    out_guid = guid;
    return ERROR_SUCCESS;
}

} // namespace

std::string OrvGuidToString(REFGUID guid)
{
    // 38 characters plus the terminator.
    char sz[GUID_PATTERN.size() + 1];
    std::snprintf(sz, sizeof sz, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), unsigned{guid.Data2}, unsigned{guid.Data3},
                  unsigned{guid.Data4[0]}, unsigned{guid.Data4[1]}, unsigned{guid.Data4[2]}, unsigned{guid.Data4[3]},
                  unsigned{guid.Data4[4]}, unsigned{guid.Data4[5]}, unsigned{guid.Data4[6]}, unsigned{guid.Data4[7]});
    return sz;
}

DWORD OrvGuidFromString(std::string_view svText, GUID& out_guid) noexcept
{
    return ParseGuid(svText, out_guid);
}

DWORD OrvGuidFromString(std::u16string_view wsvText, GUID& out_guid) noexcept
{
    return ParseGuid(wsvText, out_guid);
}

void* CoTaskMemAlloc(size_t cb) noexcept
{
    return std::malloc(cb);
}

void CoTaskMemFree(void* pv) noexcept
{
    std::free(pv);
}

HRESULT StringFromCLSID(REFCLSID rclsid, WCHAR** ppsz) noexcept
{
    if (ppsz == nullptr)
        return E_INVALIDARG;
    const std::string strText = OrvGuidToString(rclsid);
    auto* const pwsz = static_cast<WCHAR*>(CoTaskMemAlloc((strText.size() + 1) * sizeof(WCHAR)));
    if (pwsz == nullptr)
        return E_OUTOFMEMORY;
    // Each char is widened into one WCHAR.
    std::copy(strText.begin(), strText.end(), pwsz);   // the text is ASCII
    pwsz[strText.size()] = u'\0';
    *ppsz = pwsz;
    return S_OK;
}

HRESULT CLSIDFromString(const WCHAR* pszText, CLSID* pclsid) noexcept
{
    if (pszText == nullptr || pclsid == nullptr)
        return E_INVALIDARG;
    // Any parse failure becomes CO_E_CLASSSTRING, and *pclsid is written only on success.
    return OrvGuidFromString(std::u16string_view(pszText), *pclsid) == ERROR_SUCCESS ? S_OK : CO_E_CLASSSTRING;
}
