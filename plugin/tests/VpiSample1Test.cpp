// The skeleton's state machine and checks, seen as a host sees them: through CVpiImport and the
// recording test plug-in, whose journal shows what reached the custom layer.
#include "VpiTestSupport.h"

#include <orv/platform/Registry.h>

#include "common/HelpGetLanguage1.h"
#include "common/HelpReg.h"

#include <functional>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// Helpers that send well-formed records through m_vpi and return the plug-in's HRESULT, so a test
// can expect a refusal as readily as a success; tests call Load() before any of them.
class VpiSample1 : public CVpiTest {
protected:
    // Drives the loaded plug-in into a session with one document of dwPages pages open.
    void OpenDocument(DWORD dwDocuments, DWORD dwPages)
    {
        // Init, BeginSession and BeginDocument must succeed in this order, since each is refused
        // outside the state the one before leaves; a failing ASSERT returns from this helper at
        // that step.
        VpiSdkInitInfo init = VpiInitRecord();
        VpiSdkBeginSessionInfo session = VpiSessionRecord(dwDocuments);
        VpiSdkBeginDocumentInfo document = VpiDocumentRecord(dwPages, 100, u"/tmp/doc.tif");
        ASSERT_EQ(m_vpi.Init(&init), S_OK);
        ASSERT_EQ(m_vpi.BeginSession(&session), S_OK);
        ASSERT_EQ(m_vpi.BeginDocument(&document), S_OK);
        // Emptied so that a test sees only the journal lines its own calls produce, not the three
        // begin lines written here.
        ClearJournal();
    }

    HRESULT AddPage()
    {
        // The literal's embedded terminator ends the std::string at construction, so strData holds
        // three bytes.
        const std::string strData = "II*\0";
        VpiSdkAddPageInfo page = VpiPageRecord(strData);
        return m_vpi.AddPage(&page);
    }

    HRESULT BeginDocument()
    {
        // One page and 100 bytes; whether it is admitted depends on the state and on how many
        // documents the session still expects.
        VpiSdkBeginDocumentInfo document = VpiDocumentRecord(1, 100, u"/tmp/doc.tif");
        return m_vpi.BeginDocument(&document);
    }

    HRESULT BeginSession()
    {
        // A session of one document, so once that document has begun and ended, a further
        // BeginDocument is refused as too many.
        VpiSdkBeginSessionInfo session = VpiSessionRecord(1);
        return m_vpi.BeginSession(&session);
    }

    HRESULT Init()
    {
        VpiSdkInitInfo init = VpiInitRecord();
        return m_vpi.Init(&init);
    }
};

// The journal line traces the host's values: parent 0x1234 prints as 4660 in decimal,
// VPI_LANGUAGE_GERMAN prints as 04B00407 in hex, and size=944 is the full init record.
TEST_F(VpiSample1, InitPresetsTheAnswerAndHandsOver)
{
    InChild([&] {
        SetUpLog();
        Load();
        VpiSdkInitInfo init = VpiInitRecord(VPI_LANGUAGE_GERMAN);
        init.in_pParentWnd = 0x1234;
        init.in_dwCreatePanel = 1;
        // What the plug-in does not fill must come back preset, whatever the host left there.
        init.out_dwReserved1 = 7;
        // Each preset out field is set to a value the plug-in must overwrite, so a field left
        // untouched would show up as 7, 'X' or 0x99.
        init.out_dwReserved2 = 7;
        init.out_dwSessionOption = 7;
        init.out_wszFileExtension[0] = u'X';
        init.out_pPanel = 0x99;
        ASSERT_EQ(m_vpi.Init(&init), S_OK);

        EXPECT_EQ(Journal(), (Lines{"Init size=944 parent=4660 language=04B00407 panel=1"}));
        // The test plug-in's custom layer does not write the reserved fields, the extension or the
        // panel, yet they come back as 1, 0, empty and 0.
        EXPECT_EQ(init.out_dwReserved1, 1u);
        EXPECT_EQ(init.out_dwReserved2, 0u);
        EXPECT_EQ(init.out_dwSessionOption, 0u);
        EXPECT_EQ(init.out_wszFileExtension[0], u'\0');
        EXPECT_EQ(init.out_pPanel, 0u);
        // The type and description are the ones the custom layer wrote, the English description
        // because no language library was named.
        EXPECT_EQ(init.out_dwPlugInType, VPI_PLUGIN_TYPE_ACTION);
        EXPECT_EQ(std::u16string(init.out_wszDescription), u"Recording test plug-in");
        EXPECT_EQ(m_vpi.Uninit(), S_OK);
    });
}

TEST_F(VpiSample1, ShortRecordsAreRefusedLargerOnesAccepted)
{
    struct Case { const char* pszName; DWORD dwSize; HRESULT hr; };
    const Case aCases[] = {
        {"one byte short", 0, VPI_E_INVALID_ARG},   // dwSize is added to the full size less one
        {"full size", 1, S_OK},
        {"larger", 2, S_OK},
    };
    // Each record is sent at its full size less one plus c.dwSize, inside a larger buffer.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpLog();
            Load();
            // The zeroed 2048-byte buffer lets a record claim one byte more than its type holds,
            // and alignas(8) lets the same bytes be viewed as each of the four record types in
            // turn.
            alignas(8) BYTE abyBuffer[2048] = {};
            const std::string strData = "page";

            // Each record is built in place over the previous one, which is no longer needed once
            // its call has returned.
            auto& init = *reinterpret_cast<VpiSdkInitInfo*>(abyBuffer);
            init = VpiInitRecord();
            // For "one byte short" in_dwSize is VPI_INIT_INFO_SIZE - 1, which the log below
            // reports as 943; "full size" sends 944, as the journal in the first test shows.
            init.in_dwSize = VPI_INIT_INFO_SIZE - 1 + c.dwSize;
            EXPECT_EQ(m_vpi.Init(&init), c.hr);
            // A refused record changes no state, so the well-formed record is sent to move on;
            // otherwise every later step would be refused for state, and the size check would go
            // untested.
            if (c.hr != S_OK) {
                ASSERT_EQ(Init(), S_OK);
            }

            auto& session = *reinterpret_cast<VpiSdkBeginSessionInfo*>(abyBuffer);
            session = VpiSessionRecord(1);
            session.in_dwSize = VPI_BEGIN_SESSION_INFO_SIZE - 1 + c.dwSize;
            EXPECT_EQ(m_vpi.BeginSession(&session), c.hr);
            if (c.hr != S_OK) {
                ASSERT_EQ(BeginSession(), S_OK);
            }

            auto& document = *reinterpret_cast<VpiSdkBeginDocumentInfo*>(abyBuffer);
            document = VpiDocumentRecord(1, 4, u"/tmp/a.tif");
            document.in_dwSize = VPI_BEGIN_DOCUMENT_INFO_SIZE - 1 + c.dwSize;
            EXPECT_EQ(m_vpi.BeginDocument(&document), c.hr);
            if (c.hr != S_OK) {
                ASSERT_EQ(BeginDocument(), S_OK);
            }

            auto& page = *reinterpret_cast<VpiSdkAddPageInfo*>(abyBuffer);
            page = VpiPageRecord(strData);
            page.in_dwSize = VPI_ADD_PAGE_INFO_SIZE - 1 + c.dwSize;
            EXPECT_EQ(m_vpi.AddPage(&page), c.hr);
            if (c.hr != S_OK) {
                // Two of the four refusals are checked, the first and the last; 943 and 535 are
                // the init and page sizes less one.
                EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkAddPage - Invalid in_dwSize = 535"));
                EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkInit - Invalid in_dwSize = 943"));
            }
            EXPECT_EQ(m_vpi.Uninit(), S_OK);
        });
    }
}

// Each case reaches AddPage inside an open document of one page, so only the argument checks can
// refuse it.
TEST_F(VpiSample1, BadArgumentsAreRefusedAndChangeNothing)
{
    // fnCall takes the import so that each case can shape its own bad record; pszLog is the exact
    // developer-error line that must be logged.
    struct Case { const char* pszName; std::function<HRESULT(CVpiImport&)> fnCall; const char* pszLog; };
    const Case aCases[] = {
        {"no page record", [](CVpiImport& v) { return v.AddPage(nullptr); },
         "VpiSample1--VpiSdkAddPage - Invalid in_pAddPage"},
        {"empty page", [](CVpiImport& v) {
             // VpiPageRecord builds a valid record and the case then spoils one field, so the log
             // line shows which check refused it.
             VpiSdkAddPageInfo page = VpiPageRecord("x");
             page.in_dwTotalBytes = 0;
             return v.AddPage(&page);
         }, "VpiSample1--VpiSdkAddPage - Invalid in_dwTotalBytes = 0"},
        {"page format other than 1", [](CVpiImport& v) {
             VpiSdkAddPageInfo page = VpiPageRecord("x");
             page.in_dwPageFormat = 2;
             return v.AddPage(&page);
         }, "VpiSample1--VpiSdkAddPage - Invalid in_dwPageFormat = 2"},
        // Mended: a page without its data reached the custom layer, which read through null.
        {"page without data", [](CVpiImport& v) {
             VpiSdkAddPageInfo page = VpiPageRecord("x");
             page.in_pbyPageData = nullptr;
             return v.AddPage(&page);
         }, "VpiSample1--VpiSdkAddPage - Invalid in_pAddPage Data"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpLog();
            Load();
            OpenDocument(1, 1);
            EXPECT_EQ(c.fnCall(m_vpi), VPI_E_INVALID_ARG);
            EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, c.pszLog));
            // An empty journal shows that the refusal came before the custom layer was called.
            EXPECT_EQ(Journal(), Lines{});
            // The page is still expected: the refusal took nothing from the count.
            EXPECT_EQ(AddPage(), S_OK);
            EXPECT_EQ(m_vpi.Uninit(), S_OK);
        });
    }
}

// Here each lambda does its own setup and ignores the results of the calls that come before the
// refused one.
TEST_F(VpiSample1, BeginChecksArguments)
{
    struct Case { const char* pszName; std::function<HRESULT(CVpiImport&)> fnCall; const char* pszLog; };
    const Case aCases[] = {
        {"no init record", [](CVpiImport& v) { return v.Init(nullptr); }, "VpiSample1--VpiSdkInit - Invalid inout_pInit"},
        {"no session record", [](CVpiImport& v) {
             VpiSdkInitInfo init = VpiInitRecord();
             v.Init(&init);
             return v.BeginSession(nullptr);
         }, "VpiSample1--VpiSdkBeginSession - Invalid in_pBeginSession"},
        {"session without documents", [](CVpiImport& v) {
             VpiSdkInitInfo init = VpiInitRecord();
             VpiSdkBeginSessionInfo session = VpiSessionRecord(0);
             v.Init(&init);
             return v.BeginSession(&session);
         }, "VpiSample1--VpiSdkBeginSession - Invalid in_dwTotalDocuments = 0"},
        {"no document record", [](CVpiImport& v) {
             VpiSdkInitInfo init = VpiInitRecord();
             VpiSdkBeginSessionInfo session = VpiSessionRecord(1);
             v.Init(&init);
             v.BeginSession(&session);
             return v.BeginDocument(nullptr);
         }, "VpiSample1--VpiSdkBeginDocument - Invalid in_pBeginDocument"},
        {"document without pages", [](CVpiImport& v) {
             VpiSdkInitInfo init = VpiInitRecord();
             VpiSdkBeginSessionInfo session = VpiSessionRecord(1);
             VpiSdkBeginDocumentInfo document = VpiDocumentRecord(0, 10, u"/tmp/a");
             v.Init(&init);
             v.BeginSession(&session);
             return v.BeginDocument(&document);
         }, "VpiSample1--VpiSdkBeginDocument - Invalid in_dwTotalPages = 0"},
        {"document without bytes", [](CVpiImport& v) {
             VpiSdkInitInfo init = VpiInitRecord();
             VpiSdkBeginSessionInfo session = VpiSessionRecord(1);
             VpiSdkBeginDocumentInfo document = VpiDocumentRecord(1, 0, u"/tmp/a");
             v.Init(&init);
             v.BeginSession(&session);
             return v.BeginDocument(&document);
         }, "VpiSample1--VpiSdkBeginDocument - Invalid in_dwTotalBytes = 0"},
        {"document without a name", [](CVpiImport& v) {
             VpiSdkInitInfo init = VpiInitRecord();
             VpiSdkBeginSessionInfo session = VpiSessionRecord(1);
             VpiSdkBeginDocumentInfo document = VpiDocumentRecord(1, 10, u"");
             v.Init(&init);
             v.BeginSession(&session);
             return v.BeginDocument(&document);
         }, "VpiSample1--VpiSdkBeginDocument - Invalid Empty inout_wszDocumentName"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpLog();
            Load();
            EXPECT_EQ(c.fnCall(m_vpi), VPI_E_INVALID_ARG);
            EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, c.pszLog));
            // Its result is not checked because the cases leave the plug-in in different states.
            m_vpi.Uninit();
        });
    }
}

// One document of two pages: the count of pages still to come falls only for pages the custom
// layer accepts.
TEST_F(VpiSample1, CountsBoundDocumentsAndPages)
{
    InChild([&] {
        SetUpLog();
        Load();
        OpenDocument(1, 2);
        EXPECT_EQ(AddPage(), S_OK);
        // A page the custom layer fails is not counted.
        Script(m_strPlugIn, "AddPage", VPI_E_MEDIA_FULL);
        EXPECT_EQ(AddPage(), VPI_E_MEDIA_FULL);
        Script(m_strPlugIn, "AddPage", S_OK);
        EXPECT_EQ(AddPage(), S_OK);
        ClearJournal();
        // Both pages are in, so a third is refused for state before the custom layer sees it, and
        // the journal stays empty.
        EXPECT_EQ(AddPage(), VPI_E_INVALID_STATE);
        EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkAddPage - Too Many Pages"));
        EXPECT_EQ(Journal(), Lines{});

        EXPECT_EQ(m_vpi.EndDocument(S_OK), S_OK);
        // The session was opened for one document, so a second BeginDocument is refused; the
        // journal holds only the EndDocument line because that refusal never reaches the custom
        // layer.
        EXPECT_EQ(BeginDocument(), VPI_E_INVALID_STATE);
        EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkBeginDocument - Too Many Documents"));
        EXPECT_EQ(Journal(), Lines{"EndDocument status=00000000"});
        EXPECT_EQ(m_vpi.EndSession(S_OK), S_OK);
        EXPECT_EQ(m_vpi.Uninit(), S_OK);
    });
}

// Each case opens the first of two documents, with two pages, and adds none, so both end calls
// find work left undone.
TEST_F(VpiSample1, EndCallsReachTheCustomLayer)
{
    struct Case {
        const char* pszName;
        std::function<HRESULT(CVpiImport&)> fnEnd;
        HRESULT hr;
        const char* pszJournal;
        const char* pszLevel;
        const char* pszLog;
    };
    // The journal's status is what the custom layer received, so in the first case, where the host
    // passed S_OK, it shows a failure status rather than 00000000.
    const Case aCases[] = {
        {"end of a document with pages left", [](CVpiImport& v) { return v.EndDocument(S_OK); }, VPI_E_INCOMPLETE,
         "EndDocument status=8004EFFE", WARNING_DEV,
         "VpiSample1--VpiSdkEndDocument - Did Not Process 2 Pages - Canceling"},
        {"a failure status is passed on and not returned", [](CVpiImport& v) { return v.EndDocument(VPI_E_FAILED); },
         S_OK, "EndDocument status=8004EFFF", WARNING_DEV,
         "VpiSample1--VpiSdkEndDocument - Did Not Process 2 Pages - Canceling"},
        {"end of a session inside a document", [](CVpiImport& v) { return v.EndSession(S_OK); }, VPI_E_INVALID_STATE,
         "EndSession status=8004DFFE", ERROR_DEV, "VpiSample1--VpiSdkEndSession - Invalid g_eState = 3"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpLog();
            Load();
            OpenDocument(2, 2);
            // The second case returns S_OK although pages were left: the cancel follows a failure
            // status from the host, and VPI_E_INCOMPLETE comes only from a host success on an
            // unfinished document.
            EXPECT_EQ(c.fnEnd(m_vpi), c.hr);
            EXPECT_EQ(Journal(), Lines{c.pszJournal});
            // pszLevel separates the warning for unfinished work from the error for a call made in
            // the wrong state, here 3, inside a document.
            EXPECT_TRUE(LogHas(c.pszLevel, PLUGIN_MODULE, c.pszLog));
            EXPECT_EQ(m_vpi.Uninit(), S_OK);
        });
    }
}

TEST_F(VpiSample1, AFailureToEndACompleteDocumentReachesTheHost)
{
    // Before: only logged, so a host took a document whose file could not be finished as saved.
    InChild([&] {
        SetUpLog();
        Load();
        // Two documents of one page each, so after the first ends the session still admits the
        // second.
        OpenDocument(2, 1);
        EXPECT_EQ(AddPage(), S_OK);
        // This script stays in force for the second EndDocument as well, which still returns S_OK
        // because the host itself passed a failure status.
        Script(m_strPlugIn, "EndDocument", VPI_E_MEDIA_FULL);
        // The custom layer's failure is returned to the host even though the document had all of
        // its pages.
        EXPECT_EQ(m_vpi.EndDocument(S_OK), VPI_E_MEDIA_FULL);
        EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkEndDocument - VpiCustomEndDocument Failed"));
        EXPECT_EQ(BeginDocument(), S_OK) << "the document is over all the same";
        EXPECT_EQ(m_vpi.EndDocument(VPI_E_FAILED), S_OK) << "a discarded document's end failure is not the host's";
        EXPECT_EQ(m_vpi.Uninit(), S_OK);
    });
}

// Three documents with one finished: EndSession returns VPI_E_INCOMPLETE, yet it is still handed
// over to the custom layer.
TEST_F(VpiSample1, EndSessionWithDocumentsLeftIsIncomplete)
{
    InChild([&] {
        SetUpLog();
        Load();
        OpenDocument(3, 1);
        EXPECT_EQ(AddPage(), S_OK);
        EXPECT_EQ(m_vpi.EndDocument(S_OK), S_OK);
        ClearJournal();
        EXPECT_EQ(m_vpi.EndSession(S_OK), VPI_E_INCOMPLETE);
        EXPECT_EQ(Journal(), Lines{"EndSession status=8004EFFE"});
        EXPECT_TRUE(LogHas(WARNING_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkEndSession - Did Not Process 2 Documents"));
        // A session ended: the settings calls are admitted again.
        EXPECT_EQ(m_vpi.OnApply(), S_OK);
        EXPECT_EQ(m_vpi.Uninit(), S_OK);
    });
}

// Mended: an end call out of order raised the state, so an uninitialised plug-in then accepted
// sessions and documents, and a second EndDocument counted one document twice.
TEST_F(VpiSample1, EndCallsOutOfOrderNeverRaiseTheState)
{
    InChild([&] {
        SetUpLog();
        Load();
        // Before Init both end calls are still handed over, as the journal shows, but they are
        // refused and the state stays at 0.
        EXPECT_EQ(m_vpi.EndSession(S_OK), VPI_E_INVALID_STATE);
        EXPECT_EQ(m_vpi.EndDocument(S_OK), VPI_E_INVALID_STATE);
        EXPECT_EQ(Journal(), (Lines{"EndSession status=8004DFFE", "EndDocument status=8004DFFE"}));
        // Had either end call raised the state, these begins would be admitted.
        EXPECT_EQ(BeginSession(), VPI_E_INVALID_STATE);
        EXPECT_EQ(BeginDocument(), VPI_E_INVALID_STATE);
        EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkBeginDocument - Invalid g_eState = 0"));

        // After Init the state is 1, so EndDocument is still refused and BeginDocument still needs
        // a session.
        ASSERT_EQ(Init(), S_OK);
        EXPECT_EQ(m_vpi.EndDocument(S_OK), VPI_E_INVALID_STATE);
        EXPECT_EQ(BeginDocument(), VPI_E_INVALID_STATE);
        EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkBeginDocument - Invalid g_eState = 1"));

        // Two documents: a repeated end of the first must not use up the second.
        ASSERT_EQ(m_vpi.Uninit(), S_OK);
        // OpenDocument runs Init again after the Uninit above, then opens the first of two
        // documents of one page each.
        OpenDocument(2, 1);
        EXPECT_EQ(AddPage(), S_OK);
        EXPECT_EQ(m_vpi.EndDocument(S_OK), S_OK);
        // The repeat is refused, and the BeginDocument after it succeeds, so the second document
        // still counts as one to come.
        EXPECT_EQ(m_vpi.EndDocument(S_OK), VPI_E_INVALID_STATE);
        EXPECT_EQ(BeginDocument(), S_OK);
        EXPECT_EQ(m_vpi.Uninit(), S_OK);
    });
}

// The log's state numbers across these tests are 0 before Init, 1 when initialised, 2 in a session
// and 3 in a document.
TEST_F(VpiSample1, CallsOutsideTheirStateAreRefused)
{
    InChild([&] {
        SetUpLog();
        Load();
        EXPECT_EQ(AddPage(), VPI_E_INVALID_STATE);
        EXPECT_EQ(m_vpi.OnApply(), VPI_E_INVALID_STATE);
        ASSERT_EQ(Init(), S_OK);
        // The settings calls are admitted only when the plug-in is initialised and no session is
        // open.
        EXPECT_EQ(m_vpi.OnApply(), S_OK);
        EXPECT_EQ(m_vpi.OnOk(), S_OK);
        EXPECT_EQ(m_vpi.OnCancel(), S_OK);
        EXPECT_EQ(m_vpi.OnTrayIcon(), S_OK);
        ASSERT_EQ(BeginSession(), S_OK);
        ClearJournal();
        // In a session, the settings calls, a second Init, a nested BeginSession and a page
        // without a document are all refused, and none of them reaches the custom layer.
        EXPECT_EQ(m_vpi.OnApply(), VPI_E_INVALID_STATE);
        EXPECT_EQ(m_vpi.OnOk(), VPI_E_INVALID_STATE);
        EXPECT_EQ(m_vpi.OnCancel(), VPI_E_INVALID_STATE);
        EXPECT_EQ(m_vpi.OnTrayIcon(), VPI_E_INVALID_STATE);
        EXPECT_EQ(Init(), VPI_E_INVALID_STATE);
        EXPECT_EQ(BeginSession(), VPI_E_INVALID_STATE);
        EXPECT_EQ(AddPage(), VPI_E_INVALID_STATE);
        EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkOnApply - Invalid g_eState = 2"));
        EXPECT_EQ(Journal(), Lines{});

        // Uninit is admitted in any state: it is logged, handed over, and its result returned.
        Script(m_strPlugIn, "Uninit", VPI_E_FAILED);
        // The scripted failure is returned as it is, after both the state error and the failure
        // code have been logged.
        EXPECT_EQ(m_vpi.Uninit(), VPI_E_FAILED);
        EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkUninit - Invalid g_eState = 2"));
        EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkUninit - VpiCustomUninit Failed = 8004EFFFh"));
        EXPECT_EQ(Journal(), Lines{"Uninit"});
        // A successful Init shows that Uninit reset the state even though the custom layer failed.
        EXPECT_EQ(Init(), S_OK);
        Script(m_strPlugIn, "Uninit", S_OK);
        EXPECT_EQ(m_vpi.Uninit(), S_OK);
    });
}

// VPI_E_DECLINED is returned together with the custom layer's message, yet the state still becomes
// initialised, so a second Init is refused with state 1.
TEST_F(VpiSample1, DeclinedInitLeavesThePlugInInitialised)
{
    InChild([&] {
        SetUpLog();
        Load();
        Script(m_strPlugIn, "Init", VPI_E_DECLINED);
        VpiSdkInitInfo init = VpiInitRecord();
        EXPECT_EQ(m_vpi.Init(&init), VPI_E_DECLINED);
        EXPECT_EQ(std::u16string(init.out_wszMessage), u"Declined by the test");
        EXPECT_EQ(Init(), VPI_E_INVALID_STATE);
        EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkInit - Invalid g_eState = 1"));
        EXPECT_EQ(m_vpi.Uninit(), S_OK);

        // Any other failure, here a language the plug-in does not know, leaves it uninitialised.
        Script(m_strPlugIn, "Init", S_OK);
        // The test plug-in's custom layer rejects an unknown language before reading its script
        // and answers VPI_E_INVALID_ARG, which the log shows in hex.
        VpiSdkInitInfo japanese = VpiInitRecord(0x04B00411);
        EXPECT_EQ(m_vpi.Init(&japanese), VPI_E_INVALID_ARG);
        EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkInit - VpiCustomInit Failed = 8004DFFFh"));
        // The failed Init left the state at 0, so a fresh Init is admitted.
        EXPECT_EQ(Init(), S_OK);
        EXPECT_EQ(m_vpi.Uninit(), S_OK);
    });
}

// A begin that the custom layer fails is returned to the host and leaves both the state and the
// remaining counts untouched.
TEST_F(VpiSample1, FailedBeginsChangeNeitherStateNorCounts)
{
    InChild([&] {
        SetUpLog();
        Load();
        ASSERT_EQ(Init(), S_OK);
        Script(m_strPlugIn, "BeginSession", VPI_E_ACCESS_DENIED);
        EXPECT_EQ(BeginSession(), VPI_E_ACCESS_DENIED);
        EXPECT_EQ(m_vpi.OnApply(), S_OK);   // still initialised, not in a session
        Script(m_strPlugIn, "BeginSession", S_OK);
        ASSERT_EQ(BeginSession(), S_OK);
        Script(m_strPlugIn, "BeginDocument", VPI_E_MEDIA_FULL);
        // The session expects one document: had this failure used it up, the retry below would be
        // refused as too many.
        EXPECT_EQ(BeginDocument(), VPI_E_MEDIA_FULL);
        EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE,
                           "VpiSample1--VpiSdkBeginDocument - VpiCustomBeginDocument Failed = 8004DEFEh"));
        Script(m_strPlugIn, "BeginDocument", S_OK);
        EXPECT_EQ(BeginDocument(), S_OK);   // the one document is still to come
        EXPECT_EQ(m_vpi.Uninit(), S_OK);
    });
}

// The exported registration entry points are called directly, without CVpiImport; the library load
// alone runs InitInstance, which gives the journal's first line.
TEST_F(VpiSample1, RegistrationIsHandedOver)
{
    InChild([&] {
        SetUpLog();
        const HMODULE hModule = LoadLibrary(m_strPlugIn.c_str());
        ASSERT_NE(hModule, nullptr);
        const auto pfnRegister = reinterpret_cast<PFNVPISDKNOTIFY>(GetProcAddress(hModule, "DllRegisterServer"));
        const auto pfnUnregister = reinterpret_cast<PFNVPISDKNOTIFY>(GetProcAddress(hModule, "DllUnregisterServer"));
        ASSERT_NE(pfnRegister, nullptr);
        ASSERT_NE(pfnUnregister, nullptr);
        EXPECT_EQ(pfnRegister(), S_OK);
        Script(m_strPlugIn, "DllUnregisterServer", E_ACCESSDENIED);
        // The scripted failure is returned to the caller and logged with its code; the log prefix
        // here is CVpiSample1, not VpiSample1.
        EXPECT_EQ(pfnUnregister(), E_ACCESSDENIED);
        EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE,
                           "CVpiSample1--DllUnregisterServer - VpiCustomDllUnregisterServer Failed = 80070005h"));
        EXPECT_EQ(Journal(), (Lines{"InitInstance own", "DllRegisterServer", "DllUnregisterServer"}));
        EXPECT_TRUE(FreeLibrary(hModule));
    });
}

TEST_F(VpiSample1, TextsComeFromTheLanguageLibraryTheRegistryNames)
{
    InChild([&] {
        SetUpLog();
        const std::string strLanguage = "de";
        // strLanguage.size() + 1 counts the terminator, so the REG_SZ value is stored with it.
        ASSERT_EQ(HelpRegSet(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared", "Language",
                             reinterpret_cast<const BYTE*>(strLanguage.c_str()),
                             static_cast<DWORD>(strLanguage.size() + 1), REG_SZ, 1, "", 1),
                  S_OK);
        const std::string strGerman = VpiBesideProgram("de/VpiTest_de.so");
        Load();
        // Because the registry names "de", loading the plug-in maps the German library that lies
        // beside the program.
        EXPECT_TRUE(VpiIsMapped(strGerman));
        VpiSdkInitInfo init = VpiInitRecord();
        ASSERT_EQ(m_vpi.Init(&init), S_OK);
        // The description comes from the German library's texts rather than the English string
        // table.
        EXPECT_EQ(std::u16string(init.out_wszDescription), u"Aufzeichnendes Test-Plug-in");
        EXPECT_EQ(m_vpi.Uninit(), S_OK);
        // Freeing the plug-in unloads the language library as well.
        EXPECT_EQ(m_vpi.FreeLibrary(), S_OK);
        EXPECT_FALSE(VpiIsMapped(strGerman));
    });
}

TEST_F(VpiSample1, EveryPlugInCarriesTheEnglishVersionRecord)
{
    InChild([&] {
        SetUpLog();
        const HMODULE hModule = LoadLibrary(m_strPlugIn.c_str());
        ASSERT_NE(hModule, nullptr);
        DWORD dwLanguage = 0;
        // HelpGetLanguageFromVersion reads the language from the module's own version record,
        // which is expected to name English.
        EXPECT_EQ(HelpGetLanguageFromVersion(hModule, ".vpi", &dwLanguage), S_OK);
        EXPECT_EQ(dwLanguage, VPI_LANGUAGE_ENGLISH);
        EXPECT_TRUE(FreeLibrary(hModule));
    });
}
