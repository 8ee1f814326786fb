/*
 * Loads broker texts by resource ID and fills their %d, %x and %s slots from typed arguments.
 * BrokerLoadString reads one text into a fixed buffer, and BrokerFormat substitutes the arguments
 * in order. BrokerErrorCodeText chains the two to build the error-code text.
 */
#include "broker/BrokerText.h"

#include <orv/platform/StringTable.h>

#include "broker/BrokerResource.h"

#include <cstdio>

namespace {

// Every table text, in encoded bytes with its terminator, must fit in this many chars.
constexpr int STRING_CCH = 512;   // the longest text of the table, with room to spare

} // namespace

bool BrokerLoadString(UINT uId, std::string& strText)
{
    char szText[STRING_CCH] = "";
    // Success means at least one char was copied. Because szText starts empty, strText ends up
    // empty if nothing is written.
    const bool bLoaded = LoadString(AfxGetResourceHandle(), uId, szText, sizeof szText) != 0;
    strText = szText;
    return bLoaded;
}

std::string BrokerFormat(std::string_view svFormat, std::initializer_list<BrokerFormatArg> aArgs)
{
    std::string strText;
    const BrokerFormatArg* pArg = aArgs.begin();
    for (size_t i = 0; i < svFormat.size(); ++i) {
        const char c = svFormat[i];
        const char cNext = i + 1 < svFormat.size() ? svFormat[i + 1] : '\0';
        // A lone % at the very end is copied as it is.
        if (c != '%' || cNext == '\0') {
            strText += c;
            continue;
        }
        if (cNext == '%') {
            strText += '%';
            ++i;
            continue;
        }
        // Slots past the last argument stay verbatim, and extra arguments are ignored.
        if (pArg == aArgs.end()) {
            strText += c;
            continue;
        }
        if (cNext == 'd' && std::holds_alternative<int>(*pArg)) {
            strText += std::to_string(std::get<int>(*pArg));
        } else if (cNext == 'x' && std::holds_alternative<DWORD>(*pArg)) {
            char szHex[9];
            std::snprintf(szHex, sizeof szHex, "%x", static_cast<unsigned>(std::get<DWORD>(*pArg)));
            strText += szHex;
        } else if (cNext == 's' && std::holds_alternative<std::string_view>(*pArg)) {
            strText += std::get<std::string_view>(*pArg);
        } else {
            // On a type mismatch, the % and its letter stay verbatim and the argument waits for
            // the next slot, so %d given a DWORD yields "%d".
            strText += c;
            continue;
        }
        ++pArg;
        ++i;
    }
    return strText;
}

std::string BrokerErrorCodeText(HRESULT hr)
{
    std::string strFormat;
    if (!BrokerLoadString(IDS_ERROR_CODE, strFormat))
        return "";
    // A negative HRESULT prints as its 32-bit pattern: hr = -1 gives "Error Code (0xffffffff)".
    return BrokerFormat(strFormat, {static_cast<DWORD>(hr)});
}
