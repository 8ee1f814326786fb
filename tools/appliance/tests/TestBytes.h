// Hand-made bytes for the appliance's tests: "A0 00 03" as bytes.
#pragma once

#include "Bytes.h"

#include <sstream>

namespace appliance {

inline Bytes H(const std::string& strHex)
{
    Bytes aby;
    std::istringstream in(strHex);
    std::string strByte;
    while (in >> strByte)
        aby.push_back(static_cast<BYTE>(std::stoul(strByte, nullptr, 16)));
    return aby;
}

inline Bytes operator+(Bytes aby, const Bytes& abyMore)
{
    aby.insert(aby.end(), abyMore.begin(), abyMore.end());
    return aby;
}

} // namespace appliance
