/*
 * Converts text between narrow and wide forms in two ways. HelpMbToWc and HelpWcToMb hand the
 * caller's buffer and size straight to the code-page conversion calls and report the units through
 * *inout_piSize. HelpMbsToWcs and HelpWcsToMbs first convert a whole zero-ended text into a string
 * and then let CopyToTarget place it. Each failure logs a line, records its HRESULT with
 * LastHrSet, and answers nullptr or -1.
 */
#include "common/HelpWc1.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Unicode.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <algorithm>
#include <string>

namespace {

// The end of HelpMbsToWcs and HelpWcsToMbs: the converted text and its terminator into the
// target, or only its length.
template <typename TChar>
int CopyToTarget(const std::basic_string<TChar>& str, TChar* pTarget, size_t nCount)
{
    // With no target this is the size query: it answers the converted length without the
    // terminator, and nCount is not checked.
    if (pTarget == nullptr)
        return static_cast<int>(str.size());
    // The target needs room for the text and its terminator. A 5-unit text is refused with nCount
    // 5 and fits with nCount 6.
    if (str.size() >= nCount) {
        LogErrorDev("HelpWc1 --HelpWcsToMbs - Target String Too Small For EOS - Failed");
        LastHrSet(E_INVALIDARG);
        return -1;
    }
    // Copies size()+1 units, so the terminator that c_str() supplies comes along.
    std::copy_n(str.c_str(), str.size() + 1, pTarget);
    return static_cast<int>(str.size());
}

} // namespace

WCHAR* HelpMbToWc(const char* in_pszText, int in_iLength, WCHAR* out_pwszText, int* inout_piSize) noexcept
{
    if (inout_piSize == nullptr) {
        LogErrorDev("HelpWc1 --HelpMbToWc - Invalid inout_piSize");
        LastHrSet(E_INVALIDARG);
        return nullptr;
    }
    // With *inout_piSize 0 the call writes nothing and answers the size needed, which goes back
    // through *inout_piSize like a real count.
    const int iResult = MultiByteToWideChar(CP_ACP, 0, in_pszText, in_iLength, out_pwszText, *inout_piSize);
    // Zero is the call's failure answer. The size is cleared so that the caller does not use a
    // count from an earlier call.
    if (iResult == 0) {
        LogErrorApi("HelpWc1 --HelpMbToWc - MultiByteToWideChar Failed %lu", static_cast<unsigned long>(GetLastError()));
        *inout_piSize = 0;
        LastHrSet(ORVERR1_HR_API_FAILED);
        return nullptr;
    }
    *inout_piSize = iResult;
    return out_pwszText;
}

char* HelpWcToMb(const WCHAR* in_pwszText, int in_iLength, char* out_pszText, int* inout_piSize) noexcept
{
    if (inout_piSize == nullptr) {
        LogErrorDev("HelpWc1 --HelpWcToMb - Invalid inout_piSize");
        LastHrSet(E_INVALIDARG);
        return nullptr;
    }
    const int iResult =
        WideCharToMultiByte(CP_ACP, 0, in_pwszText, in_iLength, out_pszText, *inout_piSize, nullptr, nullptr);
    if (iResult == 0) {
        LogErrorApi("HelpWc1 --HelpWcToMb - WideCharToMultiByte Failed %lu", static_cast<unsigned long>(GetLastError()));
        *inout_piSize = 0;
        LastHrSet(ORVERR1_HR_API_FAILED);
        return nullptr;
    }
    *inout_piSize = iResult;
    return out_pszText;
}

// Judged by what the conversion reports, not by comparing the byte length with the character
// count, which differ for every text beyond ASCII.
int HelpMbsToWcs(WCHAR* out_pwszTarget, const char* in_pszText, size_t in_nCount) noexcept
{
    try {
        if (in_pszText == nullptr) {
            LogErrorDev("HelpWc1 --HelpMbsToWcs - Invalid in_pszText");
            LastHrSet(E_INVALIDARG);
            return -1;
        }
        // Building the string can throw. The catch below turns that into E_UNEXPECTED, so the
        // noexcept promise holds.
        std::u16string wstr;
        if (OrvUtf8ToUtf16(in_pszText, wstr) != ERROR_SUCCESS) {
            LogErrorApi("HelpWc1 --HelpWcsToMbs - mbstowcs Failed = %i", -1);
            LastHrSet(ORVERR1_HR_API_FAILED);
            return -1;
        }
        // The length answered is the converted string's own size in UTF-16 units, not the input's
        // byte count.
        return CopyToTarget(wstr, out_pwszTarget, in_nCount);
    } catch (...) {
        LastHrSet(E_UNEXPECTED);
        return -1;
    }
}

int HelpWcsToMbs(char* out_pszTarget, const WCHAR* in_pwszText, size_t in_nCount) noexcept
{
    try {
        if (in_pwszText == nullptr) {
            LogErrorDev("HelpWc1 --HelpWcsToMbs - Invalid in_pwszText");
            LastHrSet(E_INVALIDARG);
            return -1;
        }
        std::string str;
        if (OrvUtf16ToUtf8(in_pwszText, str) != ERROR_SUCCESS) {
            LogErrorApi("HelpWc1 --HelpWcsToMbs - wcstombs Failed = %i", -1);
            LastHrSet(ORVERR1_HR_API_FAILED);
            return -1;
        }
        // The count here is in bytes of the UTF-8 result.
        return CopyToTarget(str, out_pszTarget, in_nCount);
    } catch (...) {
        LastHrSet(E_UNEXPECTED);
        return -1;
    }
}
