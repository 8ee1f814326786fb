/*
 * Drives a formatter plug-in through one whole write: load, Init, one session of one document with
 * its pages, then Uninit and free. WriteSession keeps the first failure and still closes what it
 * opened: EndDocument gets that failure once BeginDocument was reached, and EndSession runs
 * whenever BeginSession succeeded. FormatHostWrite passes the outcome, load failures included,
 * through VpiHostResult.
 */
#include "FormatHost.h"

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Unicode.h>

#include "plugin/VpiImport.h"

namespace {

// One session of one document; the first failure, or S_OK.
HRESULT WriteSession(CVpiImport& vpi, const std::string& strDocument, const std::vector<std::span<const BYTE>>& aPages)
{
    VpiSdkBeginSessionInfo session{};
    session.in_dwSize = VPI_BEGIN_SESSION_INFO_SIZE;
    session.in_dwTotalDocuments = 1;
    HRESULT hr = vpi.BeginSession(&session);
    if (FAILED(hr))
        return hr;
    VpiSdkBeginDocumentInfo document{};
    document.in_dwSize = VPI_BEGIN_DOCUMENT_INFO_SIZE;
    document.in_dwTotalPages = static_cast<DWORD>(aPages.size());
    for (const std::span<const BYTE> abyPage : aPages)
        document.in_dwTotalBytes += static_cast<DWORD>(abyPage.size());
    // The document's file, made (or, from the run before, emptied) and reserved, as a host does.
    const CUniqueHandle hDocument(CreateFileA(strDocument.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::u16string wstrDocument;
    // A file that cannot be made or reserved fails with the system's last error, and BeginDocument
    // is then not called.
    if (!hDocument || !OrvReserveFile(hDocument.Get())) {
        hr = HRESULT_FROM_WIN32(GetLastError());
    } else if (OrvUtf8ToUtf16(strDocument, wstrDocument) != ERROR_SUCCESS ||
               wstrDocument.size() >= VPI_DOCUMENT_NAME_CCH) {
        hr = E_INVALIDARG;
    } else {
        wstrDocument.copy(document.inout_wszDocumentName, VPI_DOCUMENT_NAME_CCH - 1);
        hr = vpi.BeginDocument(&document);
    }
    if (SUCCEEDED(hr)) {
        for (size_t i = 0; SUCCEEDED(hr) && i < aPages.size(); ++i) {
            VpiSdkAddPageInfo page{};
            page.in_dwSize = VPI_ADD_PAGE_INFO_SIZE;
            page.in_dwTotalBytes = static_cast<DWORD>(aPages[i].size());
            page.in_dwPageFormat = VPI_PAGE_FORMAT_TIFF;
            page.in_pbyPageData = aPages[i].data();
            hr = vpi.AddPage(&page);
        }
        // EndDocument is told how the pages went, and its own failure counts only when every page
        // went in.
        const HRESULT hrEnd = vpi.EndDocument(hr);
        if (SUCCEEDED(hr))
            hr = hrEnd;
    }
    vpi.EndSession(hr);
    return hr;
}

} // namespace

HRESULT FormatHostWrite(const std::string& strPlugIn, const std::string& strDocument,
                        const std::vector<std::span<const BYTE>>& aPages)
{
    CVpiImport vpi;
    HRESULT hr = vpi.LoadLibrary(strPlugIn.c_str());
    if (FAILED(hr))
        return VpiHostResult(hr);
    VpiSdkInitInfo init{};
    init.in_dwSize = VPI_INIT_INFO_SIZE;
    init.in_dwLanguage = VPI_LANGUAGE_ENGLISH;
    hr = vpi.Init(&init);
    if (SUCCEEDED(hr)) {
        hr = WriteSession(vpi, strDocument, aPages);
        // Uninit follows only a successful Init, while FreeLibrary follows any successful load.
        vpi.Uninit();
    }
    vpi.FreeLibrary();
    return VpiHostResult(hr);
}
