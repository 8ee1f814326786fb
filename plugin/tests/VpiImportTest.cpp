/*
 * Tests CVpiImport, the host's side of a plug-in library: checking a path before any load, the
 * calls a host makes from Init through sessions, documents and pages to Uninit and FreeLibrary,
 * and what each call leaves behind. Most tests run their body through InChild, call SetUpLog
 * first, and then read two records: the host and plug-in log through LogHas, and the plug-in's own
 * journal through Journal. The fixture's m_vpi and m_strPlugIn are shared by every step of a test.
 * LoadLibrary must come before Init, and Init before BeginSession; FreedPlugIn shows a
 * BeginSession without Init is refused. VpiResultOf and VpiHostResult are tested on their own, as
 * the two steps a writer's result takes to reach the host.
 */
#include "VpiTestSupport.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Module.h>

#include "plugin/VpiResult.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// True when none of the eleven entry-point members of the import object converts to true. A failed
// load, a FreeLibrary and a refused attach must all leave the object in this state, so that it can
// take another plug-in.
bool IsEmpty(const CVpiImport& vpi)
{
    return !vpi.AddPage && !vpi.BeginDocument && !vpi.BeginSession && !vpi.EndDocument && !vpi.EndSession &&
           !vpi.Init && !vpi.OnApply && !vpi.OnCancel && !vpi.OnOk && !vpi.OnTrayIcon && !vpi.Uninit;
}

} // namespace

// Adds nothing to CVpiTest; the TEST_F cases use its m_vpi, m_strPlugIn and helpers.
class VpiImport : public CVpiTest {};

// A host's whole conversation with a plug-in, and what of it reached the plug-in's custom layer.
TEST_F(VpiImport, HostDrivesThePlugInInTheDocumentedOrder)
{
    InChild([&] {
        SetUpLog();
        Load();
        // 77 is no window, and no panel is asked for because in_dwCreatePanel stays 0. The journal
        // shows both values arrive unchanged, as parent=77 and panel=0.
        VpiSdkInitInfo init = VpiInitRecord();
        init.in_pParentWnd = 77;
        // ASSERT and not EXPECT: every later call needs an initialised plug-in, so a failed Init
        // ends the lambda here.
        ASSERT_EQ(m_vpi.Init(&init), S_OK);
        EXPECT_EQ(m_vpi.OnApply(), S_OK);
        EXPECT_EQ(m_vpi.OnOk(), S_OK);
        EXPECT_EQ(m_vpi.OnCancel(), S_OK);
        EXPECT_EQ(m_vpi.OnTrayIcon(), S_OK);

        VpiSdkBeginSessionInfo session = VpiSessionRecord(2);
        ASSERT_EQ(m_vpi.BeginSession(&session), S_OK);
        // 2 pages and 7 bytes in total: the 6 bytes of strPage1 plus the 1 byte of strPage2.
        VpiSdkBeginDocumentInfo first = VpiDocumentRecord(2, 7, u"/home/u/Scan 0001.tif");
        ASSERT_EQ(m_vpi.BeginDocument(&first), S_OK);
        // The explicit length keeps the embedded zero byte. Built from the literal alone, the
        // string would stop at that zero and hold only 3 bytes.
        const std::string strPage1("II*\0\x01\x02", 6);
        const std::string strPage2("\xFF", 1);
        VpiSdkAddPageInfo page1 = VpiPageRecord(strPage1);
        VpiSdkAddPageInfo page2 = VpiPageRecord(strPage2);
        ASSERT_EQ(m_vpi.AddPage(&page1), S_OK);
        ASSERT_EQ(m_vpi.AddPage(&page2), S_OK);
        ASSERT_EQ(m_vpi.EndDocument(S_OK), S_OK);
        // A name beyond ASCII; the journal shows it unchanged.
        VpiSdkBeginDocumentInfo second = VpiDocumentRecord(1, 1, u"/home/u/Überweisung.tif");
        ASSERT_EQ(m_vpi.BeginDocument(&second), S_OK);
        // page2's record is reused; AddPage leaves it fit for a second call.
        ASSERT_EQ(m_vpi.AddPage(&page2), S_OK);
        ASSERT_EQ(m_vpi.EndDocument(S_OK), S_OK);
        ASSERT_EQ(m_vpi.EndSession(S_OK), S_OK);
        ASSERT_EQ(m_vpi.Uninit(), S_OK);
        ASSERT_EQ(m_vpi.FreeLibrary(), S_OK);

        // The journal records the in_dwSize that the record helpers set, and prints each page's
        // bytes in hex: the 6 bytes of page 1 give 12 digits, and "\xFF" gives FF. Each status is
        // the HRESULT passed in, as 8 hex digits. ExitInstance comes last, after Uninit, because
        // FreeLibrary is what unloads the library.
        EXPECT_EQ(Journal(), (Lines{
                                 "Init size=944 parent=77 language=04B00409 panel=0",
                                 "OnApply",
                                 "OnOk",
                                 "OnCancel",
                                 "OnTrayIcon",
                                 "BeginSession size=520 documents=2",
                                 "BeginDocument size=1044 pages=2 bytes=7 name=/home/u/Scan 0001.tif",
                                 "AddPage size=536 bytes=6 format=1 data=49492A000102",
                                 "AddPage size=536 bytes=1 format=1 data=FF",
                                 "EndDocument status=00000000",
                                 "BeginDocument size=1044 pages=1 bytes=1 name=/home/u/Überweisung.tif",
                                 "AddPage size=536 bytes=1 format=1 data=FF",
                                 "EndDocument status=00000000",
                                 "EndSession status=00000000",
                                 "Uninit",
                                 "ExitInstance",
                             }));
        // After FreeLibrary the object holds no entry points and the library is no longer mapped.
        EXPECT_TRUE(IsEmpty(m_vpi));
        EXPECT_FALSE(VpiIsMapped(m_strPlugIn));
    });
}

// Found by review: every host had to terminate the strings itself, and could forget.
TEST_F(VpiImport, CallsTerminateTheStringsThePlugInReturns)
{
    InChild([&] {
        SetUpLog();
        Load();
        // The checks below expect every string array handed back to have its first zero exactly at
        // its last element, CCH - 1 units in.
        Script(m_strPlugIn, "Unterminated", E_FAIL);
        // Counts units up to the first zero. An array with no zero at all counts as its full size,
        // so a missing terminator gives CCH, not CCH - 1.
        const auto fnLength = [](const auto& awch) {
            return std::find(std::begin(awch), std::end(awch), u'\0') - std::begin(awch);
        };
        VpiSdkInitInfo init = VpiInitRecord();
        ASSERT_EQ(m_vpi.Init(&init), S_OK);
        EXPECT_EQ(fnLength(init.out_wszDescription), VPI_DESCRIPTION_CCH - 1);
        EXPECT_EQ(fnLength(init.out_wszFileExtension), VPI_FILE_EXTENSION_CCH - 1);
        EXPECT_EQ(fnLength(init.out_wszMessage), VPI_MESSAGE_CCH - 1);
        VpiSdkBeginSessionInfo session = VpiSessionRecord(1);
        ASSERT_EQ(m_vpi.BeginSession(&session), S_OK);
        EXPECT_EQ(fnLength(session.out_wszMessage), VPI_MESSAGE_CCH - 1);
        VpiSdkBeginDocumentInfo document = VpiDocumentRecord(1, 1, u"/home/u/doc.tif");
        ASSERT_EQ(m_vpi.BeginDocument(&document), S_OK);
        // The in-out document name is held to the same rule as the arrays the plug-in only writes.
        EXPECT_EQ(fnLength(document.inout_wszDocumentName), VPI_DOCUMENT_NAME_CCH - 1);
        EXPECT_EQ(fnLength(document.out_wszMessage), VPI_MESSAGE_CCH - 1);
        VpiSdkAddPageInfo page = VpiPageRecord("x");
        ASSERT_EQ(m_vpi.AddPage(&page), S_OK);
        EXPECT_EQ(fnLength(page.out_wszMessage), VPI_MESSAGE_CCH - 1);
        // EXPECT from here on: the string checks are done, and the rest only closes the session.
        EXPECT_EQ(m_vpi.EndDocument(S_OK), S_OK);
        EXPECT_EQ(m_vpi.EndSession(S_OK), S_OK);
        EXPECT_EQ(m_vpi.Uninit(), S_OK);
    });
}

// VpiHostResult passes S_OK and S_FALSE through. The media-full and access-denied codes become the
// system codes in the table, and a system code such as 0x8007000D passes unchanged. Every other
// failure in the table, E_OUTOFMEMORY included, becomes the single code 0x80041001.
TEST(VpiHostResult, PlugInFailuresBecomeTheSystemsCodes)
{
    struct Case { HRESULT hrPlugIn, hrHost; };
    const Case aCases[] = {
        {S_OK, S_OK},
        {S_FALSE, S_FALSE},
        {VPI_E_MEDIA_FULL, static_cast<HRESULT>(0x80070070)},
        {VPI_E_ACCESS_DENIED, static_cast<HRESULT>(0x80070005)},
        {static_cast<HRESULT>(0x8007000D), static_cast<HRESULT>(0x8007000D)},
        {VPI_E_INVALID_STATE, static_cast<HRESULT>(0x80041001)},
        {VPI_E_INVALID_ARG, static_cast<HRESULT>(0x80041001)},
        {VPI_E_DECLINED, static_cast<HRESULT>(0x80041001)},
        {VPI_E_INCOMPLETE, static_cast<HRESULT>(0x80041001)},
        {VPI_E_FAILED, static_cast<HRESULT>(0x80041001)},
        {VPI_E_UNEXPECTED, static_cast<HRESULT>(0x80041001)},
        {E_OUTOFMEMORY, static_cast<HRESULT>(0x80041001)},
    };
    // The failing plug-in result is printed in hex, to match the table.
    for (const Case& c : aCases)
        EXPECT_EQ(VpiHostResult(c.hrPlugIn), c.hrHost) << std::hex << c.hrPlugIn;
}

// Before: a page that could not be read and a store action's full disk both reached the user as
// "Unexpected Error". A writer's result, passed by a plug-in to its host, keeps the reason the
// host can tell the user; nothing else may pass for one of those reasons.
TEST(VpiResultOf, AWritersFailureReachesTheHostWithItsReason)
{
    // Each writer result goes through both steps: VpiResultOf gives the plug-in's code, and
    // VpiHostResult turns that into the host's. Only a full disk, access denied and an unreadable
    // page keep their reason. E_INVALIDARG, 0x80041004 and even 0x80041001 become VPI_E_FAILED
    // first.
    struct Case { const char* pszName; HRESULT hrWriter, hrPlugIn, hrHost; };
    const Case aCases[] = {
        {"success", S_OK, S_OK, S_OK},
        {"a full disk", static_cast<HRESULT>(0x80070070), VPI_E_MEDIA_FULL, static_cast<HRESULT>(0x80070070)},
        {"access denied", static_cast<HRESULT>(0x80070005), VPI_E_ACCESS_DENIED, static_cast<HRESULT>(0x80070005)},
        {"a page that cannot be read", static_cast<HRESULT>(0x8007000D), static_cast<HRESULT>(0x8007000D),
         static_cast<HRESULT>(0x8007000D)},
        // Shown as is, it would send the user to the configuration.
        {"a bad argument", E_INVALIDARG, VPI_E_FAILED, static_cast<HRESULT>(0x80041001)},
        {"no memory", static_cast<HRESULT>(0x80041004), VPI_E_FAILED, static_cast<HRESULT>(0x80041001)},
        {"a failed move", static_cast<HRESULT>(0x80041001), VPI_E_FAILED, static_cast<HRESULT>(0x80041001)},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const HRESULT hrPlugIn = VpiResultOf(c.hrWriter, "VpiCustomAddPage");
        EXPECT_EQ(hrPlugIn, c.hrPlugIn);
        // Chained, so the reason has to survive both mappings and not just one.
        EXPECT_EQ(VpiHostResult(hrPlugIn), c.hrHost);
    }
}

TEST_F(VpiImport, PathsAreCheckedBeforeAnyLoad)
{
    // The padding is MAX_PATH - 1 - Root().size() - 4 characters, and ".vpi" adds 4 back, so the
    // path has 259 characters whatever the length of Root(). With a root of 20, for example, that
    // is 20 + 235 + 4 = 259.
    const std::string strLong = Root() + std::string(MAX_PATH - 1 - Root().size() - 4, 'p') + ".vpi";
    ASSERT_EQ(strLong.size(), 259u);
    struct Case { const char* pszName; std::string strPath; HRESULT hr; std::string strLog; };
    // A 259-character path passes the checks and fails only in the loader, because no file is
    // there. One more character is refused before any load is tried, with the length in the log.
    // Bare names, relative paths, paths with "..", a non-.vpi library, ".vpi" alone and a trailing
    // slash are all refused with the same log line. Every case returns VPI_E_INVALID_ARG.
    const Case aCases[] = {
        {"259 characters reach the loader", strLong, VPI_E_INVALID_ARG,
         "CVpiImport::LoadLibrary - LoadLibrary " + strLong + " Failed = 126"},
        {"260 characters are refused", strLong + "x", VPI_E_INVALID_ARG,
         "CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile Length = 260 > 259"},
        // Mended: the path comes from the registry; a bare or relative name would be searched for
        // and a path leaving its folder could name any library.
        {"a bare name", "VpiTest.vpi", VPI_E_INVALID_ARG, "CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile"},
        {"a relative path", "plugins/VpiTest.vpi", VPI_E_INVALID_ARG,
         "CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile"},
        {"a path leaving its folder", Root() + "../x/VpiTest.vpi", VPI_E_INVALID_ARG,
         "CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile"},
        {"another kind of library", VpiBesideProgram("OrvLog1.so"), VPI_E_INVALID_ARG,
         "CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile"},
        {"an extension alone", Root() + ".vpi", VPI_E_INVALID_ARG,
         "CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile"},
        {"a folder", Root() + "x.vpi/", VPI_E_INVALID_ARG, "CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Each case gets its own InChild run and a fresh SetUpLog, so LogHas sees only that case's
        // lines.
        InChild([&] {
            SetUpLog();
            EXPECT_EQ(m_vpi.LoadLibrary(c.strPath.c_str()), c.hr);
            EXPECT_TRUE(LogHas(ERROR_DEV, HOST_MODULE, c.strLog));
            EXPECT_TRUE(IsEmpty(m_vpi));
        });
    }
    InChild([&] {
        SetUpLog();
        // A null path is refused with the same log line as an invalid one.
        EXPECT_EQ(m_vpi.LoadLibrary(nullptr), VPI_E_INVALID_ARG);
        EXPECT_TRUE(LogHas(ERROR_DEV, HOST_MODULE, "CVpiImport::LoadLibrary - Invalid in_pcszPathAndFile"));
    });
}

TEST_F(VpiImport, MissingEntryPointFailsAndUnloads)
{
    InChild([&] {
        SetUpLog();
        // This library lacks VpiSdkOnTrayIcon. The load fails with VPI_E_FAILED and not
        // VPI_E_INVALID_ARG. The journal shows the library was attached and detached again, and it
        // is no longer mapped afterwards.
        const std::string strNoTray = VpiBesideProgram("VpiTestNoTray.vpi");
        EXPECT_EQ(m_vpi.LoadLibrary(strNoTray.c_str()), VPI_E_FAILED);
        EXPECT_TRUE(LogHas(ERROR_DEV, HOST_MODULE, "CVpiImport::LoadLibrary - GetProcAddress VpiSdkOnTrayIcon Failed = 127"));
        EXPECT_TRUE(IsEmpty(m_vpi));
        EXPECT_FALSE(VpiIsMapped(strNoTray));
        EXPECT_EQ(Journal(), (Lines{"InitInstance own", "ExitInstance"}));

        // The object is empty again and takes another plug-in.
        Load();
        // The same m_vpi that failed the load now loads, initialises and frees normally.
        VpiSdkInitInfo init = VpiInitRecord();
        EXPECT_EQ(m_vpi.Init(&init), S_OK);
        EXPECT_EQ(m_vpi.Uninit(), S_OK);
        EXPECT_EQ(m_vpi.FreeLibrary(), S_OK);
    });
}

TEST_F(VpiImport, RefusedAttachFailsTheLoad)
{
    InChild([&] {
        SetUpLog();
        const std::string strRefuse = VpiBesideProgram("VpiTestRefuse.vpi");
        // The library's own start fails, so the loader fails. The host logs the loader's error and
        // returns VPI_E_INVALID_ARG, the same code as a path that cannot be loaded. The plug-in's
        // own failure is logged under its own module text.
        EXPECT_EQ(m_vpi.LoadLibrary(strRefuse.c_str()), VPI_E_INVALID_ARG);
        EXPECT_TRUE(LogHas(ERROR_DEV, HOST_MODULE,
                           "CVpiImport::LoadLibrary - LoadLibrary " + strRefuse + " Failed = 1114"));
        EXPECT_TRUE(LogHas(ERROR_DEV, "VpiTestRefus", "CVpiSample1App::InitInstance - VpiCustomInitInstance Failed"));
        // The application object's exit runs after a refused start, as it does at unload.
        EXPECT_EQ(Journal(), (Lines{"InitInstance own", "ExitInstance"}));
        EXPECT_TRUE(IsEmpty(m_vpi));
        EXPECT_FALSE(VpiIsMapped(strRefuse));
    });
}

TEST_F(VpiImport, SecondLoadIsRefusedAndKeepsThePlugIn)
{
    InChild([&] {
        SetUpLog();
        Load();
        // Refused with VPI_E_INVALID_STATE. Because the refused library lacks VpiSdkOnTrayIcon,
        // the OnTrayIcon that succeeds below shows the first plug-in is still the one in place.
        EXPECT_EQ(m_vpi.LoadLibrary(VpiBesideProgram("VpiTestNoTray.vpi").c_str()), VPI_E_INVALID_STATE);
        EXPECT_TRUE(LogHas(ERROR_DEV, HOST_MODULE, "CVpiImport::LoadLibrary - Already Loaded - Failed"));
        VpiSdkInitInfo init = VpiInitRecord();
        EXPECT_EQ(m_vpi.Init(&init), S_OK);
        EXPECT_EQ(m_vpi.OnTrayIcon(), S_OK);
        EXPECT_EQ(m_vpi.Uninit(), S_OK);
        EXPECT_EQ(m_vpi.FreeLibrary(), S_OK);
        EXPECT_EQ(m_vpi.FreeLibrary(), S_OK);   // nothing loaded: nothing to do
    });
}

TEST_F(VpiImport, FreedPlugInIsGoneAndReloadsInItsFirstState)
{
    InChild([&] {
        SetUpLog();
        Load();
        VpiSdkInitInfo init = VpiInitRecord();
        VpiSdkBeginSessionInfo session = VpiSessionRecord(1);
        ASSERT_EQ(m_vpi.Init(&init), S_OK);
        ASSERT_EQ(m_vpi.BeginSession(&session), S_OK);
        // FreeLibrary succeeds without Uninit and with a session still open, and it clears the
        // object all the same.
        ASSERT_EQ(m_vpi.FreeLibrary(), S_OK);
        EXPECT_TRUE(IsEmpty(m_vpi));
        EXPECT_FALSE(VpiIsMapped(m_strPlugIn));

        Load();
        // The reloaded plug-in starts in state 0, so BeginSession before Init is refused by the
        // plug-in itself and logged under PLUGIN_MODULE.
        EXPECT_EQ(m_vpi.BeginSession(&session), VPI_E_INVALID_STATE);
        EXPECT_TRUE(LogHas(ERROR_DEV, PLUGIN_MODULE, "VpiSample1--VpiSdkBeginSession - Invalid g_eState = 0"));
        EXPECT_EQ(m_vpi.Init(&init), S_OK);
        EXPECT_EQ(m_vpi.Uninit(), S_OK);
        EXPECT_EQ(m_vpi.FreeLibrary(), S_OK);
    });
}

TEST_F(VpiImport, DestructorUnloadsWithAWarning)
{
    InChild([&] {
        SetUpLog();
        {
            // FreeLibrary is never called on this local object, so only its destructor can unmap
            // the library at the closing brace.
            CVpiImport vpi;
            ASSERT_EQ(vpi.LoadLibrary(m_strPlugIn.c_str()), S_OK);
            EXPECT_TRUE(VpiIsMapped(m_strPlugIn));
        }
        EXPECT_FALSE(VpiIsMapped(m_strPlugIn));
        EXPECT_TRUE(LogHas(WARNING_DEV, HOST_MODULE, "CVpiImport::~CVpiImport - Plug-In Still Loaded - Unloading"));
    });
}

TEST_F(VpiImport, FeedbackBoxShowsThePlugInsMessage)
{
    struct Case { const char* pszName; HRESULT hr; int iCaptionId, iPrefixId; UINT uIcon; const char* pszText;
                  const char* pszCaption; };
    // -1 as an id means no caption or prefix, which gives an empty caption and no prefix line. A
    // decline gets the exclamation icon. VPI_E_FAILED, and also a positive value such as 2, get
    // the error icon. Only S_OK and S_FALSE get the information icon.
    const Case aCases[] = {
        {"a decline", VPI_E_DECLINED, VPI_TEST_CAPTION_ID, -1, MB_ICONEXCLAMATION, "Disk not ready",
         "OV Vellora I/O Broker"},
        {"another failure", VPI_E_FAILED, -1, VPI_TEST_PREFIX_ID, MB_ICONERROR, "The plug-in says:\nDisk not ready",
         ""},
        {"success", S_OK, -1, -1, MB_ICONINFORMATION, "Disk not ready", ""},
        {"S_FALSE", S_FALSE, -1, -1, MB_ICONINFORMATION, "Disk not ready", ""},
        {"another positive value", 2, -1, -1, MB_ICONERROR, "Disk not ready", ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Clears the recorded boxes, so the size check below counts this case's box alone.
        OrvUiReset();
        // Arguments: owner window 42, the text, its capacity of 256 units, the result, then the
        // caption and prefix string ids. S_OK means the box was shown.
        EXPECT_EQ(m_vpi.UserFeedbackMessageBox(42, u"Disk not ready", 256, c.hr, c.iCaptionId, c.iPrefixId), S_OK);
        const std::vector<OrvUiBox> boxes = OrvUiLastBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].hWnd, 42u);
        EXPECT_EQ(boxes[0].strText, c.pszText);
        EXPECT_EQ(boxes[0].strCaption, c.pszCaption);
        EXPECT_EQ(boxes[0].uType, MB_OK | c.uIcon);
    }
}

TEST_F(VpiImport, FeedbackBoxTextsThatCannotBeHad)
{
    InChild([&] {
        SetUpLog();
        // A string the host lacks is logged and left out; the prefix's newline stays.
        EXPECT_EQ(m_vpi.UserFeedbackMessageBox(0, u"Full", 256, VPI_E_FAILED, 999, 998), S_OK);
        EXPECT_TRUE(LogHas(ERROR_API, HOST_MODULE, "CVpiImport::UserFeedbackMessageBox - LoadString 999 Failed"));
        EXPECT_TRUE(LogHas(ERROR_API, HOST_MODULE, "CVpiImport::UserFeedbackMessageBox - LoadString 998 Failed"));
        ASSERT_EQ(OrvUiLastBoxes().size(), 1u);
        // The call still returns S_OK with both strings missing; only the prefix's newline is left
        // before the text.
        EXPECT_EQ(OrvUiLastBoxes()[0].strText, "\nFull");
        EXPECT_EQ(OrvUiLastBoxes()[0].strCaption, "");

        // A message that is not terminated within its array shows nothing.
        OrvUiReset();
        VpiSdkBeginSessionInfo session{};
        // value-initialised and then filled with 'x' from end to end, so no zero lies within
        // VPI_MESSAGE_CCH units.
        std::fill(std::begin(session.out_wszMessage), std::end(session.out_wszMessage), u'x');
        // An unterminated text and a null text both return VPI_E_FAILED, and neither shows a box.
        EXPECT_EQ(m_vpi.UserFeedbackMessageBox(0, session.out_wszMessage, VPI_MESSAGE_CCH, VPI_E_DECLINED, -1, -1),
                  VPI_E_FAILED);
        EXPECT_EQ(m_vpi.UserFeedbackMessageBox(0, nullptr, VPI_MESSAGE_CCH, VPI_E_DECLINED, -1, -1), VPI_E_FAILED);
        EXPECT_TRUE(LogHas(ERROR_DEV, HOST_MODULE, "CVpiImport::UserFeedbackMessageBox - Invalid in_pwszText"));
        EXPECT_TRUE(OrvUiLastBoxes().empty());

        // A box that cannot be shown fails the call.
        OrvUiScriptAnswer(0);
        // The box cannot be shown here, so the call returns VPI_E_FAILED and logs the error, not
        // S_OK.
        EXPECT_EQ(m_vpi.UserFeedbackMessageBox(0, u"x", 256, VPI_E_DECLINED, -1, -1), VPI_E_FAILED);
        EXPECT_TRUE(LogHas(ERROR_API, HOST_MODULE, "CVpiImport::UserFeedbackMessageBox - MessageBox Failed = 8"));
    });
}

// Mended: the narrow copy had as many bytes as the message has units, so a long message beyond
// English (two or three UTF-8 bytes a character) could not be shown at all.
TEST_F(VpiImport, FeedbackBoxShowsAWholeMessageBeyondEnglish)
{
    VpiSdkInitInfo init{};
    // 255 units fill the array up to its last element, which keeps the zero from the
    // value-initialisation of init.
    const std::u16string wstrMessage(VPI_MESSAGE_CCH - 1, u'\u00E4');   // 255 x "ä"
    wstrMessage.copy(init.out_wszMessage, VPI_MESSAGE_CCH - 1);
    EXPECT_EQ(m_vpi.UserFeedbackMessageBox(0, init.out_wszMessage, VPI_MESSAGE_CCH, VPI_E_DECLINED, -1, -1), S_OK);
    ASSERT_EQ(OrvUiLastBoxes().size(), 1u);
    std::string strExpected;
    // Each "ä" is the two UTF-8 bytes C3 A4, so the whole message is 255 × 2 = 510 bytes, nearly
    // twice the array's 256 units, and all 510 must reach the box.
    for (size_t i = 0; i < VPI_MESSAGE_CCH - 1; ++i)
        strExpected += "\xC3\xA4";
    EXPECT_EQ(OrvUiLastBoxes()[0].strText, strExpected);
}
