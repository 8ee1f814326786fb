/*
 * Fills a format with typed values. HelpFormat copies plain characters and "%%", and passes every
 * other '%' with the next unused value to Fill. Fill appends the value only when the conversion
 * matches the value's kind, and answers how many format characters it used. A value is consumed
 * only on a match, so a refused conversion stays literal and its value waits for the next one.
 */
#include "common/HelpFormat.h"

#include <cstdio>

namespace {

// The conversion at the start of svConversion (just after its '%') filled with arg: its length
// then, or 0 when the value is not of its kind (or it is no conversion of ours).
size_t Fill(std::string_view svConversion, const HelpFormatArg& arg, std::string& strText)
{
    const char c = svConversion.empty() ? '\0' : svConversion[0];
    if (c == 'd' && std::holds_alternative<int>(arg)) {
        strText += std::to_string(std::get<int>(arg));
        return 1;
    }
    if (!std::holds_alternative<DWORD>(arg)) {
        if (c == 's' && std::holds_alternative<std::string_view>(arg)) {
            strText += std::get<std::string_view>(arg);
            return 1;
        }
        return 0;
    }
    const auto u = static_cast<unsigned>(std::get<DWORD>(arg));
    // 16 characters hold any 32-bit value, in hex or decimal, with its terminator.
    char szNumber[16];
    if (c == 'x' || c == 'X') {
        std::snprintf(szNumber, sizeof szNumber, c == 'x' ? "%x" : "%X", u);
    } else if (svConversion.substr(0, 2) == "lu") {
        std::snprintf(szNumber, sizeof szNumber, "%u", u);
    } else {
        return 0;
    }
    strText += szNumber;
    // "lu" spans two format characters and the others one; the caller skips that many after the
    // '%'.
    return c == 'l' ? 2 : 1;
}

} // namespace

std::string HelpFormat(std::string_view svFormat, std::initializer_list<HelpFormatArg> aArgs)
{
    std::string strText;
    const HelpFormatArg* pArg = aArgs.begin();
    for (size_t i = 0; i < svFormat.size(); ++i) {
        const char c = svFormat[i];
        // A '%' as the format's last character has nothing after it, so it is copied like text.
        if (c != '%' || i + 1 == svFormat.size()) {
            strText += c;
            continue;
        }
        if (svFormat[i + 1] == '%') {
            strText += '%';
            ++i;
            continue;
        }
        const size_t cchConversion = pArg == aArgs.end() ? 0 : Fill(svFormat.substr(i + 1), *pArg, strText);
        // Here pArg is not advanced, so "%d" given a DWORD stays literal and that DWORD fills the
        // next "%x" or "%lu".
        if (cchConversion == 0) {
            strText += c;
            continue;
        }
        ++pArg;
        i += cchConversion;
    }
    return strText;
}
