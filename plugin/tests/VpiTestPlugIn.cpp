// The recording test plug-in (VpiTest.vpi) and its variants, built from this one source: its
// VpiCustom layer writes one line per call, with the record's fields as they arrived, to
// $ORV_ROOT/VpiTest.journal (a file, so that the lines of a load that failed or of a library
// already unloaded stay readable), and answers what a test scripted with VpiTestSetResult and
// VpiTestSetText. With a failure scripted for "Unterminated", it fills every string array of a
// record it returns to the end, without a terminator; with a text scripted for "Box", its
// BeginSession first shows that text in a message box, as a plug-in may.
// ORV_TEST_REFUSE_INIT makes VpiCustomInitInstance refuse the load; ORV_TEST_FORMATTER makes the
// plug-in a formatter of files "*.TST", of one page per file unless "MultiPage" is scripted 1.
#include "plugin/tests/VpiTestPlugIn.h"

#include <orv/platform/Folders.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/StringTable.h>
#include <orv/platform/Unicode.h>

#include "common/HelpResDll.h"
#include "common/HelpWc1.h"
#include "common/LogClient.h"
#include "plugin/VpiCustom.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

ORV_LOG_MODULE_TEXT("VPITEST.VPI");
ORV_STRING_TABLE({
    {VPI_TEST_IDS_DESCRIPTION, "Recording test plug-in"},
});

namespace {

std::map<std::string, HRESULT> g_results;   // scripted answers by call name; S_OK by default
std::map<std::string, std::u16string> g_texts;   // scripted texts by call name

HRESULT Result(const char* pszCall)
{
    const auto it = g_results.find(pszCall);
    return it == g_results.end() ? S_OK : it->second;
}

// Whole lines, however long: a page's bytes are part of its line.
ORV_PRINTF(1, 2) void Note(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list argsCopy;
    va_copy(argsCopy, args);
    std::string strLine(static_cast<size_t>(std::vsnprintf(nullptr, 0, pszFormat, args)), '\0');
    std::vsnprintf(strLine.data(), strLine.size() + 1, pszFormat, argsCopy);
    va_end(argsCopy);
    va_end(args);
    std::ofstream(OrvRootFolder() + "/" + VPI_TEST_JOURNAL, std::ios::app) << strLine << '\n';
}

std::string Utf8(const WCHAR* pwsz)
{
    std::string str;
    return OrvUtf16ToUtf8(pwsz, str) == ERROR_SUCCESS ? str : "<invalid>";
}

std::string Hex(const BYTE* pby, DWORD cb)
{
    std::string str;
    char szByte[3];
    for (DWORD i = 0; i < cb; ++i) {
        std::snprintf(szByte, sizeof szByte, "%02X", pby[i]);
        str += szByte;
    }
    return str;
}

template <size_t N>
void FillIfUnterminated(WCHAR (&awch)[N])
{
    if (Result("Unterminated") != S_OK)
        std::fill(std::begin(awch), std::end(awch), u'x');
}

void CopyText(const char16_t* pwszText, WCHAR* pwszTarget, size_t cchTarget)
{
    std::u16string_view wstr(pwszText);
    const size_t cch = std::min(wstr.size(), cchTarget - 1);
    wstr.copy(pwszTarget, cch);
    pwszTarget[cch] = u'\0';
}

// The scripted text of a call into its array, or nothing when none was scripted.
void WriteScriptedText(const char* pszCall, WCHAR* pwszTarget, size_t cchTarget)
{
    const auto it = g_texts.find(pszCall);
    if (it != g_texts.end())
        CopyText(it->second.c_str(), pwszTarget, cchTarget);
}

} // namespace

extern "C" void VpiTestSetResult(const char* pszCall, HRESULT hr) noexcept
{
    g_results[pszCall] = hr;
}

extern "C" void VpiTestSetText(const char* pszCall, const char* pszText) noexcept
{
    std::u16string wstrText;
    if (OrvUtf8ToUtf16(pszText, wstrText) == ERROR_SUCCESS)
        g_texts[pszCall] = wstrText;
}

BOOL VpiCustomInitInstance(HINSTANCE in_hInstance)
{
    Note("InitInstance %s", in_hInstance == OrvThisModule() ? "own" : "other");
    if (FAILED(LogInit(nullptr, 3, nullptr, nullptr)))
        return FALSE;
    HelpResDllAfxLoad(eLangLocRegistry, in_hInstance, ".vpi");   // else the English texts stay
#ifdef ORV_TEST_REFUSE_INIT
    return FALSE;
#else
    return TRUE;
#endif
}

BOOL VpiCustomExitInstance()
{
    Note("ExitInstance");
    HelpResDllAfxUnload();
    return TRUE;
}

HRESULT VpiCustomDllRegisterServer()
{
    Note("DllRegisterServer");
    return Result("DllRegisterServer");
}

HRESULT VpiCustomDllUnregisterServer()
{
    Note("DllUnregisterServer");
    return Result("DllUnregisterServer");
}

HRESULT VpiCustomInit(VpiSdkInitInfo* inout_pInit)
{
    Note("Init size=%lu parent=%lu language=%08lX panel=%lu", static_cast<unsigned long>(inout_pInit->in_dwSize),
         static_cast<unsigned long>(inout_pInit->in_pParentWnd),
         static_cast<unsigned long>(inout_pInit->in_dwLanguage),
         static_cast<unsigned long>(inout_pInit->in_dwCreatePanel));
    if (!VpiIsLanguage(inout_pInit->in_dwLanguage))
        return VPI_E_INVALID_ARG;
    const HRESULT hr = Result("Init");
#ifdef ORV_TEST_FORMATTER
    inout_pInit->out_dwPlugInType = VPI_PLUGIN_TYPE_FORMATTER;
    inout_pInit->out_dwMultiPage = static_cast<DWORD>(Result("MultiPage"));
    CopyText(u"TST", inout_pInit->out_wszFileExtension, VPI_FILE_EXTENSION_CCH);
#else
    inout_pInit->out_dwPlugInType = VPI_PLUGIN_TYPE_ACTION;
    inout_pInit->out_dwMultiPage = 1;
#endif
    char szDescription[VPI_DESCRIPTION_CCH];
    if (LoadString(AfxGetResourceHandle(), VPI_TEST_IDS_DESCRIPTION, szDescription, sizeof szDescription) == 0 ||
        HelpMbsToWcs(inout_pInit->out_wszDescription, szDescription, VPI_DESCRIPTION_CCH) < 0)
        return VPI_E_FAILED;
    inout_pInit->out_dwSessionOption = static_cast<DWORD>(Result("SessionOption"));
    if (hr == VPI_E_DECLINED)
        CopyText(u"Declined by the test", inout_pInit->out_wszMessage, VPI_MESSAGE_CCH);
    WriteScriptedText("Init", inout_pInit->out_wszMessage, VPI_MESSAGE_CCH);
    FillIfUnterminated(inout_pInit->out_wszDescription);
    FillIfUnterminated(inout_pInit->out_wszFileExtension);
    FillIfUnterminated(inout_pInit->out_wszMessage);
    return hr;
}

HRESULT VpiCustomBeginSession(VpiSdkBeginSessionInfo* in_pBeginSession)
{
    Note("BeginSession size=%lu documents=%lu", static_cast<unsigned long>(in_pBeginSession->in_dwSize),
         static_cast<unsigned long>(in_pBeginSession->in_dwTotalDocuments));
    if (const auto it = g_texts.find("Box"); it != g_texts.end())
        MessageBox(0, Utf8(it->second.c_str()).c_str(), "VpiTest", MB_OK);
    WriteScriptedText("BeginSession", in_pBeginSession->out_wszMessage, VPI_MESSAGE_CCH);
    FillIfUnterminated(in_pBeginSession->out_wszMessage);
    return Result("BeginSession");
}

HRESULT VpiCustomBeginDocument(VpiSdkBeginDocumentInfo* inout_pBeginDocument)
{
    Note("BeginDocument size=%lu pages=%lu bytes=%lu name=%s",
         static_cast<unsigned long>(inout_pBeginDocument->in_dwSize),
         static_cast<unsigned long>(inout_pBeginDocument->in_dwTotalPages),
         static_cast<unsigned long>(inout_pBeginDocument->in_dwTotalBytes),
         Utf8(inout_pBeginDocument->inout_wszDocumentName).c_str());
    WriteScriptedText("BeginDocument", inout_pBeginDocument->inout_wszDocumentName, VPI_DOCUMENT_NAME_CCH);
    FillIfUnterminated(inout_pBeginDocument->inout_wszDocumentName);
    FillIfUnterminated(inout_pBeginDocument->out_wszMessage);
    return Result("BeginDocument");
}

HRESULT VpiCustomAddPage(VpiSdkAddPageInfo* in_pAddPage)
{
    Note("AddPage size=%lu bytes=%lu format=%lu data=%s", static_cast<unsigned long>(in_pAddPage->in_dwSize),
         static_cast<unsigned long>(in_pAddPage->in_dwTotalBytes),
         static_cast<unsigned long>(in_pAddPage->in_dwPageFormat),
         Hex(in_pAddPage->in_pbyPageData, in_pAddPage->in_dwTotalBytes).c_str());
    FillIfUnterminated(in_pAddPage->out_wszMessage);
    return Result("AddPage");
}

HRESULT VpiCustomEndDocument(HRESULT in_hrStatus)
{
    Note("EndDocument status=%08lX", static_cast<unsigned long>(static_cast<DWORD>(in_hrStatus)));
    return Result("EndDocument");
}

HRESULT VpiCustomEndSession(HRESULT in_hrStatus)
{
    Note("EndSession status=%08lX", static_cast<unsigned long>(static_cast<DWORD>(in_hrStatus)));
    return Result("EndSession");
}

HRESULT VpiCustomOnApply()
{
    Note("OnApply");
    return Result("OnApply");
}

HRESULT VpiCustomOnCancel()
{
    Note("OnCancel");
    return Result("OnCancel");
}

HRESULT VpiCustomOnOk()
{
    Note("OnOk");
    return Result("OnOk");
}

HRESULT VpiCustomOnTrayIcon()
{
    Note("OnTrayIcon");
    return Result("OnTrayIcon");
}

HRESULT VpiCustomUninit()
{
    Note("Uninit");
    return Result("Uninit");
}
