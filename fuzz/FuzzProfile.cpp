// Fuzzes the profile (INI) reader: each input names a section and a key and is followed by the
// file, which is then asked for that value through buffers of several sizes, the language file's
// entry among them. Every answer must be a terminated text within the buffer, its length the
// count returned, and a shorter buffer must get the start of the same value.
//
// Input: [buffer size byte][section]\n[key]\n[file bytes].
#include <orv/platform/Profile.h>

#include "FuzzSupport.h"

#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

namespace {

std::string g_strFile;   // the file every input is written to

void Check(bool bHolds)
{
    if (!bHolds)
        std::abort();
}

// The value through a buffer of cchBuffer characters, checked against the buffer's bounds.
std::string Read(const std::string& strSection, const std::string& strKey, DWORD cchBuffer)
{
    std::string strBuffer(cchBuffer + 1, '\x7F');   // one guard character after the buffer
    const DWORD cch =
        GetPrivateProfileString(strSection.c_str(), strKey.c_str(), "dflt", strBuffer.data(), cchBuffer, g_strFile.c_str());
    Check(cch < cchBuffer && strBuffer[cch] == '\0' && std::strlen(strBuffer.c_str()) == cch &&
          strBuffer[cchBuffer] == '\x7F');
    return strBuffer.substr(0, cch);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_strFile = FuzzTempFolder("FuzzProfile") + "/ORVLANG.INI";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    if (cbData == 0)
        return 0;
    const DWORD cchShort = 1 + pbyData[0];
    std::string_view svRest(reinterpret_cast<const char*>(pbyData + 1), cbData - 1);
    std::string astrNames[2];
    for (std::string& strName : astrNames) {
        const size_t iEnd = std::min(svRest.find('\n'), svRest.size());
        strName = svRest.substr(0, iEnd);
        svRest.remove_prefix(std::min(iEnd + 1, svRest.size()));
    }
    std::ofstream(g_strFile, std::ios::binary | std::ios::trunc) << svRest;

    const std::string strValue = Read(astrNames[0], astrNames[1], MAX_PATH);
    Check(Read(astrNames[0], astrNames[1], cchShort) == strValue.substr(0, cchShort - 1));
    Read("OrvShared", "Language", MAX_PATH);
    return 0;
}
