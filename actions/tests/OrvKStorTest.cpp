// The store action loaded as the broker loads it (CVpiImport) and driven through its entry points:
// the queued documents it writes are read by tiffinfo, tiffdump and libtiff and taken apart byte
// by byte; a window with the assistant's title in another process stands in for the running
// assistant, and the probe for the assistant's program.
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Unicode.h>
#include <orv/platform/Window.h>

#include "ActionTestSupport.h"
#include "LoggedTest.h"
#include "PageGenerator.h"
#include "TiffTools.h"
#include "plugin/VpiImport.h"
#include "plugin/tests/VpiRecords.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace fixtures;

namespace {

constexpr char STORE_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKStor";
constexpr char ASSISTANT_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSTFA";
constexpr char ASSISTANT_CLASS[] = "OVVelloraSTFA-Class";
constexpr char ASSISTANT_TITLE[] = "OV Vellora Save-to-File Assistant";
constexpr char REFRESH_MESSAGE[] = "OVVelloraSTFA-RefreshDocListMsg";
constexpr WORD TAG_STRIP_OFFSETS = 273;
constexpr WORD TAG_STRIP_BYTE_COUNTS = 279;

// One IFD of a little-endian TIFF as its bytes say: each entry's count and value field.
struct RawIfd {
    DWORD dwOffset = 0;
    std::map<WORD, std::pair<DWORD, DWORD>> mapEntries;
    DWORD dwNext = 0;
};

DWORD Le32(const std::string& str, DWORD dwPlace)
{
    const auto fnByte = [&](DWORD i) { return DWORD{static_cast<BYTE>(str.at(dwPlace + i))}; };
    return fnByte(0) | fnByte(1) << 8 | fnByte(2) << 16 | fnByte(3) << 24;
}

WORD Le16(const std::string& str, DWORD dwPlace)
{
    return static_cast<WORD>(static_cast<BYTE>(str.at(dwPlace)) | static_cast<BYTE>(str.at(dwPlace + 1)) << 8);
}

// The IFD chain of a queued document, read without the system's TIFF code.
std::vector<RawIfd> RawIfds(const std::string& strFile)
{
    std::vector<RawIfd> aIfds;
    EXPECT_EQ(strFile.substr(0, 4), std::string("II*\0", 4));
    for (DWORD dwOffset = Le32(strFile, 4); dwOffset != 0 && aIfds.size() < 100; dwOffset = aIfds.back().dwNext) {
        RawIfd ifd;
        ifd.dwOffset = dwOffset;
        const WORD wEntries = Le16(strFile, dwOffset);
        for (DWORD i = 0; i < wEntries; ++i) {
            const DWORD dwEntry = dwOffset + 2 + 12 * i;
            ifd.mapEntries[Le16(strFile, dwEntry)] = {Le32(strFile, dwEntry + 4), Le32(strFile, dwEntry + 8)};
        }
        ifd.dwNext = Le32(strFile, dwOffset + 2 + 12 * wEntries);
        aIfds.push_back(ifd);
    }
    return aIfds;
}

// Where the IFD's strips end: behind the last byte of the one that lies furthest.
DWORD StripsEnd(const std::string& strFile, const RawIfd& ifd)
{
    const auto [nStrips, dwOffsets] = ifd.mapEntries.at(TAG_STRIP_OFFSETS);
    const DWORD dwCounts = ifd.mapEntries.at(TAG_STRIP_BYTE_COUNTS).second;
    if (nStrips == 1)
        return dwOffsets + dwCounts;
    DWORD dwEnd = 0;
    for (DWORD i = 0; i < nStrips; ++i)
        dwEnd = std::max(dwEnd, Le32(strFile, dwOffsets + 4 * i) + Le32(strFile, dwCounts + 4 * i));
    return dwEnd;
}

// PageNumber of every directory, as tiffdump prints it ("3 1"), in file order.
std::vector<std::string> TiffdumpPageNumbers(const std::string& strPath)
{
    std::string strOutput;
    EXPECT_EQ(RunTool({"tiffdump", strPath}, &strOutput), 0) << strOutput;
    std::vector<std::string> astr;
    const std::regex pageNumber(R"(PageNumber \(297\) SHORT \(3\) 2<(\d+ \d+)>)");
    for (std::sregex_iterator it(strOutput.begin(), strOutput.end(), pageNumber), end; it != end; ++it)
        astr.push_back((*it)[1]);
    return astr;
}

// The records of the assistant's window, in the child process that owns it.
std::vector<MSG> g_aAssistantReceived;

LRESULT AssistantProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    g_aAssistantReceived.push_back(MSG{hwnd, uMsg, wParam, lParam, 0});
    return DefWindowProc(hwnd, uMsg, wParam, lParam);
}

// Pumps the calling thread's queue until fnDone holds or 10 s have passed.
template <class TDone>
bool PumpUntil(const TDone& fnDone)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fnDone()) {
        const auto msLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (msLeft <= 0)
            return false;
        pollfd pfd{OrvGetMessageQueueFd(), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(msLeft));
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    return true;
}

} // namespace

class OrvKStor : public CActionTest {
protected:
    void SetUp() override
    {
        CActionTest::SetUp();
        m_strQueue = Home() + "/.local/share/orvane/STFADocs";
        std::filesystem::create_directories(m_strQueue);
    }

    void Configure(StoreSettings settings = {}) const
    {
        if (settings.strQueue.empty())
            settings.strQueue = m_strQueue;
        ConfigureStore(settings);
    }

    std::string Queued(const std::string& strName) const { return m_strQueue + "/" + strName; }

    static HRESULT StoreSession(const std::vector<Document>& aDocuments, std::vector<std::string>* out_pastrNames = nullptr)
    {
        return ActionRunSession("OrvKStor.vpi", aDocuments, out_pastrNames);
    }

    std::string m_strQueue;
};

TEST_F(OrvKStor, InitReportsAnActionThatOpensTheAssistant)
{
    CVpiImport vpi;
    ASSERT_EQ(vpi.LoadLibrary((ActionProgramFolder() + "OrvKStor.vpi").c_str()), S_OK);
    VpiSdkInitInfo init = VpiInitRecord(VPI_LANGUAGE_GERMAN);
    ASSERT_EQ(vpi.Init(&init), S_OK);
    ExpectActionInit(init, u"open the Save-to-File Assistant", 1);
    EXPECT_EQ(vpi.Uninit(), S_OK);
    init = VpiInitRecord(0x0411);
    EXPECT_EQ(vpi.Init(&init), VPI_E_INVALID_ARG);
}

TEST_F(OrvKStor, DocumentsAreQueuedUnderTheNextFreeNumbers)
{
    struct Case {
        const char* pszName;
        DWORD dwNumRecvDocs;
        std::string strExtension;
        std::vector<std::string> astrTaken;
        size_t nDocuments;
        std::vector<std::string> astrStored;
        DWORD dwNumRecvDocsAfter;
    };
    const Case aCases[] = {
        {"the three digits wrap", 998, "KTF", {}, 3, {"999.KTF", "000.KTF", "001.KTF"}, 1001},
        {"a name taken is skipped", 41, "KTF", {"042.KTF"}, 1, {"043.KTF"}, 43},
        {"the extension set", 6, "tif", {"007.KTF"}, 1, {"007.tif"}, 7},
        {"three characters of six bytes", 6, Repeat(KANA, 3), {}, 1, {"007." + Repeat(KANA, 3)}, 7},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove_all(m_strQueue);
        std::filesystem::create_directory(m_strQueue);
        for (const std::string& strTaken : c.astrTaken)
            OrvWriteFile(Queued(strTaken), "the user's");
        Configure({.dwNumRecvDocs = c.dwNumRecvDocs, .strExtension = c.strExtension});
        std::vector<Document> aDocuments;
        for (size_t i = 0; i < c.nDocuments; ++i)
            aDocuments.push_back(MakeDocument(1, static_cast<DWORD>(i)));
        std::vector<std::string> astrNames;
        ASSERT_EQ(StoreSession(aDocuments, &astrNames), S_OK);
        std::vector<std::string> astrExpected;
        for (const std::string& strStored : c.astrStored)
            astrExpected.push_back(Queued(strStored));
        EXPECT_EQ(astrNames, astrExpected) << "the host sees the queued file";
        EXPECT_EQ(NumRecvDocs(), c.dwNumRecvDocsAfter);
        for (const std::string& strTaken : c.astrTaken)
            EXPECT_EQ(OrvReadFile(Queued(strTaken)), "the user's");
        for (const std::string& strStored : c.astrStored)
            EXPECT_EQ(TiffImageCount(Queued(strStored)), 1) << strStored;
    }
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomBeginDocument - File already exists"));
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomBeginDocument - File Path: " + Queued("043.KTF")));
}

TEST_F(OrvKStor, TheSearchForAFreeNumberEndsAfterAThousand)
{
    // Before: with every three-digit name taken the search went round for ever and hung the broker.
    for (int i = 0; i < 1000; ++i) {
        char szName[16];
        std::snprintf(szName, sizeof szName, "%03d.KTF", i);
        OrvWriteFile(Queued(szName), "");
    }
    Configure();
    EXPECT_EQ(StoreSession({MakeDocument(1, 0)}), VPI_E_FAILED);
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomBeginDocument - No Free Name Among 1000 Numbers - Failed"));
    EXPECT_EQ(NumRecvDocs(), 41u);
    EXPECT_EQ(OrvTestListing(m_strQueue).size(), 1000u);
}

// Every page's IFD keeps its image, PageNumber in the queue's order and the appliance's thumbnail,
// unchanged, right behind its strips; every IFD begins on a word boundary.
TEST_F(OrvKStor, TheQueuedDocumentKeepsEveryPageAndItsThumbnail)
{
    Image bilevel;
    bilevel.picture = MakePicture(130, 40, 1, 1);
    bilevel.eCompression = ECompression::G4;
    bilevel.abyThumbnail = MakeThumbnail(5, 7);   // 33 bytes: the next IFD would begin at an odd place
    Image grey;
    grey.picture = MakePicture(61, 23, 8, 2);
    grey.wPhotometric = 1;
    grey.dwRowsPerStrip = 5;                      // five strips, their table of SHORTs
    grey.wStripTableType = 3;
    grey.abyThumbnail = MakeThumbnail(31, 44);
    Image reversed = bilevel;
    reversed.picture = MakePicture(97, 31, 1, 3);
    reversed.wFillOrder = 2;                      // the strips' bits reversed, the thumbnail's not
    reversed.abyThumbnail = MakeThumbnail(24, 33);
    Document document;
    document.aImages = {bilevel, grey, reversed};
    document.aPages = {MakePage({false, {bilevel}}), MakePage({true, {grey}}), MakePage({false, {reversed}})};
    Configure();
    ASSERT_EQ(StoreSession({document}), S_OK);

    const std::string strPath = Queued("042.KTF");
    EXPECT_EQ(TiffImageCount(strPath), 3);
    EXPECT_EQ(TiffdumpPageNumbers(strPath), (std::vector<std::string>{"3 0", "3 1", "3 2"}))
        << "page count, then page index from 0";
    const std::string strFile = OrvReadFile(strPath);
    const std::vector<DecodedImage> aDecoded = DecodeWithLibtiff(Bytes(strFile.begin(), strFile.end()));
    const std::vector<RawIfd> aIfds = RawIfds(strFile);
    ASSERT_EQ(aDecoded.size(), 3u);
    ASSERT_EQ(aIfds.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Bytes& abyThumbnail = document.aImages[i].abyThumbnail;
        EXPECT_TRUE(aDecoded[i].abyRows == document.aImages[i].picture.abyRows);
        EXPECT_TRUE(aDecoded[i].abyThumbnail == abyThumbnail) << "the thumbnail's bytes unchanged";
        const RawIfd& ifd = aIfds[i];
        EXPECT_EQ(ifd.dwOffset % 2, 0u);
        const auto [cbThumbnail, dwThumbnail] = ifd.mapEntries.at(TAG_THUMBNAIL);
        EXPECT_EQ(cbThumbnail, abyThumbnail.size());
        const DWORD dwStripsEnd = StripsEnd(strFile, ifd);
        EXPECT_EQ(dwThumbnail, dwStripsEnd + dwStripsEnd % 2) << "behind the strips";
        const DWORD dwThumbnailEnd = dwThumbnail + cbThumbnail;
        EXPECT_EQ(i < 2 ? ifd.dwNext : strFile.size(), dwThumbnailEnd + dwThumbnailEnd % 2);
    }
}

// Before: an old-style page of a stream per strip was refused, and the appliance told to send it
// again, which failed the same way. Every grey JPEG page that decodes is queued, its JPEG data and
// its thumbnail as received.
TEST_F(OrvKStor, GreyJpegPagesOfEveryFormAreQueuedWithTheirThumbnails)
{
    Document document;
    for (const JpegForm& form : GreyJpegForms()) {
        document.aImages.push_back(form.image);
        document.aPages.push_back(MakePage({document.aPages.size() % 2 == 1, {form.image}}));
    }
    Configure();
    ASSERT_EQ(StoreSession({document}), S_OK);
    const std::string strPath = Queued("042.KTF");
    ExpectTiffShowsJpegStrips(strPath, document.aPages);
    const std::string strFile = OrvReadFile(strPath);
    const std::vector<DecodedImage> aDecoded = DecodeWithLibtiff(Bytes(strFile.begin(), strFile.end()));
    ASSERT_EQ(aDecoded.size(), document.aImages.size());
    for (size_t i = 0; i < aDecoded.size(); ++i)
        EXPECT_TRUE(aDecoded[i].abyThumbnail == document.aImages[i].abyThumbnail) << "page " << i + 1;
}

// The running assistant: each stored document brings it forward and has it show the newest. It is
// found by its window's class, whatever language its title is in; a window of another class with
// the assistant's English title is left alone. (The assistant was found by its English title, so
// its title could not be translated.)
TEST_F(OrvKStor, TheRunningAssistantIsToldOfEveryStoredDocument)
{
    int afdReady[2] = {-1, -1};
    ASSERT_EQ(pipe2(afdReady, O_CLOEXEC), 0);
    const pid_t pid = OrvRunChild([&] {
        WNDCLASS wc;
        wc.lpfnWndProc = AssistantProc;
        wc.lpszClassName = ASSISTANT_CLASS;
        WNDCLASS wcOther = wc;
        wcOther.lpszClassName = "OrvKStorTestOther";
        if (RegisterClass(&wc) == 0 || RegisterClass(&wcOther) == 0)
            return 1;
        const HWND hAssistant = CreateWindow(ASSISTANT_CLASS, "Assistant d'enregistrement OV Vellora", 0);
        if (hAssistant == 0 || CreateWindow("OrvKStorTestOther", ASSISTANT_TITLE, 0) == 0)
            return 1;
        const UINT uRefresh = RegisterWindowMessage(REFRESH_MESSAGE);
        if (write(afdReady[1], "r", 1) != 1)
            return 2;
        const auto fnRefreshes = [&] {
            return std::count_if(g_aAssistantReceived.begin(), g_aAssistantReceived.end(),
                                 [&](const MSG& msg) { return msg.message == uRefresh; });
        };
        if (!PumpUntil([&] { return fnRefreshes() == 2; }))
            return 3;
        const std::vector<std::pair<UINT, LPARAM>> aExpected = {
            {WM_ACTIVATE, 0}, {uRefresh, 0xFFFF}, {WM_ACTIVATE, 0}, {uRefresh, 0xFFFF}};
        std::vector<std::pair<UINT, LPARAM>> aReceived;
        for (const MSG& msg : g_aAssistantReceived) {
            if (msg.hwnd != hAssistant)
                return 5;
            aReceived.emplace_back(msg.message, msg.lParam);
        }
        return aReceived == aExpected ? 0 : 4;
    });
    close(afdReady[1]);
    char ch = 0;
    pollfd pfd{afdReady[0], POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 10000), 1);
    ASSERT_EQ(read(afdReady[0], &ch, 1), 1);
    close(afdReady[0]);

    Configure({.dwAutoLaunchStfa = 1, .strAssistant = Probe()});
    EXPECT_EQ(StoreSession({MakeDocument(1, 0), MakeDocument(2, 1)}), S_OK);
    EXPECT_EQ(OrvWaitChild(pid), 0);
    EXPECT_TRUE(ProbeRecord().empty()) << "a running assistant is not started again";
}

TEST_F(OrvKStor, TheAssistantIsStartedWhenItIsNotRunning)
{
    struct Case { const char* pszName; DWORD dwAutoLaunchStfa; std::string strAssistant; bool bStarted; std::string strLog; };
    const Case aCases[] = {
        {"started to show the newest document", 1, Probe(), true, ""},
        {"not asked for", 0, Probe(), false, ""},
        // A relative name would be found in the queue folder, where received files land.
        {"a relative program", 1, "OrvKSTFA", false, "VpiCustom--FindOrLaunchStfa - Invalid PathToExe = OrvKSTFA"},
        {"a missing program", 1, Root() + "none/OrvKSTFA", false, "VpiCustom--FindOrLaunchStfa - ShellExecute failed, 2"},
    };
    LinkProbe(Queued("OrvKSTFA"));
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove(ProbeOut());
        Configure({.dwAutoLaunchStfa = c.dwAutoLaunchStfa, .strAssistant = c.strAssistant});
        EXPECT_EQ(StoreSession({MakeDocument(1, 0)}), S_OK) << "the document is stored whatever happens";
        if (c.bStarted) {
            EXPECT_EQ(AwaitProbeRecord(), (std::vector<std::string>{m_strQueue, Probe(), "/ViewMostRecent"}));
        } else {
            EXPECT_TRUE(ProbeRecord().empty());
        }
        if (!c.strLog.empty()) {
            EXPECT_TRUE(LogHas(c.strLog));
        }
    }
    EXPECT_EQ(OrvTestListing(m_strQueue),
              (std::set<std::string>{"042.KTF", "043.KTF", "044.KTF", "045.KTF", "OrvKSTFA"}));
}

// A document that does not end complete leaves nothing in the queue and is announced to no one.
TEST_F(OrvKStor, ADocumentThatDoesNotEndCompleteLeavesNoFile)
{
    Document document = MakeDocument(2, 0);
    Page damaged = document.aPages[1];
    damaged.SetEntry(0, TAG_STRIP_OFFSETS, 1, 0x00FFFFFF);   // its strip lies outside the page
    enum class EEnd { Cancel, Complete, Uninit };
    struct Case { const char* pszName; std::vector<Page> aPages; EEnd eEnd; HRESULT hrEnd; };
    const Case aCases[] = {
        {"cancelled after its first page", {document.aPages[0]}, EEnd::Cancel, S_OK},
        {"a page the writer refused", {document.aPages[0], damaged}, EEnd::Cancel, S_OK},
        {"ended as complete before its last page", {document.aPages[0]}, EEnd::Complete, VPI_E_INCOMPLETE},
        {"a host that gives up in the middle", {document.aPages[0]}, EEnd::Uninit, S_OK},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Configure({.dwAutoLaunchStfa = 1, .strAssistant = Probe()});
        CVpiImport vpi;
        ActionLoad(vpi, "OrvKStor.vpi");
        ASSERT_EQ(ActionBeginSession(vpi, 1), S_OK);
        ASSERT_EQ(ActionBeginDocument(vpi, document), S_OK);
        EXPECT_EQ(OrvTestListing(m_strQueue), std::set<std::string>{".042.KTF.part"})
            << "written under its hidden working name";
        HRESULT hrPages = S_OK;
        for (const Page& page : c.aPages)
            hrPages = ActionAddPage(vpi, page);
        if (c.eEnd != EEnd::Uninit) {
            const HRESULT hrStatus = c.eEnd == EEnd::Cancel ? (FAILED(hrPages) ? hrPages : VPI_E_INCOMPLETE) : S_OK;
            EXPECT_EQ(vpi.EndDocument(hrStatus), c.hrEnd);
            EXPECT_EQ(vpi.EndSession(hrStatus), S_OK);
            EXPECT_EQ(NumRecvDocs(), 42u) << "the number is used all the same";
        }
        EXPECT_EQ(vpi.Uninit(), S_OK);
        EXPECT_EQ(vpi.FreeLibrary(), S_OK);
        EXPECT_TRUE(OrvTestListing(m_strQueue).empty());
        EXPECT_TRUE(ProbeRecord().empty());
    }
}

// Before: the writer's own code reached the broker, which told the user of an unexpected error
// both for a page that could not be read and for a full disk.
TEST_F(OrvKStor, AFailedPageTellsTheHostWhy)
{
    const Document document = MakeDocument(2, 0);
    Page damaged = document.aPages[1];
    damaged.SetEntry(0, TAG_STRIP_OFFSETS, 1, 0x00FFFFFF);   // its strip lies outside the page
    // Before: its group 4 codes were queued as they were, which no reader decodes to its rows.
    Page cutShort = document.aPages[0];
    cutShort.SetEntry(0, TAG_STRIP_BYTE_COUNTS, 1, cutShort.aIfds[0].adwStripByteCounts[0] / 2);
    // Before: JPEG pages were queued undecoded, this one cut short.
    Page jpegCutShort = MakeSimplePage(ECompression::Jpeg, 160, 64, 8);
    jpegCutShort.SetEntry(0, TAG_STRIP_BYTE_COUNTS, 1, jpegCutShort.aIfds[0].adwStripByteCounts[0] / 2);
    struct Case { const char* pszName; std::vector<Page> aPages; rlim_t cbLimit; HRESULT hrPage; };
    const Case aCases[] = {
        {"a page that cannot be read", {document.aPages[0], damaged}, RLIM_INFINITY, static_cast<HRESULT>(0x8007000D)},
        {"a page whose group 4 strip is cut short", {document.aPages[0], cutShort}, RLIM_INFINITY,
         static_cast<HRESULT>(0x8007000D)},
        {"a page whose JPEG strip is cut short", {document.aPages[0], jpegCutShort}, RLIM_INFINITY,
         static_cast<HRESULT>(0x8007000D)},
        {"a full disk", document.aPages, 100, VPI_E_MEDIA_FULL},
    };
    Configure();
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(ActionDocumentOnAFillingDisk("OrvKStor.vpi", c.aPages, c.cbLimit, c.hrPage, S_OK), 0);
        EXPECT_TRUE(OrvTestListing(m_strQueue).empty()) << "nothing queued";
    }
}

// Before: a queued document was reported complete while its data was still in the system's cache,
// so after a power cut the assistant could find it empty. A disk that does not take it fails it.
TEST_F(OrvKStor, AQueuedDocumentIsOnTheDiskBeforeItIsReportedComplete)
{
    Configure();
    const Document document = MakeDocument(2, 0);
    CVpiImport vpi;
    ActionLoad(vpi, "OrvKStor.vpi");
    ASSERT_EQ(ActionBeginSession(vpi, 3), S_OK);
    struct Case { const char* pszName; COrvFlushRecorder::EOutcome eDisk; HRESULT hrEnd; };
    const Case aCases[] = {
        {"the disk takes it", COrvFlushRecorder::EOutcome::Succeed, S_OK},
        {"the disk refuses it", COrvFlushRecorder::EOutcome::Fail, VPI_E_FAILED},
        // Before: the document kept its name and failed, so the appliance sent it again and it was
        // queued twice.
        {"the disk refuses its name", COrvFlushRecorder::EOutcome::FailFolders, VPI_E_FAILED},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const COrvFlushRecorder flushes(c.eDisk);
        std::string strName;
        ASSERT_EQ(ActionBeginDocument(vpi, document, &strName), S_OK);
        for (const Page& page : document.aPages)
            ASSERT_EQ(ActionAddPage(vpi, page), S_OK);
        EXPECT_EQ(vpi.EndDocument(S_OK), c.hrEnd);
        if (c.hrEnd == S_OK)
            ExpectFlushedWithItsFolder(flushes, strName);
        else
            EXPECT_FALSE(OrvTestExists(strName)) << "not queued";
    }
    EXPECT_EQ(vpi.EndSession(S_OK), S_OK);
    EXPECT_EQ(vpi.Uninit(), S_OK);
    EXPECT_EQ(OrvTestListing(m_strQueue), std::set<std::string>{"042.KTF"});
}

// Before: a queued document was written under its own name from its first page, so a broker killed
// in the middle left a document cut short that the assistant could never read, for good; killed
// before the first page, an empty one. What a session without its orderly end left under the
// action's working names goes when the next session begins; anything else stays.
// Before: every closed file of a working file's name went at the next session, whoever made it.
// Now only what the action itself left unfinished goes.
TEST_F(OrvKStor, ASessionRemovesOnlyTheDocumentsAKilledSessionLeft)
{
    const std::vector<std::string> astrUsers = {".042.KTF.part", "042.KTF.part", ".041.KTF.part", "040.KTF"};
    for (const std::string& strName : astrUsers)
        OrvWriteFile(m_strQueue + '/' + strName, strName);
    Configure();
    const Document document = MakeDocument(1, 0);
    ASSERT_EQ(ActionKilledInADocument("OrvKStor.vpi", document), 128 + SIGKILL);
    ASSERT_TRUE(OrvTestExists(m_strQueue + "/.042.KTF.1.part")) << "the killed session's working file";
    ASSERT_EQ(StoreSession({document}), S_OK);
    EXPECT_EQ(OrvTestListing(m_strQueue),
              (std::set<std::string>{"042.KTF", ".042.KTF.part", "042.KTF.part", ".041.KTF.part", "040.KTF"}));
    for (const std::string& strName : astrUsers)
        EXPECT_EQ(OrvReadFile(m_strQueue + '/' + strName), strName);
    EXPECT_TRUE(
        LogHas("VpiCustom--VpiCustomBeginSession - Unfinished File Removed: " + m_strQueue + "/.042.KTF.1.part"));
}

// Before: the action wrote its own file from the first page, but renamed the document into place by
// its name: a link or a file another put at the working name became the queued document. The
// document fails, the link or file is left as it is (it is another's), what the link points at is
// not touched, and no one is told of a document.
TEST_F(OrvKStor, AWorkingFileAnotherReplacedIsNeverQueued)
{
    const Document document = MakeDocument(2, 0);
    const std::string strVictim = Root() + "victim.txt";
    const std::string strWorking = m_strQueue + "/.042.KTF.part";
    struct Case { const char* pszName; std::function<void()> fnPutInPlace; std::string strLeft; };
    const Case aCases[] = {
        {"a link", [&] { ASSERT_EQ(symlink(strVictim.c_str(), strWorking.c_str()), 0); }, "link to " + strVictim},
        {"another file", [&] { OrvWriteFile(strWorking, "theirs"); },
         "file of " + std::to_string(geteuid()) + ": theirs"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvWriteFile(strVictim, "victim's");
        Configure({.dwAutoLaunchStfa = 1, .strAssistant = Probe()});
        CVpiImport vpi;
        ActionLoad(vpi, "OrvKStor.vpi");
        ASSERT_EQ(ActionBeginSession(vpi, 1), S_OK);
        ASSERT_EQ(ActionBeginDocument(vpi, document), S_OK);
        ASSERT_EQ(rename(strWorking.c_str(), (Root() + "moved away").c_str()), 0);
        c.fnPutInPlace();
        for (const Page& page : document.aPages)
            ASSERT_EQ(ActionAddPage(vpi, page), S_OK);
        EXPECT_EQ(vpi.EndDocument(S_OK), VPI_E_ACCESS_DENIED);
        EXPECT_EQ(vpi.EndSession(VPI_E_ACCESS_DENIED), S_OK);
        EXPECT_EQ(vpi.Uninit(), S_OK);
        EXPECT_EQ(vpi.FreeLibrary(), S_OK);
        EXPECT_EQ(OrvReadFile(strVictim), "victim's");
        EXPECT_EQ(OrvTestListing(m_strQueue), std::set<std::string>{".042.KTF.part"});
        EXPECT_EQ(OrvTestWhatIsAt(strWorking), c.strLeft);
        EXPECT_TRUE(ProbeRecord().empty()) << "no document announced";
        std::filesystem::remove(strWorking);
    }
}

TEST_F(OrvKStor, SettingsThatCannotBeUsedFailTheSession)
{
    struct Case { const char* pszName; StoreSettings settings; bool bNoMessage; std::string strLog; };
    const Case aCases[] = {
        {"no refresh message named", {}, true, ""},
        {"a queue relative to wherever the broker runs", {.strQueue = "STFADocs"}, false,
         "VpiCustom--VpiCustomBeginSession - Invalid SelSavePath = STFADocs"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Configure(c.settings);
        if (c.bNoMessage) {
            HKEY hKey = nullptr;
            ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, ASSISTANT_KEY, 0, KEY_ALL_ACCESS, &hKey), ERROR_SUCCESS);
            EXPECT_EQ(RegDeleteValue(hKey, "RefreshDocListMsg"), ERROR_SUCCESS);
            RegCloseKey(hKey);
        }
        EXPECT_EQ(StoreSession({MakeDocument(1, 0)}), VPI_E_FAILED);
        if (!c.strLog.empty()) {
            EXPECT_TRUE(LogHas(c.strLog));
        }
        EXPECT_EQ(NumRecvDocs(), 41u);
        EXPECT_TRUE(OrvTestListing(m_strQueue).empty());
    }
}

// An extension that cannot name queued files declines the session, telling the user why, with the
// extension as it can be shown (a long one shortened); the log shows it so too, never raw. Before:
// one of 300 characters failed the session as the system's fault and logged it whole, and one with
// a '/', a control character or bytes that are no UTF-8 was taken, to fail at the first document
// or name a file across two lines.
TEST_F(OrvKStor, AnExtensionThatCannotNameQueuedFilesDeclinesTheSession)
{
    const auto fnRefusal = [](const std::string& strShown) {
        return "The documents were not received: their file extension \"" + strShown + "\" cannot be used. It needs "
               "at most 3 characters and no \"/\", line breaks or other control characters (\"\uFFFD\" marks what "
               "is not valid text).";
    };
    const std::string strLong(300, 'x');
    // The message's room for the extension: 255 UTF-16 units, less the reason, less the ellipsis.
    std::u16string wstrReason;
    ASSERT_EQ(OrvUtf8ToUtf16(fnRefusal(""), wstrReason), ERROR_SUCCESS);
    const std::string strLongShown = strLong.substr(0, VPI_MESSAGE_CCH - 1 - wstrReason.size() - 1) + "\u2026";
    const std::string strLongLogged = strLong.substr(0, 63) + "\u2026";
    struct Case { const char* pszName; std::string strExtension, strShown, strLogged; };
    const Case aCases[] = {
        {"300 characters", strLong, strLongShown, strLongLogged},
        {"four characters", "TIFF", "TIFF", "TIFF"},
        {"four characters beyond ASCII", Repeat(KANA, 4), Repeat(KANA, 4), Repeat(KANA, 4)},
        {"a folder below", "a/b", "a/b", "a/b"},
        {"a line break", "K\nF", "K\uFFFDF", "K\uFFFDF"},
        {"a tab", "\tKF", "\uFFFDKF", "\uFFFDKF"},
        {"a right-to-left override", "\u202EFT", "\uFFFDFT", "\uFFFDFT"},
        {"a byte that is no UTF-8", "K\xE9", "K\uFFFD", "K\uFFFD"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Configure({.strExtension = c.strExtension});
        CVpiImport vpi;
        ActionLoad(vpi, "OrvKStor.vpi");
        std::string strMessage;
        EXPECT_EQ(ActionBeginSession(vpi, 1, &strMessage), VPI_E_DECLINED);
        EXPECT_EQ(vpi.Uninit(), S_OK);
        EXPECT_EQ(vpi.FreeLibrary(), S_OK);
        EXPECT_EQ(strMessage, fnRefusal(c.strShown));
        EXPECT_TRUE(LogHas("VpiCustom--VpiCustomBeginSession - Invalid STFAExtension = " + c.strLogged + " - Declined"));
        std::string strLog;
        for (const std::string& strLine : LoggedTestLines(Root()))
            strLog += strLine + '\n';
        if (c.strExtension != c.strLogged) {
            EXPECT_EQ(strLog.find(c.strExtension), std::string::npos) << "the raw value is never logged";
        }
        EXPECT_EQ(NumRecvDocs(), 41u);
        EXPECT_TRUE(OrvTestListing(m_strQueue).empty());
    }
}

// The queue is the user's alone: one of the user's that others could use is made so before the
// session stores anything; another user's is not written to, and the user is told why. Before: a
// queue open to all (0777) took documents without a word, for anyone to change or delete.
TEST_F(OrvKStor, TheQueueIsTheUsersAlone)
{
    struct Case { const char* pszName; mode_t mode; };
    const Case aCases[] = {
        {"the user's alone", 0700},
        {"readable by all", 0755},
        {"writable by the group", 0770},
        {"writable by all", 0777},
        {"writable by all, sticky", 01777},
        {"still to be made by the first document", 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove_all(m_strQueue);
        if (c.mode != 0) {
            ASSERT_TRUE(std::filesystem::create_directory(m_strQueue));
            ASSERT_EQ(chmod(m_strQueue.c_str(), c.mode), 0);
        }
        Configure();
        EXPECT_EQ(StoreSession({MakeDocument(1, 0)}), S_OK);
        EXPECT_EQ(OrvTestListing(m_strQueue), std::set<std::string>{"042.KTF"});
        struct stat st{};
        ASSERT_EQ(stat(m_strQueue.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }

    const std::string strForeign = OrvTestForeignFolder(Root() + "foreign");
    Configure({.strQueue = strForeign});
    CVpiImport vpi;
    ActionLoad(vpi, "OrvKStor.vpi");
    std::string strMessage;
    EXPECT_EQ(ActionBeginSession(vpi, 1, &strMessage), VPI_E_DECLINED);
    EXPECT_EQ(strMessage, "The documents were not received: the Save-to-File Assistant keeps them in the folder " +
                              strForeign + ", which is not yours.");
    EXPECT_EQ(vpi.Uninit(), S_OK);
    EXPECT_EQ(vpi.FreeLibrary(), S_OK);
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomBeginSession - SelSavePath " + strForeign + " Not The User's - Declined"));
    EXPECT_EQ(NumRecvDocs(), 41u);
    EXPECT_FALSE(OrvTestExists(strForeign + "/042.KTF"));
}

// Before: the queue was checked when the session began only; a document then took whatever folder
// had the queue's name. Another user who makes it (open to all) between the session's start and
// its first document, under a folder all may write, would have received the documents.
TEST_F(OrvKStor, AQueueAnotherUserMakesOnceTheSessionBeganGetsNothing)
{
    std::filesystem::remove_all(m_strQueue);
    Configure();
    CVpiImport vpi;
    ActionLoad(vpi, "OrvKStor.vpi");
    ASSERT_EQ(ActionBeginSession(vpi, 1), S_OK) << "no queue yet: the first document makes it";
    // Another user's folder at the queue's name, as only root can make one here; otherwise a link to
    // a folder of another user's, which stands for it.
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(m_strQueue.c_str(), 0777), 0);
        ASSERT_EQ(chown(m_strQueue.c_str(), 4242, 4242), 0);
        ASSERT_EQ(chmod(m_strQueue.c_str(), 0777), 0);
    } else {
        ASSERT_EQ(symlink("/", m_strQueue.c_str()), 0);
    }
    EXPECT_EQ(ActionBeginDocument(vpi, MakeDocument(1, 0)), VPI_E_ACCESS_DENIED);
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomBeginDocument - SelSavePath " + m_strQueue + " Not The User's - Failed"));
    EXPECT_EQ(vpi.EndSession(VPI_E_ACCESS_DENIED), S_OK);
    EXPECT_EQ(vpi.Uninit(), S_OK);
    if (geteuid() == 0) {
        EXPECT_TRUE(OrvTestListing(m_strQueue).empty());
        struct stat st{};
        ASSERT_EQ(stat(m_strQueue.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0777u) << "another's folder is left as it is";
    }
}

// The queue is the user's own, in the user's data folder; unregistering never deletes a document.
TEST_F(OrvKStor, RegistrationCreatesThePrivateQueue)
{
    std::filesystem::remove_all(Home() + "/.local");
    const HMODULE hPlugIn = LoadLibrary((ActionProgramFolder() + "OrvKStor.vpi").c_str());
    ASSERT_NE(hPlugIn, nullptr);
    using PFNREGISTER = HRESULT (*)() noexcept;
    const auto pfnRegister = reinterpret_cast<PFNREGISTER>(GetProcAddress(hPlugIn, "DllRegisterServer"));
    const auto pfnUnregister = reinterpret_cast<PFNREGISTER>(GetProcAddress(hPlugIn, "DllUnregisterServer"));
    ASSERT_NE(pfnRegister, nullptr);
    ASSERT_NE(pfnUnregister, nullptr);

    ASSERT_EQ(pfnRegister(), S_OK);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, STORE_KEY, "SelSavePath"), m_strQueue);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, STORE_KEY, "PathToHelp"), " ");
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, STORE_KEY, "STFAExtension"), "KTF");
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, STORE_KEY, "AutoLaunchSTFA"), 1u);
    for (const std::string& strFolder : {Home() + "/.local/share/orvane", m_strQueue}) {
        struct stat st{};
        ASSERT_EQ(stat(strFolder.c_str(), &st), 0) << strFolder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << strFolder;
    }
    EXPECT_EQ(pfnRegister(), S_OK) << "a second registration finds the queue there";

    OrvWriteFile(Queued("042.KTF"), "queued");
    EXPECT_EQ(pfnUnregister(), S_OK);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, STORE_KEY, "SelSavePath"), "");
    EXPECT_EQ(OrvReadFile(Queued("042.KTF")), "queued");

    std::filesystem::remove(Queued("042.KTF"));
    ASSERT_EQ(pfnRegister(), S_OK);
    EXPECT_EQ(pfnUnregister(), S_OK);
    EXPECT_FALSE(OrvTestExists(m_strQueue)) << "an empty queue goes";
    FreeLibrary(hPlugIn);
}
