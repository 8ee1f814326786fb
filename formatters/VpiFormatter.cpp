#include "formatters/VpiFormatter.h"

#include <orv/platform/DocumentFolder.h>
#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/StringTable.h>

#include "common/HelpResDll.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "plugin/VpiCustom.h"
#include "plugin/VpiResult.h"

#include <new>
#include <string>

namespace {

// A document name of 260 UTF-16 units takes up to three bytes a unit in UTF-8.
constexpr size_t FILE_NAME_SIZE = VPI_DOCUMENT_NAME_CCH * 3;

// Module state: one document at a time; the host calls from one thread.
HANDLE g_hFile = INVALID_HANDLE_VALUE;           // the open document's file
char g_szFileName[FILE_NAME_SIZE] = {};          // its path, UTF-8
std::unique_ptr<CDocumentWriter> g_pWriter;      // the open document's writer
DWORD g_dwPageCount = 0;                         // the open document's pages, as its host said
DWORD g_dwPagesAdded = 0;                        // its pages written so far

// TIFF numbers pages in 16 bits; beyond, the number (or count) is written as not known, 0.
WORD PageNumberField(DWORD dw)
{
    return dw <= 0xFFFF ? static_cast<WORD>(dw) : 0;
}

// Closes the document's file if open; a failed close is logged and returned as its Win32 error.
DWORD CloseFile(const char* pszFunction)
{
    if (g_hFile == INVALID_HANDLE_VALUE)
        return ERROR_SUCCESS;
    const BOOL bClosed = CloseHandle(g_hFile);
    const DWORD dwError = bClosed ? ERROR_SUCCESS : GetLastError();
    g_hFile = INVALID_HANDLE_VALUE;
    if (!bClosed)
        LogErrorApi("VpiCustom--%s - CloseHandle Failed = %lu", pszFunction, UL(dwError));
    return dwError;
}

// Removes the document's file, while it is still open: only the file written goes, never what
// another put at its name meanwhile (the folder may be one that others can write).
void DeleteOutput(const char* pszFunction)
{
    if (!OrvDeleteOpenFile(g_hFile, g_szFileName))
        LogErrorApi("VpiCustom--%s - DeleteFile failed, %lu", pszFunction, UL(GetLastError()));
}

// Opens the document's file: the very file the host made and reserved, or for a path no handle
// reserves, a new file or the user's own file of that name, emptied; never a link or another
// user's file (the folder may be one that others can write).
void OpenOutputFile(const char* pszFunction)
{
    g_hFile = OrvCreateDocumentFile(g_szFileName);
    if (g_hFile != INVALID_HANDLE_VALUE)
        return;
    const DWORD dwError = GetLastError();
    LogErrorApi("VpiCustom--%s - CreateFile Failed = %lu", pszFunction, UL(dwError));
    ThrowHr(VpiResultOf(LastHrMapError(dwError, E_UNEXPECTED), pszFunction));
}

} // namespace

BOOL VpiCustomExitInstance()
{
    if (g_hFile != INVALID_HANDLE_VALUE) {   // the host unloads the library in the middle of a document
        LogErrorDev("VpiCustom--VpiCustomExitInstance - Unexpected Incomplete File %s Deleted", g_szFileName);
        DeleteOutput("VpiCustomExitInstance");
        CloseFile("VpiCustomExitInstance");
    }
    g_pWriter.reset();
    HelpResDllAfxUnload();
    return TRUE;
}

HRESULT VpiCustomInit(VpiSdkInitInfo* inout_pInit)
{
    if (!VpiIsLanguage(inout_pInit->in_dwLanguage)) {
        LogErrorDev("VpiCustom--VpiCustomInit - Invalid in_dwLanguage = %lu", UL(inout_pInit->in_dwLanguage));
        return VPI_E_INVALID_ARG;
    }
    inout_pInit->out_dwPlugInType = VPI_PLUGIN_TYPE_FORMATTER;
    inout_pInit->out_dwMultiPage = g_formatterKind.dwMultiPage;
    char szDescription[VPI_DESCRIPTION_CCH];
    if (LoadString(AfxGetResourceHandle(), IDS_FORMATTER_DESCRIPTION, szDescription, sizeof szDescription) == 0) {
        LogErrorApi("VpiCustom--VpiCustomInit - LoadString Failed = %lu", UL(GetLastError()));
        return VPI_E_FAILED;
    }
    if (HelpMbsToWcs(inout_pInit->out_wszDescription, szDescription, VPI_DESCRIPTION_CCH) < 0) {
        LogErrorDev("VpiCustom--VpiCustomInit - mbstowcs out_wszDescription Failed");
        return VPI_E_FAILED;
    }
    if (HelpMbsToWcs(inout_pInit->out_wszFileExtension, g_formatterKind.pszFileExtension, VPI_FILE_EXTENSION_CCH) < 0) {
        LogErrorDev("VpiCustom--VpiCustomInit - mbstowcs out_wszFileExtension Failed");
        return VPI_E_FAILED;
    }
    inout_pInit->out_pPanel = 0;   // formatters have no settings panel
    return S_OK;
}

HRESULT VpiCustomBeginSession(VpiSdkBeginSessionInfo* /*in_pBeginSession*/)
{
    // A host killed in the middle of a document left its working file, which no one else removes
    // when the host is not ours.
    try {
        for (const std::string& strPath : COrvDocumentFolder::RemoveLeftoverWorkingFiles())
            LogStatusDev("VpiCustom--VpiCustomBeginSession - Unfinished File Removed: %s", strPath.c_str());
    } catch (const std::bad_alloc&) {
        LogErrorDev("VpiCustom--VpiCustomBeginSession - Unfinished Files Not Removed");
    }
    return S_OK;
}

HRESULT VpiCustomBeginDocument(VpiSdkBeginDocumentInfo* inout_pBeginDocument)
{
    try {
        const WCHAR* const pwszName = inout_pBeginDocument->inout_wszDocumentName;
        // The name must end within its array: the record is the host's memory.
        if (std::char_traits<WCHAR>::find(pwszName, VPI_DOCUMENT_NAME_CCH, u'\0') == nullptr ||
            HelpWcsToMbs(g_szFileName, pwszName, sizeof g_szFileName) < 0) {
            LogErrorDev("VpiCustom--VpiCustomBeginDocument - wcstombs inout_wszDocumentName Failed");
            return VPI_E_FAILED;   // no file was made
        }
        OpenOutputFile("VpiCustomBeginDocument");
        try {
            const DocInfo docInfo{inout_pBeginDocument->in_dwTotalBytes, g_hFile};
            g_dwPageCount = inout_pBeginDocument->in_dwTotalPages;
            g_dwPagesAdded = 0;
            g_pWriter = g_formatterKind.pfnCreateWriter();
            if (FAILED(g_pWriter->BeginDoc(&docInfo))) {
                LogErrorDev("VpiCustom--VpiCustomBeginDocument - BeginDoc Failed");
                ThrowHr(VPI_E_FAILED);
            }
        } catch (...) {
            // Only a file opened here goes: what is at a name that could not be opened is another's.
            DeleteOutput("VpiCustomBeginDocument");
            CloseFile("VpiCustomBeginDocument");
            g_pWriter.reset();
            throw;
        }
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    } catch (const std::bad_alloc&) {
        LogErrorDev("VpiCustom--VpiCustomBeginDocument - Unable to new writer");
        return VPI_E_FAILED;
    }
}

HRESULT VpiCustomAddPage(VpiSdkAddPageInfo* in_pAddPage)
{
    if (!g_pWriter) {
        LogErrorDev("VpiCustom--VpiCustomAddPage - Invalid State - Failed");
        return VPI_E_INVALID_STATE;
    }
    // Each page says its number and the document's count (the skeleton lets no more pages in
    // than the host announced). The writer reads the page through a memory stream and never
    // writes into it.
    const PageInfo pageInfo{in_pAddPage->in_dwPageFormat, PageNumberField(g_dwPagesAdded + 1),
                            PageNumberField(g_dwPageCount), in_pAddPage->in_dwTotalBytes,
                            const_cast<BYTE*>(in_pAddPage->in_pbyPageData)};
    const HRESULT hr = g_pWriter->NewPage(&pageInfo);
    if (FAILED(hr))
        return VpiResultOf(hr, "VpiCustomAddPage");
    ++g_dwPagesAdded;
    return S_OK;
}

HRESULT VpiCustomEndDocument(HRESULT in_hrStatus)
{
    HRESULT hr = S_OK;
    if (!g_pWriter) {
        LogErrorDev("VpiCustom--VpiCustomEndDocument - Invalid State - Failed");
        hr = VPI_E_INVALID_STATE;
    } else {
        DWORD dwFileSize = 0;
        hr = VpiResultOf(g_pWriter->EndDoc(&dwFileSize), "VpiCustomEndDocument");
    }
    // Complete: on the disk, and in place of the user's file it replaces.
    if (g_pWriter && in_hrStatus == S_OK && SUCCEEDED(hr) && !OrvFinishDocumentFile(g_hFile)) {
        const DWORD dwError = GetLastError();
        LogErrorApi("VpiCustom--VpiCustomEndDocument - FlushFileBuffers Failed = %lu", UL(dwError));
        hr = VpiResultOf(LastHrMapError(dwError, E_UNEXPECTED), "VpiCustomEndDocument");
    }
    // A document that did not end complete must not stay looking like one.
    if (g_pWriter && (in_hrStatus != S_OK || FAILED(hr)))
        DeleteOutput("VpiCustomEndDocument");
    const DWORD dwCloseError = CloseFile("VpiCustomEndDocument");
    if (SUCCEEDED(hr) && dwCloseError != ERROR_SUCCESS)
        hr = VpiResultOf(LastHrMapError(dwCloseError, E_UNEXPECTED), "VpiCustomEndDocument");
    g_pWriter.reset();
    return hr;
}
