// A module for the language library tests (OrvTstLang.so): English texts of its own, a US English
// version record, and entry points that run the helpers as the module's own code does.
#include <orv/platform/StringTable.h>
#include <orv/platform/Version.h>

#include "common/HelpGetLanguage1.h"
#include "common/HelpResDll.h"
#include "common/LogClient.h"

ORV_LOG_MODULE_TEXT("ORVTSTLANG");
ORV_VERSION_RECORD(ORV_LANGUAGE_US_ENGLISH, ORV_CODE_PAGE_UNICODE);
ORV_STRING_TABLE({
    {1, "Receiving documents"},
    {2, "Only in English"},
});

extern "C" ORV_EXPORT HRESULT TestLangLoad(int eLangLoc) noexcept
{
    return HelpResDllLoad(eLangLoc, OrvThisModule(), ".so");
}

extern "C" ORV_EXPORT HRESULT TestLangUnload() noexcept
{
    return HelpResDllUnload();
}

extern "C" ORV_EXPORT HRESULT TestLangAfxLoad(int eLangLoc) noexcept
{
    return HelpResDllAfxLoad(eLangLoc, OrvThisModule(), ".so");
}

extern "C" ORV_EXPORT HRESULT TestLangAfxUnload() noexcept
{
    return HelpResDllAfxUnload();
}

extern "C" ORV_EXPORT const char* TestLangLanguage() noexcept
{
    return HelpResDllLanguage();
}

// A text as the module's code loads it: from its current resource module.
extern "C" ORV_EXPORT int TestLangString(UINT uId, char* pszBuffer, int cchBuffer) noexcept
{
    return LoadString(AfxGetResourceHandle(), uId, pszBuffer, cchBuffer);
}

extern "C" ORV_EXPORT HRESULT TestLangVersion(DWORD* pdwLanguage) noexcept
{
    return HelpGetLanguageFromVersion(OrvThisModule(), ".so", pdwLanguage);
}
