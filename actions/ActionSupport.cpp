/*
 * Shared helpers for the action plug-ins that write received documents. Texts come from the
 * resource string table. Decline messages and logged values are converted to UTF-16 so that they
 * can be cut on character boundaries with an ellipsis. File-system failures pass through HostCode
 * into the host's codes, are logged under the caller's function name and thrown with ThrowHr.
 * ActionTakeName walks numbered candidate names and Take reserves the first free one;
 * ActionPublish then gives a finished working file its name, and ActionDropFile removes one that
 * did not finish.
 */
#include "actions/ActionSupport.h"

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/StringTable.h>
#include <orv/platform/Unicode.h>

#include "actions/RegHelpers.h"
#include "actions/SaveNames.h"
#include "common/HelpFormat.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <algorithm>
#include <string>

namespace {

constexpr HRESULT HR_DISK_FULL = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
constexpr int STRING_CCH = 1024;   // the longest text, a decline's reason in French, has 320 bytes
constexpr std::u16string_view ELLIPSIS = u"\u2026";   // ends a shortened value

// A failed file or folder operation as the host's code: access denied and a full disk keep their
// meaning, anything else is the plug-in's failure.
HRESULT HostCode(DWORD dwError)
{
    // Any result other than access denied or a full disk, E_UNEXPECTED included, becomes
    // VPI_E_FAILED.
    const HRESULT hr = LastHrMapError(dwError, E_UNEXPECTED);
    return hr == E_ACCESSDENIED ? VPI_E_ACCESS_DENIED : hr == HR_DISK_FULL ? VPI_E_MEDIA_FULL : VPI_E_FAILED;
}

// Takes the name as eName says; 0, or the Win32 error (ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS
// for a name taken).
DWORD Take(EActionName eName, const COrvDocumentFolder& folder, ActionName& inout_name)
{
    // CreateFolder reports a taken name itself, so no separate Has check is made for folders.
    if (eName == EActionName::NewFolder)
        return folder.CreateFolder(inout_name.strName);
    if (folder.Has(inout_name.strName))
        return ERROR_FILE_EXISTS;
    // FreeFile only checks the name: nothing is created, so ERROR_SUCCESS here reserves nothing.
    return eName == EActionName::WorkingFile
               ? folder.CreateWorkingFile(inout_name.strName, inout_name.hFile, inout_name.strWorking)
               : ERROR_SUCCESS;
}

// The length of the text's first cchMax units at most, never half a character.
size_t CutWithinCharacter(std::u16string_view wsv, size_t cchMax)
{
    size_t cch = std::min(wsv.size(), cchMax);
    // A unit in 0xD800..0xDBFF is a UTF-16 high surrogate, and cutting right after it would split
    // a pair, so the cut steps back one unit. Example: u"a\U0001F600" has 3 units; a cut at 2
    // gives 1. There is no step back when the whole text fits.
    if (cch < wsv.size() && cch > 0 && wsv[cch - 1] >= 0xD800 && wsv[cch - 1] < 0xDC00)
        --cch;
    return cch;
}

// The text cut, with an ellipsis, when it has more than cchMax units (more than the ellipsis).
void Shorten(std::u16string& inout_wstr, size_t cchMax)
{
    if (inout_wstr.size() <= cchMax)
        return;
    // The ellipsis is counted inside cchMax: 70 units with cchMax 64 keep 63 units plus the
    // ellipsis. Both callers pass a cchMax larger than the ellipsis, so the subtraction stays
    // positive.
    inout_wstr.resize(CutWithinCharacter(inout_wstr, cchMax - ELLIPSIS.size()));
    inout_wstr += ELLIPSIS;
}

} // namespace

std::string ActionLoadText(UINT uId)
{
    char szText[STRING_CCH];
    // LoadString answers 0 when the string is missing; a text cut short at the buffer is returned
    // as it is.
    if (LoadString(AfxGetResourceHandle(), uId, szText, sizeof szText) == 0) {
        LogErrorApi("VpiCustom--LoadText - LoadString %u Failed = %lu", uId, UL(GetLastError()));
        ThrowHr(VPI_E_FAILED);
    }
    return szText;
}

void ActionDeclineMessage(WCHAR* out_wszMessage, UINT uId, std::string_view svValue)
{
    // One unit is kept back for the terminator written after the copy.
    constexpr size_t MESSAGE_CCH = VPI_MESSAGE_CCH - 1;
    const std::string strText = ActionLoadText(uId);
    std::u16string wstrValue;
    std::u16string wstrMessage;
    std::string strValue;
    // String tables and SaveNamesPrintable give UTF-8: a conversion cannot fail.
    (void)OrvUtf8ToUtf16(SaveNamesPrintable(svValue), wstrValue);
    (void)OrvUtf8ToUtf16(HelpFormat(strText, {std::string_view()}), wstrMessage);
    // A long value is shortened, so that the reason around it still fits the message.
    const size_t cchRoom = MESSAGE_CCH > wstrMessage.size() + ELLIPSIS.size() ? MESSAGE_CCH - wstrMessage.size() : 0;
    // The reason is first formatted with an empty value to measure its own length, and the value
    // may fill the rest. For example, a 100-unit reason with MESSAGE_CCH 255 holds the value to
    // 155 units. When the reason leaves no room beyond an ellipsis, the value is not shortened and
    // only the final cut trims the message.
    if (cchRoom > 0)
        Shorten(wstrValue, cchRoom);
    (void)OrvUtf16ToUtf8(wstrValue, strValue);
    (void)OrvUtf8ToUtf16(HelpFormat(strText, {std::string_view(strValue)}), wstrMessage);
    // The final cut still bounds the whole message, as when the reason alone left no room for the
    // value.
    const size_t cch = CutWithinCharacter(wstrMessage, MESSAGE_CCH);
    wstrMessage.copy(out_wszMessage, cch);
    // The buffer must hold VPI_MESSAGE_CCH units; cch is at most one less, which leaves room for
    // the terminator.
    out_wszMessage[cch] = u'\0';
}

std::string ActionLogValue(std::string_view svValue)
{
    constexpr size_t LOG_VALUE_CCH = 64;
    std::u16string wstrValue;
    std::string strValue;
    // SaveNamesPrintable gives UTF-8: a conversion cannot fail.
    (void)OrvUtf8ToUtf16(SaveNamesPrintable(svValue), wstrValue);
    Shorten(wstrValue, LOG_VALUE_CCH);
    (void)OrvUtf16ToUtf8(wstrValue, strValue);
    return strValue;
}

HRESULT ActionDescribe(VpiSdkInitInfo* inout_pInit, UINT uDescriptionId)
{
    // The language is checked before anything is written, so a refused language leaves the
    // record's outputs untouched.
    if (!VpiIsLanguage(inout_pInit->in_dwLanguage)) {
        LogErrorDev("VpiCustom--VpiCustomInit - Invalid in_dwLanguage = %lu", UL(inout_pInit->in_dwLanguage));
        return VPI_E_INVALID_ARG;
    }
    inout_pInit->out_dwPlugInType = VPI_PLUGIN_TYPE_ACTION;
    inout_pInit->out_dwMultiPage = 1;
    // A text that cannot be converted answers below 0 and fails Init; the description is limited
    // to VPI_DESCRIPTION_CCH units.
    if (HelpMbsToWcs(inout_pInit->out_wszDescription, ActionLoadText(uDescriptionId).c_str(), VPI_DESCRIPTION_CCH) < 0) {
        LogErrorDev("VpiCustom--VpiCustomInit - mbstowcs out_wszDescription Failed");
        return VPI_E_FAILED;
    }
    inout_pInit->out_wszFileExtension[0] = u'\0';
    return S_OK;
}

HRESULT ActionUnregister(const char* pszKey) noexcept
{
    // The catch-all keeps every exception inside this noexcept function and answers E_UNEXPECTED.
    try {
        const CRegHelpers reg("VpiCustomDllUnregisterServer", E_UNEXPECTED);
        reg.DeleteTree(pszKey);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

std::string ActionFolder(std::string strFolder)
{
    // Trailing slashes are dropped, but never the only character: "/" and "///" both give "/",
    // "/a/b//" gives "/a/b", and an empty string stays empty.
    while (strFolder.size() > 1 && strFolder.back() == '/')
        strFolder.pop_back();
    return strFolder;
}

void ActionThrowCreateFailure(const char* pszFunction, EActionName eName, DWORD dwError)
{
    const HRESULT hr = HostCode(dwError);
    // The log names the Win32 call by kind: CreateDirectory for folders, CreateFile for working
    // and free files.
    const char* const pszCall = eName == EActionName::NewFolder ? "CreateDirectory" : "CreateFile";
    if (hr == VPI_E_ACCESS_DENIED)
        LogErrorApi("VpiCustom--%s - %s Failed - AccessDenied", pszFunction, pszCall);
    else if (hr == VPI_E_MEDIA_FULL)
        LogErrorApi("VpiCustom--%s - %s Failed - Media Full", pszFunction, pszCall);
    else
        LogErrorApi("VpiCustom--%s - %s Failed = %lu", pszFunction, pszCall, UL(dwError));
    ThrowHr(hr);
}

COrvDocumentFolder ActionOpenFolder(const char* pszFunction, const std::string& strFolder)
{
    // A folder that already exists is accepted. The second GetLastError still holds
    // CreateDirectoryA's code, because no other call comes between them.
    if (!CreateDirectoryA(strFolder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        ActionThrowCreateFailure(pszFunction, EActionName::NewFolder, GetLastError());
    COrvDocumentFolder folder;
    // Open answers 0 on success, else the Win32 error.
    if (const DWORD dwError = COrvDocumentFolder::Open(strFolder, folder))
        ActionThrowCreateFailure(pszFunction, EActionName::NewFolder, dwError);
    return folder;
}

ActionName ActionTakeName(const char* pszFunction, EActionName eName, const COrvDocumentFolder& folder, DWORD dwFirst,
                          const std::function<std::string(DWORD)>& fnName)
{
    // Candidates run from dwFirst to dwFirst + SAVE_NAME_NUMBERS - 1; for example, dwFirst 42
    // tries 42, 43 and so on until a name is free.
    for (DWORD i = 0; i < SAVE_NAME_NUMBERS; ++i) {
        const DWORD dwNumber = dwFirst + i;
        const std::string strName = fnName(dwNumber);
        // A name from fnName that is not plain fails the whole search; it is not a reason to try
        // the next number.
        if (!SaveNamesIsPlain(strName)) {
            LogErrorDev("VpiCustom--%s - Invalid Name %s", pszFunction, strName.c_str());
            ThrowHr(VPI_E_FAILED);
        }
        // The longest path the document may have: its working file's, the most a working name adds.
        const std::string strPath = folder.PathOf(strName);
        const std::string strLongest =
            eName == EActionName::WorkingFile ? strPath + std::string(COrvDocumentFolder::WORKING_NAME_EXTRA_CCH, '.')
                                              : strPath;
        // A path too long for the record is raised as VPI_E_INVALID_ARG, unlike the other failures
        // here.
        if (!ActionFitsRecord(strLongest)) {
            LogErrorDev("VpiCustom--%s - Invalid Path %s", pszFunction, strPath.c_str());
            ThrowHr(VPI_E_INVALID_ARG);
        }
        ActionName name{dwNumber, strName, {}, {}};
        const DWORD dwError = Take(eName, folder, name);
        if (dwError == ERROR_SUCCESS)
            return name;
        // Only a taken name moves on to the next number; any other error ends the search at once,
        // in the host's codes.
        if (dwError != ERROR_FILE_EXISTS && dwError != ERROR_ALREADY_EXISTS)
            ActionThrowCreateFailure(pszFunction, eName, dwError);
        if (eName == EActionName::NewFolder)
            LogWarningDev("VpiCustom--%s - Folder already exists", pszFunction);
        else
            LogWarningDev("VpiCustom--%s - File already exists", pszFunction);
    }
    LogErrorDev("VpiCustom--%s - No Free Name Among %lu Numbers - Failed", pszFunction, UL(SAVE_NAME_NUMBERS));
    ThrowHr(VPI_E_FAILED);
}

void ActionPublish(const char* pszFunction, const COrvDocumentFolder& folder, HANDLE hFile,
                   const std::string& strWorking, const std::string& strName)
{
    const DWORD dwError = folder.Publish(hFile, strWorking, strName);
    if (dwError == ERROR_SUCCESS)
        return;
    // Another's link or file at the working name, a name taken meanwhile, a disk that did not take
    // the file: the document is not kept.
    LogErrorApi("VpiCustom--%s - MoveFile %s Failed = %lu", pszFunction, folder.PathOf(strName).c_str(), UL(dwError));
    // The working file is removed while its handle is still open, and then the publish error is
    // raised in the host's codes.
    ActionDropFile(pszFunction, folder, hFile, strWorking);
    ThrowHr(HostCode(dwError));
}

void ActionDropFile(const char* pszFunction, const COrvDocumentFolder& folder, HANDLE hFile, std::string_view svName)
{
    // A working file that is already gone is not logged; other removal failures are only logged,
    // never raised.
    if (const DWORD dwError = folder.RemoveWorkingFile(hFile, svName);
        dwError != ERROR_SUCCESS && dwError != ERROR_FILE_NOT_FOUND)
        LogErrorApi("VpiCustom--%s - DeleteFile failed, %lu", pszFunction, UL(dwError));
}

void ActionDropFile(const char* pszFunction, const std::string& strPath)
{
    if (!DeleteFileA(strPath.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        LogErrorApi("VpiCustom--%s - DeleteFile failed, %lu", pszFunction, UL(GetLastError()));
}

void ActionRemoveLeftovers(const char* pszFunction)
{
    for (const std::string& strPath : COrvDocumentFolder::RemoveLeftoverWorkingFiles())
        LogStatusDev("VpiCustom--%s - Unfinished File Removed: %s", pszFunction, strPath.c_str());
}

bool ActionFitsRecord(const std::string& strPath)
{
    // With no buffer, HelpMbsToWcs answers the UTF-16 length, or below 0 for text it cannot
    // convert; the strict < leaves a unit for the terminator.
    const int cch = HelpMbsToWcs(nullptr, strPath.c_str(), 0);
    return cch >= 0 && static_cast<size_t>(cch) < VPI_DOCUMENT_NAME_CCH;
}

void ActionSetRecordName(VpiSdkBeginDocumentInfo& inout_document, const std::string& strPath)
{
    // Callers check ActionFitsRecord first, so the conversion's answer is not looked at.
    HelpMbsToWcs(inout_document.inout_wszDocumentName, strPath.c_str(), VPI_DOCUMENT_NAME_CCH);   // it fits
}
