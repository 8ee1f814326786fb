/*
 * Shows message boxes whose texts come from string tables. A set-up call stores a module handle
 * and its loaded caption in one of two shared records, error or status. Each show call copies its
 * record under the mutex, loads the text by number, and may fill a one-conversion format with a
 * code or a text before passing the result to MessageBox. Each public show function passes its own
 * table of log callbacks, so every failure line names the function the caller used. A record needs
 * a handle and a non-empty caption before any box can be shown.
 */
#include "common/Helper.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/StringTable.h>

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <variant>

namespace {

// These are sizes in chars, passed to LoadString and snprintf, so a longer caption or text is cut
// to fit.
constexpr int CCH_CAPTION = 520;
// Holds either the loaded string itself or the result of filling a format.
constexpr int CCH_TEXT = 1040;
// A format is loaded into its own buffer, so that filling can write to szText.
constexpr int CCH_FORMAT = 260;

// One kind of box: where its texts come from.
struct CBoxSetup {
    HINSTANCE hInstance = nullptr;
    // An empty caption, like a null handle, counts as not set up.
    std::string strCaption;
};

// Setup writes the records and ShowBox reads them, from any thread.
std::mutex g_mutexSetup;        // guards the two below
CBoxSetup g_errorSetup;         // g_mutexSetup
CBoxSetup g_statusSetup;        // g_mutexSetup

// The failure lines of one box function, each with its own text.
struct CBoxLog {
    void (*pfnNotInitialized)();
    void (*pfnLoadString)(UINT uId);
    // Null in the tables of boxes that pass no fill. ShowBox calls it only when FillFormat fails,
    // and FillFormat runs only with a code or a text.
    void (*pfnFormat)(UINT uId);
    void (*pfnMessageBox)();
};

// Each table differs from the others only in the function name its lines carry.
const CBoxLog ERROR_BOX_LOG = {
    [] { LogErrorDev("Helper  --HelpErrorMessageBox - Not Initialized"); },
    [](UINT uId) { LogErrorApi("Helper  --HelpErrorMessageBox - LoadString (%u) Failed", uId); },
    nullptr,
    [] { LogErrorApi("Helper  --HelpErrorMessageBox - MessageBox Failed"); },
};
const CBoxLog ERROR_BOX_WITH_CODE_LOG = {
    [] { LogErrorDev("Helper  --HelpErrorMessageBoxWithCode - Not Initialized"); },
    [](UINT uId) { LogErrorApi("Helper  --HelpErrorMessageBoxWithCode - LoadString (%u) Failed", uId); },
    [](UINT uId) { LogErrorDev("Helper  --HelpErrorMessageBoxWithCode - Invalid Format String (%u)", uId); },
    [] { LogErrorApi("Helper  --HelpErrorMessageBoxWithCode - MessageBox Failed"); },
};
const CBoxLog ERROR_BOX_WITH_STR_LOG = {
    [] { LogErrorDev("Helper  --HelpErrorMessageBoxWithStr - Not Initialized"); },
    [](UINT uId) { LogErrorApi("Helper  --HelpErrorMessageBoxWithStr - LoadString (%u) Failed", uId); },
    [](UINT uId) { LogErrorDev("Helper  --HelpErrorMessageBoxWithStr - Invalid Format String (%u)", uId); },
    [] { LogErrorApi("Helper  --HelpErrorMessageBoxWithStr - MessageBox Failed"); },
};
const CBoxLog STATUS_BOX_LOG = {
    [] { LogErrorDev("Helper  --HelpStatusMessageBox - Not Initialized"); },
    [](UINT uId) { LogErrorApi("Helper  --HelpStatusMessageBox - LoadString (%u) Failed", uId); },
    nullptr,
    [] { LogErrorApi("Helper  --HelpStatusMessageBox - MessageBox Failed"); },
};

// What fills a string that is a format: nothing, a code or a text.
using CFill = std::variant<std::monostate, DWORD, const char*>;

// The one conversion of a format, found by CheckFormat.
enum class EConversion { Invalid, Int, LongInt, Text };

// The kind of the format's single conversion ("%%" is no conversion); Invalid for none, several,
// a '*' width or precision, or a length modifier other than 'l' on integers and none on texts.
EConversion CheckFormat(const char* pszFormat)
{
    EConversion eFound = EConversion::Invalid;
    int nConversions = 0;
    // The search resumes at pch. After a conversion pch sits on the conversion letter, which is
    // not '%', so no '%' is skipped.
    for (const char* pch = std::strchr(pszFormat, '%'); pch != nullptr; pch = std::strchr(pch, '%')) {
        ++pch;
        // "%%" prints a '%' and takes no argument, so it is passed over without counting.
        if (*pch == '%') {
            ++pch;
            continue;
        }
        // Skips flags, then the width, then the precision. A '*' matches none of these, so it
        // falls to the letter check below and is refused.
        pch += std::strspn(pch, "-+ #0");
        pch += std::strspn(pch, "0123456789");
        if (*pch == '.') {
            ++pch;
            pch += std::strspn(pch, "0123456789");
        }
        // Only the 'l' modifier is accepted. "%hd" stops on 'h' and is refused.
        const bool bLong = *pch == 'l';
        if (bLong)
            ++pch;
        // The '\0' test is needed because strchr also finds the terminator. Without it a format
        // ending in '%' would count as an integer conversion.
        if (*pch != '\0' && std::strchr("diouxX", *pch) != nullptr)
            eFound = bLong ? EConversion::LongInt : EConversion::Int;
        else if (*pch == 's' && !bLong)
            eFound = EConversion::Text;
        else
            return EConversion::Invalid;
        ++nConversions;
    }
    // Zero conversions are refused as well. "Code %lu" yields LongInt, "%5s" yields Text, and "%d
    // %d" yields Invalid.
    return nConversions == 1 ? eFound : EConversion::Invalid;
}

// Fills the format with the code or the text; false when the format does not take it.
bool FillFormat(const char* pszFormat, const CFill& fill, char (&out_szText)[CCH_TEXT])
{
    const EConversion eConversion = CheckFormat(pszFormat);
// The format is a string of a table, checked above to take exactly the one argument passed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (const DWORD* pdwCode = std::get_if<DWORD>(&fill)) {
        // The argument's width matches the modifier: "%lu" gets an unsigned long and "%d" or "%u"
        // gets an unsigned int, so code 5 prints "5" either way.
        if (eConversion == EConversion::LongInt)
            std::snprintf(out_szText, sizeof out_szText, pszFormat, static_cast<unsigned long>(*pdwCode));
        else if (eConversion == EConversion::Int)
            std::snprintf(out_szText, sizeof out_szText, pszFormat, static_cast<unsigned>(*pdwCode));
        else
            return false;
        return true;
    }
    // This alternative is not the code, and ShowBox never calls here with an empty fill, so the
    // text is the alternative held.
    const char* const pszFill = std::get<const char*>(fill);
    if (eConversion != EConversion::Text)
        return false;
    // A null text fills in as an empty string.
    std::snprintf(out_szText, sizeof out_szText, pszFormat, pszFill != nullptr ? pszFill : "");
#pragma GCC diagnostic pop
    return true;
}

// Loads the caption before taking the lock, so the lock covers only the store.
HRESULT Setup(CBoxSetup& setup, HINSTANCE hInstance, UINT uCaptionId, void (*pfnLogLoadString)(UINT uId)) noexcept
{
    try {
        char szCaption[CCH_CAPTION];
        const bool bLoaded = LoadString(hInstance, uCaptionId, szCaption, sizeof szCaption) > 0;
        {
            const std::lock_guard lock(g_mutexSetup);
            setup.hInstance = hInstance;
            // On failure the handle is still stored with an empty caption. ShowBox then treats the
            // record as not set up.
            setup.strCaption = bLoaded ? szCaption : "";
        }
        if (!bLoaded) {
            pfnLogLoadString(uCaptionId);
            // LastHrSet's answer is returned, so the result recorded and the result returned are
            // the same.
            return LastHrSet(ORVERR1_HR_API_FAILED);
        }
        return LastHrSet(S_OK);
    } catch (...) {
        LogErrorDev("Helper  --Setup - Unexpected Exception - Failed");
        return LastHrSet(E_UNEXPECTED);
    }
}

// Loads the string, fills it when it is a format, and shows it.
HRESULT ShowBox(const CBoxSetup& setupShared, const CBoxLog& log, HWND hWnd, UINT uId, const CFill& fill,
                UINT uType, int* out_piResult) noexcept
{
    return RunHr("Helper  --ShowBox - Unexpected Exception - Failed", [&] {
        // Copies the record under the lock and works on the copy. A concurrent Setup cannot change
        // the caption during the show, and MessageBox runs without holding the mutex.
        CBoxSetup setup;
        {
            const std::lock_guard lock(g_mutexSetup);
            setup = setupShared;
        }
        if (setup.hInstance == nullptr || setup.strCaption.empty()) {
            log.pfnNotInitialized();
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        const bool bFormat = !std::holds_alternative<std::monostate>(fill);
        char szText[CCH_TEXT];
        char szFormat[CCH_FORMAT];
        // With a fill the string is a format and goes to szFormat, leaving szText for the filled
        // result. Without a fill it goes straight to szText.
        char* const pszString = bFormat ? szFormat : szText;
        // LoadString answers 0 when the string cannot be loaded.
        if (LoadString(setup.hInstance, uId, pszString, bFormat ? CCH_FORMAT : CCH_TEXT) == 0) {
            log.pfnLoadString(uId);
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // A format that does not take exactly the one argument given is refused before snprintf
        // ever sees it.
        if (bFormat && !FillFormat(szFormat, fill, szText)) {
            log.pfnFormat(uId);
            ThrowHr(ORVERR1_HR_FAILED);
        }
        // MessageBox answers 0 on failure, otherwise the button pressed.
        const int iResult = MessageBox(hWnd, szText, setup.strCaption.c_str(), uType);
        if (iResult == 0) {
            log.pfnMessageBox();
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        if (out_piResult != nullptr)
            *out_piResult = iResult;
        return LastHrSet(S_OK);
    });
}

} // namespace

// Fills the record that all three error boxes read.
HRESULT HelpErrorMessageBoxSetup(HINSTANCE in_hInstance, UINT in_uCaptionId) noexcept
{
    return Setup(g_errorSetup, in_hInstance, in_uCaptionId, [](UINT uId) {
        LogErrorApi("Helper  --HelpErrorMessageBoxSetup - LoadString (%u) Failed", uId);
    });
}

// Fills the record that HelpStatusMessageBox reads, which is kept apart from the error record.
HRESULT HelpStatusMessageBoxSetup(HINSTANCE in_hInstance, UINT in_uCaptionId) noexcept
{
    return Setup(g_statusSetup, in_hInstance, in_uCaptionId, [](UINT uId) {
        LogErrorApi("Helper  --HelpStatusMessageBoxSetup - LoadString (%u) Failed", uId);
    });
}

// Error boxes always use MB_OK with the error icon. The pressed button is not reported.
HRESULT HelpErrorMessageBox(HWND in_hWnd, UINT in_uId) noexcept
{
    return ShowBox(g_errorSetup, ERROR_BOX_LOG, in_hWnd, in_uId, {}, MB_OK | MB_ICONERROR, nullptr);
}

HRESULT HelpErrorMessageBoxWithCode(HWND in_hWnd, UINT in_uId, DWORD in_dwCode) noexcept
{
    return ShowBox(g_errorSetup, ERROR_BOX_WITH_CODE_LOG, in_hWnd, in_uId, in_dwCode, MB_OK | MB_ICONERROR, nullptr);
}

HRESULT HelpErrorMessageBoxWithStr(HWND in_hWnd, UINT in_uId, const char* in_pszText) noexcept
{
    return ShowBox(g_errorSetup, ERROR_BOX_WITH_STR_LOG, in_hWnd, in_uId, in_pszText, MB_OK | MB_ICONERROR, nullptr);
}

// Unlike the error boxes, the caller chooses the type and may receive the button pressed.
HRESULT HelpStatusMessageBox(HWND in_hWnd, UINT in_uId, UINT in_uType, int* out_piResult) noexcept
{
    return ShowBox(g_statusSetup, STATUS_BOX_LOG, in_hWnd, in_uId, {}, in_uType, out_piResult);
}
