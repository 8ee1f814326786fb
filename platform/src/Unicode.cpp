/*
 * Converts between UTF-8 and UTF-16 strictly: a malformed, overlong, out-of-range or
 * surrogate-encoding input fails with ERROR_NO_UNICODE_TRANSLATION and nothing is replaced. The
 * two Orv conversions take whole views and return a Win32 error code. MultiByteToWideChar and
 * WideCharToMultiByte pass them to one shared tail. That tail accepts only CP_ACP and CP_UTF8,
 * treats both as UTF-8, and follows the Win32 buffer rules: a size query first, then the fill.
 */
#include <orv/platform/Unicode.h>

#include <orv/platform/LastError.h>

#include <algorithm>
#include <limits>
#include <new>

namespace {

constexpr char32_t MAX_CODE_POINT = 0x10FFFF;

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Decodes one code point at in_str[i]; advances i. False on any invalid sequence.
bool DecodeUtf8(std::string_view in_str, size_t& i, char32_t& out_c)
{
    const auto by = static_cast<unsigned char>(in_str[i]);
    size_t cbTrail;
    char32_t c;
    char32_t cMin;
    if (by < 0x80) {
        out_c = by;
        ++i;
        return true;
    } else if ((by & 0xE0) == 0xC0) {
        // cMin is the smallest code point that needs this many bytes, so a smaller result is an
        // overlong form, such as C0 80 for U+0000, and is rejected below.
        cbTrail = 1; c = by & 0x1F; cMin = 0x80;
    } else if ((by & 0xF0) == 0xE0) {
        cbTrail = 2; c = by & 0x0F; cMin = 0x800;
    } else if ((by & 0xF8) == 0xF0) {
        cbTrail = 3; c = by & 0x07; cMin = 0x10000;
    } else {
        // A stray trail byte (10xxxxxx) or a lead byte from F8 to FF lands here.
        return false;
    }
    // The caller keeps i below the size, so this subtraction cannot wrap; it counts the bytes
    // after the lead byte.
    if (in_str.size() - i - 1 < cbTrail)
        return false;
    for (size_t k = 1; k <= cbTrail; ++k) {
        const auto byTrail = static_cast<unsigned char>(in_str[i + k]);
        if ((byTrail & 0xC0) != 0x80)
            return false;
        // E.g. E2 82 AC: c starts at 0x2, becomes (0x2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C =
        // 0x20AC.
        c = (c << 6) | (byTrail & 0x3F);
    }
    // A four-byte form can reach 0x1FFFFF, so the upper bound matters; surrogates are not scalar
    // values and have no UTF-8 form.
    if (c < cMin || c > MAX_CODE_POINT || IsSurrogate(c))
        return false;
    out_c = c;
    i += cbTrail + 1;
    return true;
}

// Expects c to be a scalar value no greater than 0x10FFFF, which the caller's surrogate checks
// ensure.
void EncodeUtf8(char32_t c, std::string& out_str)
{
    if (c < 0x80) {
        out_str += static_cast<char>(c);
    } else if (c < 0x800) {
        out_str += static_cast<char>(0xC0 | (c >> 6));
        out_str += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out_str += static_cast<char>(0xE0 | (c >> 12));
        out_str += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out_str += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out_str += static_cast<char>(0xF0 | (c >> 18));
        out_str += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out_str += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out_str += static_cast<char>(0x80 | (c & 0x3F));
    }
}

template <typename TChar>
size_t Length(const TChar* psz)
{
    return std::char_traits<TChar>::length(psz);
}

// The Win32 tail of both conversions: checks the arguments, converts with fnConvert and copies the
// result (with the terminator when the source length was -1) into the caller's buffer.
template <typename TIn, typename TOut, typename FConvert>
int ConvertForWin32(UINT uCodePage, const TIn* pszIn, int cchIn, TOut* pszOut, int cchOut,
                    FConvert fnConvert) noexcept
{
    if ((uCodePage != CP_ACP && uCodePage != CP_UTF8) || pszIn == nullptr || cchIn == 0 || cchIn < -1 ||
        cchOut < 0 || (cchOut > 0 && pszOut == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool bTerminated = cchIn == -1;
    const size_t cchSource = bTerminated ? Length(pszIn) : static_cast<size_t>(cchIn);
    std::basic_string<TOut> strOut;
    if (const DWORD dwError = fnConvert(std::basic_string_view<TIn>(pszIn, cchSource), strOut)) {
        SetLastError(dwError);
        return 0;
    }
    // E.g. "ab" with cchIn -1 needs 3 units, while the same two characters with cchIn 2 need 2.
    const size_t cchResult = strOut.size() + (bTerminated ? 1 : 0);   // c_str() holds the terminator
    if (cchResult > static_cast<size_t>(std::numeric_limits<int>::max())) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A zero cchOut is a size query: the needed count is returned and nothing is written.
    if (cchOut == 0)
        return static_cast<int>(cchResult);
    // A buffer that is too short gets nothing, not a truncated prefix.
    if (cchResult > static_cast<size_t>(cchOut)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy_n(strOut.c_str(), cchResult, pszOut);
    return static_cast<int>(cchResult);
}

} // namespace

DWORD OrvUtf8ToUtf16(std::string_view in_str, std::u16string& out_wstr) noexcept
{
    try {
        std::u16string wstr;
        // Each UTF-8 byte yields at most one UTF-16 unit (four bytes give two), so this reserve is
        // always enough.
        wstr.reserve(in_str.size());
        for (size_t i = 0; i < in_str.size();) {
            char32_t c;
            if (!DecodeUtf8(in_str, i, c))
                return ERROR_NO_UNICODE_TRANSLATION;
            if (c >= 0x10000) {
                // E.g. U+1F600: c becomes 0xF600, the high unit is 0xD800+0x3D = 0xD83D and the
                // low unit is 0xDC00+0x200 = 0xDE00.
                c -= 0x10000;
                wstr += static_cast<char16_t>(0xD800 + (c >> 10));
                wstr += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
            } else {
                wstr += static_cast<char16_t>(c);
            }
        }
        out_wstr = std::move(wstr);
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD OrvUtf16ToUtf8(std::u16string_view in_wstr, std::string& out_str) noexcept
{
    try {
        std::string str;
        str.reserve(in_wstr.size());
        for (size_t i = 0; i < in_wstr.size(); ++i) {
            char32_t c = in_wstr[i];
            // A high surrogate must be followed by a low one; the pair is combined into one code
            // point and both units are consumed.
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 1 >= in_wstr.size() || in_wstr[i + 1] < 0xDC00 || in_wstr[i + 1] > 0xDFFF)
                    return ERROR_NO_UNICODE_TRANSLATION;
                c = 0x10000 + ((c - 0xD800) << 10) + (in_wstr[i + 1] - 0xDC00);
                ++i;
            } else if (IsSurrogate(c)) {
                return ERROR_NO_UNICODE_TRANSLATION;
            }
            EncodeUtf8(c, str);
        }
        out_str = std::move(str);
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

int MultiByteToWideChar(UINT uCodePage, DWORD, const char* pszMultiByte, int cbMultiByte, WCHAR* pwszWideChar,
                        int cchWideChar) noexcept
{
    return ConvertForWin32(uCodePage, pszMultiByte, cbMultiByte, pwszWideChar, cchWideChar, OrvUtf8ToUtf16);
}

int WideCharToMultiByte(UINT uCodePage, DWORD, const WCHAR* pwszWideChar, int cchWideChar, char* pszMultiByte,
                        int cbMultiByte, const char*, BOOL*) noexcept
{
    return ConvertForWin32(uCodePage, pwszWideChar, cchWideChar, pszMultiByte, cbMultiByte, OrvUtf16ToUtf8);
}
