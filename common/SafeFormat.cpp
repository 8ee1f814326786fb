/*
 * Walks the format once, copying each character and filling each conversion with the next argument
 * only when its variant holds that conversion's kind; a mismatch keeps both the text and the
 * argument for later.
 */
#include "common/SafeFormat.h"

#include <cstdio>

std::string SafeFormat(std::string_view svFormat, std::initializer_list<SafeFormatArg> aArgs)
{
    std::string strText;
    const SafeFormatArg* pArg = aArgs.begin();
    for (size_t i = 0; i < svFormat.size(); ++i) {
        const char c = svFormat[i];
        const char cNext = i + 1 < svFormat.size() ? svFormat[i + 1] : '\0';
        if (c != '%' || cNext == '\0') {
            strText += c;
            continue;
        }
        if (cNext == '%') {
            strText += '%';
            ++i;
            continue;
        }
        if (pArg == aArgs.end()) {
            strText += c;
            continue;
        }
        if (cNext == 'd' && std::holds_alternative<int>(*pArg)) {
            strText += std::to_string(std::get<int>(*pArg));
        } else if ((cNext == 'x' || cNext == 'X') && std::holds_alternative<DWORD>(*pArg)) {
            // Room for the eight digits of 0xFFFFFFFF plus the terminator.
            char szHex[9];
            std::snprintf(szHex, sizeof szHex, cNext == 'x' ? "%x" : "%X", static_cast<unsigned>(std::get<DWORD>(*pArg)));
            strText += szHex;
        } else if (cNext == 's' && std::holds_alternative<std::string_view>(*pArg)) {
            strText += std::get<std::string_view>(*pArg);
        } else {
            // Only the '%' is copied here; the letter follows on the next pass, and pArg stays for
            // a later conversion.
            strText += c;
            continue;
        }
        ++pArg;
        ++i;
    }
    return strText;
}
