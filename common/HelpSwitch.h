// Program switches as the programs' command lines carry them: "/NAME" or "-NAME", the name compared
// without regard to case; an argument without the switch character is no switch.
#pragma once

#include <strings.h>

#include <span>
#include <string>
#include <vector>

template <class E>
struct HelpSwitch {
    const char* pszName;   // without the switch character
    E eValue;
};

// The value of the last switch among the arguments that the table knows; eNone without one.
template <class E>
E HelpLastSwitch(const std::vector<std::string>& in_astrArgs, std::span<const HelpSwitch<E>> in_aSwitches, E in_eNone)
{
    E eValue = in_eNone;
    for (const std::string& strArg : in_astrArgs) {
        if (strArg.empty() || (strArg[0] != '/' && strArg[0] != '-'))
            continue;
        for (const HelpSwitch<E>& sw : in_aSwitches) {
            if (strcasecmp(strArg.c_str() + 1, sw.pszName) == 0)
                eValue = sw.eValue;
        }
    }
    return eValue;
}
