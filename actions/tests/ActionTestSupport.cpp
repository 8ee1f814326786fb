/*
 * Helpers for the action plug-in tests. They build documents from synthetic pages and drive a
 * plug-in through its calls in order: LoadLibrary, Init, BeginSession, then BeginDocument, AddPage
 * and EndDocument for each document, then EndSession, Uninit and FreeLibrary. Some helpers run
 * that sequence in a child process, either under a file-size limit or killed partway through, and
 * report by exit code. Others write the store action's registry settings or load a test formatter
 * to script it. CActionTest sets up each test's log and points HOME at a test folder.
 */
#include "ActionTestSupport.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Unicode.h>

#include "LoggedTest.h"
#include "plugin/tests/VpiRecords.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <csignal>

#include <filesystem>

namespace fixtures {

namespace {

constexpr char STORE_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKStor";
constexpr char ASSISTANT_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSTFA";
constexpr char RECEIVED_DOCUMENTS_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments";

} // namespace

// Pages alternate on the parity of dwSeed + i. Even gives a 1-bit G4 picture 120 + i wide and 24
// high with photometric 0; odd gives an 8-bit LZW picture 60 + i wide and 20 high with photometric
// 1. For seed 0 and two pages: 120 x 24 bilevel, then 61 x 20 grey. Each page holds its one image
// little-endian, and aImages mirrors aPages.
Document MakeDocument(DWORD nPages, DWORD dwSeed)
{
    Document document;
    for (DWORD i = 0; i < nPages; ++i) {
        Image image;
        const bool bBilevel = (dwSeed + i) % 2 == 0;
        image.picture = bBilevel ? MakePicture(120 + i, 24, 1, dwSeed + i) : MakePicture(60 + i, 20, 8, dwSeed + i);
        image.eCompression = bBilevel ? ECompression::G4 : ECompression::Lzw;
        image.wPhotometric = bBilevel ? 0 : 1;
        document.aPages.push_back(MakePage({false, {image}}));
        document.aImages.push_back(image);
    }
    return document;
}

// Takes the document by value and returns the changed copy. Later images get 40 + i by 52
// thumbnails, and each page is rebuilt in its own byte order.
Document WithThumbnails(Document document)
{
    for (size_t i = 0; i < document.aImages.size(); ++i) {
        Image& image = document.aImages[i];
        // 5 x 7 at 4 bits: 7 rows of 3 bytes and the header, 33 bytes.
        image.abyThumbnail = i == 0 ? MakeThumbnail(5, 7) : MakeThumbnail(static_cast<WORD>(40 + i), 52);
        document.aPages[i] = MakePage({document.aPages[i].bBigEndian, {image}});
    }
    return document;
}

std::string Repeat(std::string_view sv, size_t n)
{
    std::string str;
    for (size_t i = 0; i < n; ++i)
        str += sv;
    return str;
}

std::string ActionProgramFolder()
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder;
}

// An ASSERT here returns only from this helper, so the caller goes on with a plug-in that may not
// be initialised.
void ActionLoad(CVpiImport& vpi, const char* pszPlugIn)
{
    ASSERT_EQ(vpi.LoadLibrary((ActionProgramFolder() + pszPlugIn).c_str()), S_OK);
    VpiSdkInitInfo init = VpiInitRecord();
    ASSERT_EQ(vpi.Init(&init), S_OK);
}

HRESULT ActionBeginSession(CVpiImport& vpi, DWORD nDocuments, std::string* out_pstrMessage)
{
    VpiSdkBeginSessionInfo session = VpiSessionRecord(nDocuments);
    const HRESULT hr = vpi.BeginSession(&session);
    // The message is read back even when BeginSession fails.
    if (out_pstrMessage != nullptr)
        *out_pstrMessage = Utf8(session.out_wszMessage);
    return hr;
}

HRESULT ActionBeginDocument(CVpiImport& vpi, const Document& document, std::string* out_pstrName)
{
    // The declared byte count is the sum of the pages' bytes.
    DWORD dwBytes = 0;
    for (const Page& page : document.aPages)
        dwBytes += static_cast<DWORD>(page.aby.size());
    VpiSdkBeginDocumentInfo info = VpiDocumentRecord(static_cast<DWORD>(document.aPages.size()), dwBytes, u"Kesta.TIF");
    const HRESULT hr = vpi.BeginDocument(&info);
    // The name is read from the record after the call, so it is whatever the plug-in left there,
    // not necessarily the name that was offered.
    if (out_pstrName != nullptr)
        *out_pstrName = Utf8(info.inout_wszDocumentName);
    return hr;
}

HRESULT ActionAddPage(CVpiImport& vpi, const Page& page)
{
    VpiSdkAddPageInfo info = VpiPageRecord(page.aby);
    return vpi.AddPage(&info);
}

void ExpectActionInit(const VpiSdkInitInfo& init, std::u16string_view wsvDescription, DWORD dwSessionOption)
{
    EXPECT_EQ(init.out_dwPlugInType, VPI_PLUGIN_TYPE_ACTION);
    EXPECT_EQ(init.out_dwMultiPage, 1u);
    EXPECT_EQ(init.out_dwSessionOption, dwSessionOption);
    EXPECT_EQ(std::u16string_view(init.out_wszDescription), wsvDescription);
    EXPECT_EQ(init.out_wszFileExtension[0], u'\0');
    EXPECT_EQ(init.out_pPanel, 0u);
}

// Stops at the first failure. A document whose BeginDocument fails gets no EndDocument. A begun
// document always gets EndDocument with its page result, and that call's own result replaces only
// a success. EndSession, Uninit and FreeLibrary always run, and EndSession receives the final
// result.
HRESULT ActionRunSession(const char* pszPlugIn, const std::vector<Document>& aDocuments,
                         std::vector<std::string>* out_pastrNames)
{
    CVpiImport vpi;
    ActionLoad(vpi, pszPlugIn);
    HRESULT hr = ActionBeginSession(vpi, static_cast<DWORD>(aDocuments.size()));
    for (size_t i = 0; SUCCEEDED(hr) && i < aDocuments.size(); ++i) {
        std::string strName;
        hr = ActionBeginDocument(vpi, aDocuments[i], &strName);
        if (FAILED(hr))
            break;
        if (out_pastrNames != nullptr)
            out_pastrNames->push_back(strName);
        for (size_t iPage = 0; SUCCEEDED(hr) && iPage < aDocuments[i].aPages.size(); ++iPage)
            hr = ActionAddPage(vpi, aDocuments[i].aPages[iPage]);
        const HRESULT hrEnd = vpi.EndDocument(hr);
        if (SUCCEEDED(hr))
            hr = hrEnd;
    }
    vpi.EndSession(hr);
    EXPECT_EQ(vpi.Uninit(), S_OK);
    EXPECT_EQ(vpi.FreeLibrary(), S_OK);
    return hr;
}

// The exit code names the step that differed from what was expected: 10 for setup, 11 for
// setrlimit, 12 for the pages, 13 for fnBeforeEnd and 14 for EndDocument. 0 means the expected
// results were met.
int ActionDocumentOnAFillingDisk(const char* pszPlugIn, const std::vector<Page>& aPages, rlim_t cbLimit,
                                 HRESULT hrPage, HRESULT hrEnd, const std::function<bool()>& fnBeforeEnd)
{
    const pid_t pid = OrvRunChild([&] {
        signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails as on a full disk
        CVpiImport vpi;
        ActionLoad(vpi, pszPlugIn);
        Document document;
        document.aPages = aPages;
        if (ActionBeginSession(vpi, 1) != S_OK || ActionBeginDocument(vpi, document) != S_OK)
            return 10;
        // The limit is set only after BeginDocument, so only page and document writes run into it.
        const rlimit limit{cbLimit, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 11;
        HRESULT hrPages = S_OK;
        // Pages after the first failure are not sent.
        for (const Page& page : aPages) {
            if (SUCCEEDED(hrPages))
                hrPages = ActionAddPage(vpi, page);
        }
        if (hrPages != hrPage)
            return 12;
        if (fnBeforeEnd && !fnBeforeEnd())
            return 13;
        const HRESULT hrDocument = vpi.EndDocument(hrPages);
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        // The limit is lifted before EndSession and cleanup, so only the document's writes are
        // measured.
        setrlimit(RLIMIT_FSIZE, &unlimited);
        if (hrDocument != hrEnd)
            return 14;
        vpi.EndSession(FAILED(hrPages) ? hrPages : hrDocument);
        vpi.Uninit();
        vpi.FreeLibrary();
        return 0;
    });
    return OrvWaitChild(pid);
}

// The child is killed after its pages, before EndDocument, leaving the document unfinished. Exit
// code 12 could come only if raise returned.
int ActionKilledInADocument(const char* pszPlugIn, const Document& document)
{
    const pid_t pid = OrvRunChild([&] {
        CVpiImport vpi;
        ActionLoad(vpi, pszPlugIn);
        if (ActionBeginSession(vpi, 1) != S_OK || ActionBeginDocument(vpi, document) != S_OK)
            return 10;
        for (const Page& page : document.aPages) {
            if (ActionAddPage(vpi, page) != S_OK)
                return 11;
        }
        raise(SIGKILL);
        return 12;
    });
    return OrvWaitChild(pid);
}

void ExpectFlushedWithItsFolder(const COrvFlushRecorder& flushes, const std::string& strFile)
{
    SCOPED_TRACE(strFile);
    const int iFile = flushes.FirstFlushOf(strFile);
    EXPECT_GE(iFile, 0) << "the file was flushed";
    // The folder must be flushed after the file's first flush, so a folder flush that happened
    // only before it does not count.
    EXPECT_GT(flushes.LastFlushOf(std::filesystem::path(strFile).parent_path().string()), iFile)
        << "and then its folder";
}

bool IsMapped(const std::string& strPath)
{
    // RTLD_NOLOAD never loads the library: the handle is non-null only if it is already mapped,
    // and dlclose releases the reference this call took.
    void* const pDl = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pDl != nullptr)
        dlclose(pDl);
    return pDl != nullptr;
}

std::string Utf8(const WCHAR* pwsz)
{
    std::string str;
    // A failed conversion is recorded as a test failure, and whatever string results is still
    // returned.
    EXPECT_EQ(OrvUtf16ToUtf8(pwsz, str), ERROR_SUCCESS);
    return str;
}

void ConfigureStore(const StoreSettings& settings)
{
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, STORE_KEY, "SelSavePath", settings.strQueue);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, STORE_KEY, "STFAExtension", settings.strExtension);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, STORE_KEY, "AutoLaunchSTFA", settings.dwAutoLaunchStfa);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, ASSISTANT_KEY, "PathToExe", settings.strAssistant);
    // The message name is fixed here, whatever the settings say.
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, ASSISTANT_KEY, "RefreshDocListMsg", "OVVelloraSTFA-RefreshDocListMsg");
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, RECEIVED_DOCUMENTS_KEY, "NumRecvDocs", settings.dwNumRecvDocs);
}

DWORD NumRecvDocs()
{
    return OrvTestReadDword(HKEY_LOCAL_MACHINE, RECEIVED_DOCUMENTS_KEY, "NumRecvDocs");
}

CRecordingFormatter::CRecordingFormatter(const std::string& strPlugIn)
    : m_hModule(LoadLibrary((ActionProgramFolder() + strPlugIn).c_str()))
{
    // These are EXPECTs, so a missing library or export is recorded but the object is still built.
    EXPECT_NE(m_hModule, nullptr);
    m_pfnSetResult = reinterpret_cast<PFNVPITESTSETRESULT>(GetProcAddress(m_hModule, "VpiTestSetResult"));
    m_pfnSetText = reinterpret_cast<PFNVPITESTSETTEXT>(GetProcAddress(m_hModule, "VpiTestSetText"));
    EXPECT_NE(m_pfnSetResult, nullptr);
    EXPECT_NE(m_pfnSetText, nullptr);
}

CRecordingFormatter::~CRecordingFormatter()
{
    // Releases the handle taken in the constructor.
    FreeLibrary(m_hModule);
}

} // namespace fixtures

void CActionTest::SetUp()
{
    COrvProbeTest::SetUp();
    // The base setup runs first, so Root() exists before the log is set up.
    LoggedTestSetUpLog();
    // Without the XDG variables, folders derived from HOME land inside the test's home folder.
    m_environment.Unset("XDG_CONFIG_HOME");
    m_environment.Unset("XDG_DATA_HOME");
    m_environment.Set("HOME", Home());
    std::filesystem::create_directory(Home());
}

void CActionTest::TearDown()
{
    // The environment is restored before the base teardown, in reverse order of setup.
    m_environment.Restore();
    COrvProbeTest::TearDown();
}

bool CActionTest::LogHas(const std::string& strText) const
{
    return LoggedTestHas(Root(), strText);
}
