#include <orv/platform/Profile.h>

#include <orv/platform/LastError.h>

#include <strings.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

std::string_view Trim(std::string_view str)
{
    constexpr std::string_view BLANKS = " \t\r\n";
    const size_t iFirst = str.find_first_not_of(BLANKS);
    if (iFirst == std::string_view::npos)
        return {};
    return str.substr(iFirst, str.find_last_not_of(BLANKS) - iFirst + 1);
}

// An empty name may have no characters behind it at all (a null pointer), which strncasecmp
// must not be given even for no characters.
bool SameName(std::string_view strA, std::string_view strB)
{
    return strA.size() == strB.size() && (strA.empty() || strncasecmp(strA.data(), strB.data(), strA.size()) == 0);
}

std::string_view Unquote(std::string_view strValue)
{
    if (strValue.size() >= 2 && (strValue.front() == '"' || strValue.front() == '\'') &&
        strValue.back() == strValue.front())
        return strValue.substr(1, strValue.size() - 2);
    return strValue;
}

// The value of the key in the section, or nothing when the file, section or key is missing.
std::optional<std::string> FindValue(const char* pszFileName, std::string_view strSection, std::string_view strKey)
{
    std::ifstream file(pszFileName);
    std::string strLine;
    bool bInSection = false;
    bool bFirstLine = true;
    while (std::getline(file, strLine)) {
        std::string_view str = strLine;
        if (std::exchange(bFirstLine, false) && str.starts_with("\xEF\xBB\xBF"))
            str.remove_prefix(3);   // a UTF-8 byte order mark
        str = Trim(str);
        if (str.empty() || str.front() == ';')
            continue;
        if (str.front() == '[') {
            const size_t iClose = str.find(']');
            bInSection = iClose != std::string_view::npos && SameName(Trim(str.substr(1, iClose - 1)), strSection);
            continue;
        }
        const size_t iEquals = str.find('=');
        if (bInSection && iEquals != std::string_view::npos && SameName(Trim(str.substr(0, iEquals)), strKey))
            return std::string(Unquote(Trim(str.substr(iEquals + 1))));
    }
    return std::nullopt;
}

// A value is text: it ends at a NUL byte in the file, so that the count returned is the length
// the caller reads.
DWORD CopyOut(std::string_view str, char* pszReturnedString, DWORD nSize)
{
    str = str.substr(0, str.find('\0'));
    const size_t cch = std::min<size_t>(str.size(), nSize - 1);
    str.copy(pszReturnedString, cch);
    pszReturnedString[cch] = '\0';
    return static_cast<DWORD>(cch);
}

} // namespace

DWORD GetPrivateProfileString(const char* pszSection, const char* pszKey, const char* pszDefault,
                              char* pszReturnedString, DWORD nSize, const char* pszFileName) noexcept
{
    if (pszSection == nullptr || pszKey == nullptr || pszReturnedString == nullptr || nSize == 0 ||
        pszFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        if (const std::optional<std::string> strValue = FindValue(pszFileName, Trim(pszSection), Trim(pszKey)))
            return CopyOut(*strValue, pszReturnedString, nSize);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return CopyOut(Trim(pszDefault ? pszDefault : ""), pszReturnedString, nSize);
    } catch (const std::exception&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        pszReturnedString[0] = '\0';
        return 0;
    }
}
