// What the action plug-ins' tests share: received documents, the broker's side of a session
// (the plug-in loaded and initialised as the broker does, and its calls), and looks at the files
// and libraries that a session leaves.
#pragma once

#include <orv/testing/FlushRecorder.h>
#include <orv/testing/ProbeTest.h>
#include <orv/testing/TestEnvironment.h>

#include "PageGenerator.h"
#include "plugin/VpiImport.h"
#include "plugin/tests/VpiTestPlugIn.h"

#include <sys/resource.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

// A received document: pages of one image each, group 4 and LZW in turn, and their images.
struct Document {
    std::vector<Page> aPages;
    std::vector<Image> aImages;
};

Document MakeDocument(DWORD nPages, DWORD dwSeed);

// The same document as the appliance sends it, each page with its thumbnail (of a size of its own,
// an odd number of bytes on the first page).
Document WithThumbnails(Document document);

// Characters for names measured in bytes: U+1F4C4 (four bytes in UTF-8) and U+3042 (three).
constexpr std::string_view EMOJI = "\xF0\x9F\x93\x84";
constexpr std::string_view KANA = "\xE3\x81\x82";

// n times sv.
std::string Repeat(std::string_view sv, size_t n);

// The folder of the deliverables (and of this program), with a trailing '/'.
std::string ActionProgramFolder();

// Loads the plug-in of that name beside the program into vpi and initialises it as the broker does
// (English, no panel); the test fails unless both succeed.
void ActionLoad(CVpiImport& vpi, const char* pszPlugIn);
// What the plug-in tells the user when it declines, in *out_pstrMessage.
HRESULT ActionBeginSession(CVpiImport& vpi, DWORD nDocuments, std::string* out_pstrMessage = nullptr);
// The broker proposes its own name; the plug-in's answer in *out_pstrName.
HRESULT ActionBeginDocument(CVpiImport& vpi, const Document& document, std::string* out_pstrName = nullptr);
HRESULT ActionAddPage(CVpiImport& vpi, const Page& page);

// Checks what an action's Init answered: an action that takes multi-page documents, described
// so, with that session option, without a file extension or a panel.
void ExpectActionInit(const VpiSdkInitInfo& init, std::u16string_view wsvDescription, DWORD dwSessionOption = 0);

// A whole session as the broker runs it, from loading the plug-in to freeing it: the first
// failure ends the open document and the session with it. The first failure, or S_OK; the names
// the plug-in returned in *out_pastrNames.
HRESULT ActionRunSession(const char* pszPlugIn, const std::vector<Document>& aDocuments,
                         std::vector<std::string>* out_pastrNames = nullptr);

// One document of the pages as the broker gives it to the plug-in, in a child process whose files
// cannot grow beyond cbLimit, as on a disk that fills: pages until one fails, then the document's
// end with their result, and the session's. The child's exit status: 0 when the pages answered
// hrPage, fnBeforeEnd (may be empty) held before the end, and the end answered hrEnd; otherwise a
// number that says which did not.
int ActionDocumentOnAFillingDisk(const char* pszPlugIn, const std::vector<Page>& aPages, rlim_t cbLimit,
                                 HRESULT hrPage, HRESULT hrEnd, const std::function<bool()>& fnBeforeEnd = {});

// The host killed in the middle of a document, in a child process: the session and the document
// begun, its pages given, then SIGKILL. The child's exit status: 128 + SIGKILL when it got there.
int ActionKilledInADocument(const char* pszPlugIn, const Document& document);

// Expects that the file was flushed to the disk, and then the folder that holds its name: what a
// document reported complete needs to survive a power cut.
void ExpectFlushedWithItsFolder(const COrvFlushRecorder& flushes, const std::string& strFile);

// Whether the library is in the process, whoever loaded it.
bool IsMapped(const std::string& strPath);

std::string Utf8(const WCHAR* pwsz);

// The store action's settings as a session reads them (the assistant's two values included).
struct StoreSettings {
    std::string strQueue{};   // empty: the test's own
    DWORD dwNumRecvDocs = 41;
    DWORD dwAutoLaunchStfa = 0;
    std::string strAssistant = "/nonexistent/OrvKSTFA";
    std::string strExtension = "KTF";
};
void ConfigureStore(const StoreSettings& settings);

// The last document number used, as the broker's key holds it.
DWORD NumRecvDocs();

// Keeps the recording test plug-in (VpiTest.vpi, or a variant of it beside the program) loaded
// while it lives, so that the answers scripted through it hold when a host loads it as its
// formatter: both reach the same module.
class CRecordingFormatter {
public:
    explicit CRecordingFormatter(const std::string& strPlugIn = "VpiTest.vpi");
    ~CRecordingFormatter();
    CRecordingFormatter(const CRecordingFormatter&) = delete;
    CRecordingFormatter& operator=(const CRecordingFormatter&) = delete;

    static std::string Path() { return ActionProgramFolder() + "VpiTest.vpi"; }

    // Makes the plug-in's custom call of that name answer hr.
    void Script(const char* pszCall, HRESULT hr) const { m_pfnSetResult(pszCall, hr); }
    // Makes the call write the text into its record (VpiTestSetText).
    void ScriptText(const char* pszCall, const char* pszText) const { m_pfnSetText(pszCall, pszText); }

private:
    HMODULE m_hModule;
    PFNVPITESTSETRESULT m_pfnSetResult = nullptr;
    PFNVPITESTSETTEXT m_pfnSetText = nullptr;
};

} // namespace fixtures

// The fixture of the actions' tests: a fresh installation (COrvProbeTest) with its log, and the
// user's folders (home, and the data and settings below it) in the test's root; the environment
// is restored after the test.
class CActionTest : public COrvProbeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    bool LogHas(const std::string& strText) const;
    std::string Home() const { return Root() + "home"; }

private:
    COrvTestEnvironment m_environment;
};
