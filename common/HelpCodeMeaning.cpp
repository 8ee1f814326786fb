/*
 * Adds a readable meaning to an error box's code line. MeaningOf turns a Win32-style HRESULT back
 * into its plain error number and searches the table's code groups for it. HelpCodeLineWithMeaning
 * then loads that group's text from the resource module's string table and appends it after " - ".
 * When any step finds nothing, the line is returned unchanged.
 */
#include "common/HelpCodeMeaning.h"

#include <orv/platform/StringTable.h>

#include "common/LogClient.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr int CCH_MEANING = 128;
constexpr DWORD FACILITY_WIN32_MASK = 0xFFFF0000;
constexpr DWORD FACILITY_WIN32_ERROR = 0x80070000;   // HRESULT_FROM_WIN32 of an error

struct Meaning {
    std::initializer_list<DWORD> adwCodes;   // Win32 errors (each also in its HRESULT form), HRESULTs
    UINT uText;
};

// The codes the system's parts report, by what they mean to the user.
const Meaning MEANINGS[] = {
    {{5, 65}, IDS_CODE_ACCESS_DENIED},
    {{32, 33}, IDS_CODE_FILE_IN_USE},
    {{39, 112, 0x80030070}, IDS_CODE_DISK_FULL},
    {{19}, IDS_CODE_WRITE_PROTECTED},
    {{2, 3, 53}, IDS_CODE_NOT_FOUND},
    {{80, 183}, IDS_CODE_ALREADY_EXISTS},
    {{206}, IDS_CODE_NAME_TOO_LONG},
    {{13}, IDS_CODE_INVALID_DATA},
    {{87}, IDS_CODE_INVALID_PARAMETER},
    {{8, 14, 0x80041004}, IDS_CODE_OUT_OF_MEMORY},
    {{1460, 0x80041005}, IDS_CODE_TIMEOUT},
    {{995, 1223, 0x80004004}, IDS_CODE_ABORTED},
    {{50, 0x80004001}, IDS_CODE_NOT_SUPPORTED},
    {{126, 1114, 0x80029C4A}, IDS_CODE_CANNOT_LOAD},
    {{1167}, IDS_CODE_NOT_CONNECTED},
    {{0x80041006}, IDS_CODE_INCOMPATIBLE},
};

// The text's number for a code; 0 for none.
UINT MeaningOf(DWORD dwCode)
{
    // Only HRESULTs of the form 0x8007xxxx are reduced. 0x80070005 & 0xFFFF0000 is 0x80070000, so
    // the code becomes 5 and matches the ACCESS_DENIED group; any other HRESULT, such as
    // 0x80041004, is looked up whole.
    if ((dwCode & FACILITY_WIN32_MASK) == FACILITY_WIN32_ERROR)
        dwCode &= ~FACILITY_WIN32_MASK;
    // Groups are scanned in table order and the first group holding the code wins.
    for (const Meaning& meaning : MEANINGS) {
        if (std::ranges::find(meaning.adwCodes, dwCode) != meaning.adwCodes.end())
            return meaning.uText;
    }
    return 0;
}

} // namespace

std::string HelpCodeLineWithMeaning(std::string in_strCodeLine, DWORD in_dwCode)
{
    const UINT uText = MeaningOf(in_dwCode);
    if (uText == 0)
        return in_strCodeLine;
    char szMeaning[CCH_MEANING] = "";
    // LoadString answers 0 when the table lacks the text; at most 127 characters of the meaning
    // fit szMeaning.
    if (LoadString(AfxGetResourceHandle(), uText, szMeaning, sizeof szMeaning) == 0) {
        LogErrorApi("HelpCodeLineWithMeaning - LoadString (%u) Failed", uText);
        return in_strCodeLine;
    }
    return in_strCodeLine + " - " + szMeaning;
}
