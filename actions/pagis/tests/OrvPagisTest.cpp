// The Pagis action loaded as the broker loads it (CVpiImport) and driven through its entry points,
// with the real multi-page TIFF formatter and the stand-in converter, whose output (the TIFF it
// was given, unchanged) libtiff and tiffinfo read in the inbox. The probe stands in for the
// desktop's opener.
#include <orv/platform/MessageBox.h>

#include "ActionTestSupport.h"
#include "PagisTestSupport.h"
#include "TiffTools.h"
#include "actions/pagis/PagisInbox.h"
#include "common/HelpReg.h"
#include "common/LogClient.h"
#include "plugin/tests/VpiRecords.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using namespace fixtures;

ORV_LOG_MODULE_TEXT("PAGISTESTS");

namespace {

// The plug-in's file name. Every test loads it from ActionProgramFolder(), as the broker would.
constexpr char PLUGIN[] = "OrvPagis.vpi";
// The expected decline texts are compared character for character with out_wszMessage, so every
// space and line break in them counts.
constexpr std::u16string_view DECLINE_NOT_INSTALLED =
    u"You cannot transfer documents to Pagis until you\n successfully install a compatible version of Pagis.";
constexpr std::u16string_view DECLINE_WRONG_USER =
    u"You cannot transfer documents to Pagis until you\nlog on as the user-name that installed Pagis.";
// The start of the warning box's text. The kept file's path follows it, and the failure test cuts
// this prefix off to get that path.
constexpr char KEPT_TEXT[] = "The received document could not be saved to the Pagis Inbox.\nIt has been kept as:\n";

// The converter's arguments, as the stand-in recorded them.
std::vector<std::string> Arguments(const std::string& strRecord)
{
    std::vector<std::string> astr;
    const std::string strAll = OrvReadFile(strRecord);
    size_t iStart = 0;
    for (size_t iEnd; (iEnd = strAll.find('\0', iStart)) != std::string::npos; iStart = iEnd + 1)
        astr.push_back(strAll.substr(iStart, iEnd - iStart));
    return astr;
}

class OrvPagis : public CPagisTest {
protected:
    void TearDown() override
    {
        unsetenv("ORV_VGCONVERT_MODE");
        unsetenv("ORV_VGCONVERT_RECORD");
        unsetenv("ORV_VGCONVERT_PID");
        CPagisTest::TearDown();
    }

    // The temporary TIFFs and converter outputs left in the temporary folder.
    std::set<std::string> TempDocuments() const
    {
        std::set<std::string> astrLeft;
        for (const std::string& strName : OrvTestListing(TempFolder())) {
            // OrvPagis_Temp is the start of the default TempDocumentName. This catches both the
            // temporary TIFF and the .xif the converter makes from it.
            if (strName.starts_with("OrvPagis_Temp"))
                astrLeft.insert(strName);
        }
        return astrLeft;
    }
};

} // namespace

TEST_F(OrvPagis, InitAndSessionsDeclineUnlessAPagisToWorkWithIsInstalled)
{
    // One installation to check. Init and BeginSession must both return hr and both give
    // wsvMessage, and the log must hold the line naming the reason.
    struct Case {
        const char* pszName;
        PagisSetup setup;
        // When set to 1, these let a Pagis 2 of another user, or of a retail build, pass; the log
        // line then ends in "Ignored".
        DWORD dwDisableWrongUser, dwDisableIncompatible;
        HRESULT hr;
        std::u16string_view wsvMessage;
        const char* pszLog;
    };
    // Pagis 3 passes with neither a Send To entry nor a build number. Pagis 2 needs a Send To
    // entry, which marks the installing user, and a build number ending in jx or JX. A missing or
    // relative inbox, or no inbox class or active version, declines as not installed.
    const Case aCases[] = {
        {"Pagis 3 of ScanSoft: no Send To entry or build number needed", {}, 0, 0, S_OK, u"",
         "ScanSoft-ActiveVersion Found"},
        {"Pagis 3 of Xerox", {.pszVendorKey = XEROX_KEY}, 0, 0, S_OK, u"", "Xerox-ActiveVersion Found"},
        {"no inbox class", {.bInboxClass = false}, 0, 0, VPI_E_DECLINED, DECLINE_NOT_INSTALLED,
         "No PagisInboxClsid Found - Pagis Not Installed"},
        {"no active version", {.pszVendorKey = nullptr}, 0, 0, VPI_E_DECLINED, DECLINE_NOT_INSTALLED,
         "No-ActiveVersion Found - Not Installed"},
        {"no inbox", {.strInbox = "-"}, 0, 0, VPI_E_DECLINED, DECLINE_NOT_INSTALLED,
         "Invalid PagisInboxLocation - Failed"},
        {"an inbox relative to wherever the broker runs", {.strInbox = "Inbox"}, 0, 0, VPI_E_DECLINED,
         DECLINE_NOT_INSTALLED, "Invalid PagisInboxLocation - Failed"},
        {"Pagis 2, an OEM build of this user", {.strVersion = "2.0", .strBuildNumber = "2.0.118jx", .bSendToEntry = true},
         0, 0, S_OK, u"", "OEM BuildNumber = 2.0.118jx"},
        {"Pagis 2, the OEM mark in capitals", {.strVersion = "2.1", .strBuildNumber = "2.1.7JX", .bSendToEntry = true},
         0, 0, S_OK, u"", "OEM BuildNumber = 2.1.7JX"},
        {"Pagis 2 of a retail build", {.strVersion = "2.0", .strBuildNumber = "2.0.118", .bSendToEntry = true}, 0, 0,
         VPI_E_DECLINED, DECLINE_NOT_INSTALLED, "Not An OEM BuildNumber - Incompatible"},
        {"Pagis 2 without a build number", {.strVersion = "2.0", .bSendToEntry = true}, 0, 0, VPI_E_DECLINED,
         DECLINE_NOT_INSTALLED, "Not An OEM BuildNumber - Incompatible"},
        {"Pagis 2 of a retail build, let pass", {.strVersion = "2.0", .strBuildNumber = "2.0.118", .bSendToEntry = true},
         0, 1, S_OK, u"", "Not An OEM BuildNumber - Incompatible Ignored"},
        {"Pagis 2 of another user", {.strVersion = "2.0", .strBuildNumber = "2.0.118jx"}, 0, 0, VPI_E_DECLINED,
         DECLINE_WRONG_USER, "No Pagis SendTo Entry - Wrong User"},
        {"Pagis 2 of another user, let pass", {.strVersion = "2.0", .strBuildNumber = "2.0.118jx"}, 1, 0, S_OK, u"",
         "No Pagis SendTo Entry - Wrong User Ignored"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Each case reinstalls and rewrites both flags, so no setting from an earlier case carries
        // over.
        Install(c.setup);
        SetSetting("DisableWrongUser", c.dwDisableWrongUser);
        SetSetting("DisableIncompatible", c.dwDisableIncompatible);
        CVpiImport vpi;
        // A fresh CVpiImport for each case loads the plug-in anew, so each Init reads this case's
        // registry.
        ASSERT_EQ(vpi.LoadLibrary((ActionProgramFolder() + PLUGIN).c_str()), S_OK);
        VpiSdkInitInfo init = VpiInitRecord();
        EXPECT_EQ(vpi.Init(&init), c.hr);
        EXPECT_EQ(std::u16string_view(init.out_wszMessage), c.wsvMessage);
        EXPECT_TRUE(LogHas(std::string("VpiCustom--VpiCustomGetPagisInbox - ") + c.pszLog));
        // A declined plug-in is initialised all the same; the broker's session then hears why.
        VpiSdkBeginSessionInfo session = VpiSessionRecord(1);
        const HRESULT hrSession = vpi.BeginSession(&session);
        EXPECT_EQ(hrSession, c.hr);
        EXPECT_EQ(std::u16string_view(session.out_wszMessage), c.wsvMessage);
        // Only a session that began is ended; a declined one has nothing to end.
        if (hrSession == S_OK)
            vpi.EndSession(VPI_E_INCOMPLETE);
        EXPECT_EQ(vpi.Uninit(), S_OK);
        EXPECT_EQ(vpi.FreeLibrary(), S_OK);
    }
    // This is checked once after all cases: no case, declined or ended at once, leaves the
    // multi-page TIFF formatter mapped.
    EXPECT_FALSE(IsMapped(ActionProgramFolder() + "OrvK2MTF.vpi")) << "a declined session loads no formatter";
}

TEST_F(OrvPagis, InitReportsAnActionPlugIn)
{
    Install({});
    CVpiImport vpi;
    ASSERT_EQ(vpi.LoadLibrary((ActionProgramFolder() + PLUGIN).c_str()), S_OK);
    VpiSdkInitInfo init = VpiInitRecord(0x04B00411);   // Japanese
    // A language outside the supported set is refused as an invalid argument rather than declined.
    EXPECT_EQ(vpi.Init(&init), VPI_E_INVALID_ARG);
    // The log gives the language in decimal: 0x04B00411 is 78644241.
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomInit - Invalid in_dwLanguage = 78644241"));
    // The same loaded plug-in accepts a second Init, so the refused one left nothing to undo.
    init = VpiInitRecord(VPI_LANGUAGE_GERMAN);
    ASSERT_EQ(vpi.Init(&init), S_OK);
    ExpectActionInit(init, u"automatically save to Pagis Inbox");
    EXPECT_EQ(vpi.Uninit(), S_OK);
}

TEST_F(OrvPagis, SettingsItCannotUseFailInit)
{
    Install({});
    // Each case spoils one setting. A setting of the wrong shape fails Init outright, whereas an
    // unusable name declines it.
    struct Case { const char* pszName; std::function<void()> fnSpoil; const char* pszLog; };
    // Flags take only 0 or 1, and a class longer than 50 characters is refused. A deleted settings
    // key shows up as the registry error 80041000h in the log.
    const Case aCases[] = {
        {"a flag of 2", [] { SetSetting("AutoLaunchPagis", 2); },
         "VpiCustom--GetRegSettings - Invalid AutoLaunchPagis - Failed"},
        {"another flag of 2", [] { SetSetting("DisableWrongUser", 2); },
         "VpiCustom--GetRegSettings - Invalid DisableWrongUser - Failed"},
        {"a class of more than 50 characters", [] { SetSetting("PagisInboxClsid", std::string(51, 'c')); },
         "VpiCustom--GetRegSettings - Invalid PagisInboxClsid - Failed"},
        {"no settings registered", [] { HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, pagis::SETTINGS_KEY, FALSE); },
         "VpiCustom--GetRegSettings - Registry Access Failed = 80041000h"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Writes every default back, so only this case's spoiled value is wrong.
        RegisterDefaults();
        c.fnSpoil();
        CVpiImport vpi;
        ASSERT_EQ(vpi.LoadLibrary((ActionProgramFolder() + PLUGIN).c_str()), S_OK);
        VpiSdkInitInfo init = VpiInitRecord();
        EXPECT_EQ(vpi.Init(&init), VPI_E_FAILED);
        EXPECT_TRUE(LogHas(c.pszLog));
        // Init failed, so the library is freed without Uninit.
        EXPECT_EQ(vpi.FreeLibrary(), S_OK);
    }
}

// A name in the settings that cannot name the files made from it declines Init and every session,
// telling the user why, with the name as it can be shown (a long one shortened, so that the reason
// still fits). Before: these failed Init, so the broker dropped the link at its first frame; the
// templates with a line separator or a direction override passed, and named the inbox files across
// two lines or showed them reversed; a template of 242 bytes passed, and every document then failed
// to be created; a temporary name longer than the registry read's buffer failed as the system's
// fault, and one of 250 bytes failed every document.
TEST_F(OrvPagis, NamesInTheSettingsThatCannotNameFilesDeclineWithTheReason)
{
    Install({});
    const std::u16string wstrReason =
        u"\", which cannot be used (a file name needs at most 255 bytes, and no \"/\", line breaks, direction or "
        u"other control characters).";
    // The expected message is wstrIntro, then the name as shown, then wstrReason.
    const std::u16string wstrIntro = u"You cannot transfer documents to Pagis: its settings name files \"";
    // The name as the message shows it: cut, with an ellipsis, when the message has no room for it.
    const auto fnShown = [&](std::u16string wstrName) {
        // Room for the name is the message buffer less its terminator and both fixed parts. A
        // longer name keeps room − 1 characters plus one ellipsis, so it fills the room exactly.
        // For example, a name of room + 10 characters drops 11 and gains the "…".
        const size_t cchRoom = VPI_MESSAGE_CCH - 1 - wstrIntro.size() - wstrReason.size();
        if (wstrName.size() > cchRoom)
            wstrName = wstrName.substr(0, cchRoom - 1) + u"\u2026";
        return wstrName;
    };
    // pszValue is the setting spoiled, and strValue is what gets written to it. wstrShown is how
    // the message must show the name before any shortening.
    struct Case { const char* pszName; const char* pszValue; std::string strValue; std::u16string wstrShown; };
    // Line separators, direction overrides and marks come back as U+FFFD in the message. 304
    // characters is past the 255-byte limit. 246 't' plus ".tif" is 250 bytes, which is under it,
    // yet as the case says it leaves no room for the unique part. 80 three-byte kana plus "xx" is
    // 242 bytes, and with ten digits and ".xif" that comes to 256.
    const Case aCases[] = {
        {"a temporary name that is a path", "TempDocumentName", "../OrvPagis_Temp.tif", u"../OrvPagis_Temp.tif"},
        {"a temporary name that is no name", "TempDocumentName", "..", u".."},
        {"a temporary name of 304 characters", "TempDocumentName", std::string(300, 'n') + ".tif",
         std::u16string(300, u'n') + u".tif"},
        {"a temporary name whose title leaves no room for the unique part", "TempDocumentName",
         std::string(246, 't') + ".tif", std::u16string(246, u't') + u".tif"},
        {"a template with a line separator", "OutputTemplate", "OV\u2028Capture ", u"OV\uFFFDCapture "},
        {"a template with a right-to-left override", "OutputTemplate", "OV\u202EfdP ", u"OV\uFFFDfdP "},
        {"a template with a right-to-left mark", "OutputTemplate", "OV\u200F ", u"OV\uFFFD "},
        {"a template that is a path", "OutputTemplate", "../OV ", u"../OV "},
        {"a template of 242 bytes: 256 with the largest number and \".xif\"", "OutputTemplate",
         Repeat(KANA, 80) + "xx", std::u16string(80, u'\u3042') + u"xx"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        RegisterDefaults();
        SetSetting(c.pszValue, c.strValue);
        const std::u16string wstrMessage = wstrIntro + fnShown(c.wstrShown) + wstrReason;
        CVpiImport vpi;
        ASSERT_EQ(vpi.LoadLibrary((ActionProgramFolder() + PLUGIN).c_str()), S_OK);
        VpiSdkInitInfo init = VpiInitRecord();
        // Declined, not failed: Init and then BeginSession give the same message, and the log ends
        // in "Declined".
        EXPECT_EQ(vpi.Init(&init), VPI_E_DECLINED);
        EXPECT_EQ(std::u16string_view(init.out_wszMessage), wstrMessage);
        VpiSdkBeginSessionInfo session = VpiSessionRecord(1);
        EXPECT_EQ(vpi.BeginSession(&session), VPI_E_DECLINED);
        EXPECT_EQ(std::u16string_view(session.out_wszMessage), wstrMessage);
        EXPECT_TRUE(LogHas(std::string("VpiCustom--GetRegSettings - Invalid ") + c.pszValue + " - Declined"));
        EXPECT_EQ(vpi.Uninit(), S_OK);
        EXPECT_EQ(vpi.FreeLibrary(), S_OK);
    }
}

// An inbox file's name is OutputTemplate, the number (ten digits at most) and ".xif": a template
// that leaves room for the largest number names it whole.
TEST_F(OrvPagis, ATemplateThatFitsTheLongestInboxNameIsUsed)
{
    Install({});
    // Set to 0, this keeps the session from opening the inbox, so only the file is checked.
    SetSetting("AutoLaunchPagis", 0);
    // The next number is 4294967295, the largest 32-bit value, which has ten digits. 241 bytes of
    // template, 10 digits and ".xif" make exactly 255 bytes.
    SetSetting("CaptureNumber", 4294967294);
    const std::string strTemplate = Repeat(KANA, 80) + "x";   // 241 bytes
    SetSetting("OutputTemplate", strTemplate);
    std::vector<std::string> astrNames;
    ASSERT_EQ(ActionRunSession(PLUGIN, {MakeDocument(1, 0)}, &astrNames), S_OK);
    EXPECT_EQ(astrNames, std::vector<std::string>{Inbox() + "/" + strTemplate + "4294967295.xif"});
    EXPECT_EQ(OrvTestListing(Inbox()), std::set<std::string>{strTemplate + "4294967295.xif"});
}

TEST_F(OrvPagis, ASessionHandsEachDocumentToTheInboxThroughTheConverter)
{
    Install({});
    // The stored number is the last one used. The first document tries 042, finds it taken by the
    // file written below, and moves on to 043.
    SetSetting("CaptureNumber", 41);
    std::filesystem::create_directory(Inbox());
    OrvWriteFile(Inbox() + "/OV Capture 042.xif", "an earlier capture");
    const std::string strRecord = Root() + "convert.args";
    setenv("ORV_VGCONVERT_RECORD", strRecord.c_str(), 1);
    const std::vector<Document> aDocuments = {MakeDocument(2, 0), MakeDocument(1, 10), MakeDocument(3, 20)};

    CVpiImport vpi;
    ActionLoad(vpi, PLUGIN);
    // Announcing three documents makes the first one show the inbox as soon as it is done.
    ASSERT_EQ(ActionBeginSession(vpi, 3), S_OK);
    for (size_t i = 0; i < aDocuments.size(); ++i) {
        SCOPED_TRACE(i);
        // Where the probe would record the inbox shown after this document.
        const std::string strShown = i == 0 ? ProbeOut() : Root() + "shown" + std::to_string(i);
        setenv("ORV_PROBE_OUT", strShown.c_str(), 1);
        std::string strName;
        ASSERT_EQ(ActionBeginDocument(vpi, aDocuments[i], &strName), S_OK);
        // 3 + i gives 043, 044 and 045: numbers are padded to three digits, and 042 is skipped
        // because it is taken.
        EXPECT_EQ(strName, Inbox() + "/OV Capture 04" + std::to_string(3 + i) + ".xif") << "the host sees the inbox file";
        for (const Page& page : aDocuments[i].aPages)
            ASSERT_EQ(ActionAddPage(vpi, page), S_OK);
        {
            const COrvFlushRecorder flushes;
            ASSERT_EQ(vpi.EndDocument(S_OK), S_OK);
            ExpectFlushedWithItsFolder(flushes, strName);   // on the disk before it is reported complete
        }

        // The converter was given the temporary TIFF and its output's name, each as one argument.
        const std::vector<std::string> astrArgs = Arguments(strRecord);
        // The four arguments are "/s", the TIFF, "-i0" and the output given with /f.
        ASSERT_EQ(astrArgs.size(), 4u);
        const std::string& strTemp = astrArgs[1];
        EXPECT_TRUE(strTemp.starts_with(TempFolder() + "/OrvPagis_Temp") && strTemp.ends_with(".tif")) << strTemp;
        // The output is the temporary name with "tif" swapped for "xif", attached to /f. For
        // example, "/t/x.tif" gives "/f/t/x.xif".
        EXPECT_EQ(astrArgs, (std::vector<std::string>{"/s", strTemp, "-i0",
                                                      "/f" + strTemp.substr(0, strTemp.size() - 3) + "xif"}));
        // By the time EndDocument returns, both the TIFF and the converter's .xif are gone from
        // the temporary folder, the .xif now being in the inbox.
        EXPECT_TRUE(TempDocuments().empty()) << "the temporary TIFF is gone";
        ExpectTiffHoldsImages(strName, aDocuments[i].aImages);
        if (i == 0) {
            const std::vector<std::string> astrShown = AwaitProbeRecord();
            ASSERT_EQ(astrShown.size(), 3u) << "the first of several documents shows the inbox at once";
            // Element 1 is the opener that was started, and element 2 is the folder it was given.
            EXPECT_EQ(astrShown[1], Root() + "bin/xdg-open");
            EXPECT_EQ(astrShown[2], Inbox());
            // Removed so the launch at the session's end can be awaited at the same path.
            std::filesystem::remove(ProbeOut());
        }
    }
    setenv("ORV_PROBE_OUT", ProbeOut().c_str(), 1);
    EXPECT_EQ(vpi.EndSession(S_OK), S_OK);
    EXPECT_EQ(AwaitProbeRecord().at(2), Inbox()) << "the session's end shows it again";
    // The second and third documents showed nothing.
    EXPECT_FALSE(OrvTestExists(Root() + "shown1"));
    EXPECT_FALSE(OrvTestExists(Root() + "shown2"));
    EXPECT_EQ(vpi.Uninit(), S_OK);

    // 45 is the number of the last document, kept for the next session.
    EXPECT_EQ(CaptureNumber(), 45u);
    EXPECT_FALSE(IsMapped(ActionProgramFolder() + "OrvK2MTF.vpi")) << "the formatter goes with the session";
    EXPECT_EQ(OrvReadFile(Inbox() + "/OV Capture 042.xif"), "an earlier capture");
    EXPECT_EQ(OrvTestListing(Inbox()), (std::set<std::string>{"OV Capture 042.xif", "OV Capture 043.xif",
                                                        "OV Capture 044.xif", "OV Capture 045.xif"}));
    EXPECT_TRUE(LogHas("VpiCustom--UpdateDocumentName - File already exists"));
}

// Before: an old-style page of a stream per strip never reached the inbox: the formatter refused it.
TEST_F(OrvPagis, GreyJpegPagesOfEveryFormReachTheInbox)
{
    Install({});
    SetSetting("AutoLaunchPagis", 0);
    Document document;
    for (const JpegForm& form : GreyJpegForms()) {
        document.aImages.push_back(form.image);
        // Each form becomes one page of one image. The flag alternates by page index: false for
        // even pages, true for odd ones.
        document.aPages.push_back(MakePage({document.aPages.size() % 2 == 1, {form.image}}));
    }
    std::vector<std::string> astrNames;
    ASSERT_EQ(ActionRunSession(PLUGIN, {document}, &astrNames), S_OK);
    ASSERT_EQ(astrNames.size(), 1u);
    ExpectTiffShowsJpegStrips(astrNames[0], document.aPages);
}

TEST_F(OrvPagis, TheInboxIsShownAtTheEndOfASuccessfulSession)
{
    Install({});
    struct Case { const char* pszName; DWORD nDocuments; DWORD dwAutoLaunchPagis; bool bShownAtEnd; };
    const Case aCases[] = {
        {"one document: only at the end", 1, 1, true},
        {"switched off", 2, 0, false},
    };
    // Each launch that must not happen would be recorded in a file of its own.
    const auto Unwanted = [&](const char* pszWhen, size_t i) { return Root() + pszWhen + std::to_string(i) + ".out"; };
    for (size_t i = 0; i < std::size(aCases); ++i) {
        const Case& c = aCases[i];
        SCOPED_TRACE(c.pszName);
        SetSetting("AutoLaunchPagis", c.dwAutoLaunchPagis);
        CVpiImport vpi;
        ActionLoad(vpi, PLUGIN);
        // Launches during the documents go to an unwanted file: one document, or the switch set
        // off, must show nothing before the end.
        setenv("ORV_PROBE_OUT", Unwanted("documents", i).c_str(), 1);
        ASSERT_EQ(ActionBeginSession(vpi, c.nDocuments), S_OK);
        for (DWORD iDocument = 0; iDocument < c.nDocuments; ++iDocument) {
            const Document document = MakeDocument(1, iDocument);
            ASSERT_EQ(ActionBeginDocument(vpi, document), S_OK);
            ASSERT_EQ(ActionAddPage(vpi, document.aPages[0]), S_OK);
            ASSERT_EQ(vpi.EndDocument(S_OK), S_OK);
        }
        // Only a case whose end should show the inbox points at ProbeOut.
        setenv("ORV_PROBE_OUT", (c.bShownAtEnd ? ProbeOut() : Unwanted("end", i)).c_str(), 1);
        EXPECT_EQ(vpi.EndSession(S_OK), S_OK);
        EXPECT_EQ(vpi.Uninit(), S_OK);
    }
    // Waiting for the one wanted record also gives any unwanted launch time to be written.
    EXPECT_EQ(AwaitProbeRecord().at(2), Inbox());
    // The wanted launch has been recorded: one unwanted would most likely have been by now too.
    for (size_t i = 0; i < std::size(aCases); ++i) {
        EXPECT_FALSE(OrvTestExists(Unwanted("documents", i))) << aCases[i].pszName;
        EXPECT_FALSE(OrvTestExists(Unwanted("end", i))) << aCases[i].pszName;
    }
    // Three files in all, one plus two, since the cases share the inbox.
    EXPECT_EQ(OrvTestListing(Inbox()).size(), 3u);
}

TEST_F(OrvPagis, ADocumentThatCannotReachTheInboxIsKeptAndTheUserToldWhere)
{
    const Document document = MakeDocument(2, 0);
    enum class ETaken { No, ByAFile, ByALink };   // the inbox file's name, while the document arrives
    const std::string strVictim = Root() + "victim.txt";
    struct Case {
        const char* pszName;
        bool bConverter;          // the converter is there
        const char* pszMode;      // the stand-in's ORV_VGCONVERT_MODE
        DWORD dwTimeoutMs;        // ConvertTimeout
        std::string strInbox;     // Location
        ETaken eTaken;
        std::string strLog;
        HRESULT hrEnd;            // the user is told the reason: the plug-in's failure, or access denied
        bool bKeptInInbox;        // else where it was written
    };
    // A missing, failing, hanging or silent converter, or a taken .xif name, keeps the TIFF in the
    // inbox under the .tif name. Only the /sys inbox, which takes no file, leaves the TIFF in the
    // temporary folder and reports access denied.
    const Case aCases[] = {
        {"the converter is missing", false, "", pagis::CONVERT_TIMEOUT_MS, Inbox(), ETaken::No,
         "VpiCustom--VpiCustomLaunchPagisVgConvert - CreateProcess " + ConverterFolder() +
             "/VgConvert.exe Failed - Code = 2",
         VPI_E_FAILED, true},
        // Before: the exit code was not looked at, and a failed conversion deleted the TIFF.
        {"the converter fails", true, "fail", pagis::CONVERT_TIMEOUT_MS, Inbox(), ETaken::No,
         "VpiCustom--VpiCustomLaunchPagisVgConvert - Exit Code = 2 - Failed", VPI_E_FAILED, true},
        // Before: the broker waited for ever.
        {"the converter hangs past its time", true, "hang", 300, Inbox(), ETaken::No,
         "VpiCustom--VpiCustomLaunchPagisVgConvert - Not Done After 300 ms - Killed", VPI_E_FAILED, true},
        {"the converter writes nothing", true, "nothing", pagis::CONVERT_TIMEOUT_MS, Inbox(), ETaken::No,
         "VpiCustom--VpiCustomEndDocument - MoveFile Failed = 2", VPI_E_FAILED, true},
        // Before: a move on Linux would have replaced the other file.
        {"the inbox file appeared meanwhile: never replaced", true, "", pagis::CONVERT_TIMEOUT_MS, Inbox(), ETaken::ByAFile,
         "VpiCustom--VpiCustomEndDocument - MoveFile Failed = 183", VPI_E_FAILED, true},
        // A link another user put at the name is no way into the inbox, nor to what it points at.
        {"a link at the inbox file's name meanwhile: never followed", true, "", pagis::CONVERT_TIMEOUT_MS, Inbox(),
         ETaken::ByALink, "VpiCustom--VpiCustomEndDocument - MoveFile Failed = 183", VPI_E_FAILED, true},
        // /sys takes no new file from anyone, root included.
        {"the inbox takes no files", true, "", pagis::CONVERT_TIMEOUT_MS, "/sys", ETaken::No,
         "VpiCustom--VpiCustomEndDocument - MoveFile Failed = 5", VPI_E_ACCESS_DENIED, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Emptied for each case, so the listing below counts only this case's files.
        std::filesystem::remove_all(Inbox());
        Install({.strInbox = c.strInbox});
        if (!c.bConverter)
            std::filesystem::remove(ConverterFolder() + "/VgConvert.exe");
        setenv("ORV_VGCONVERT_MODE", c.pszMode, 1);
        const std::string strPid = Root() + "converter.pid";
        // Removed first, so any pid read below belongs to this case's converter and not an earlier
        // one.
        std::filesystem::remove(strPid);
        setenv("ORV_VGCONVERT_PID", strPid.c_str(), 1);
        SetSetting("ConvertTimeout", c.dwTimeoutMs);
        // Number 0 makes this document 001, the name the checks below expect.
        SetSetting("CaptureNumber", 0);
        // Forgets earlier message boxes, so only this case's single box is counted.
        OrvUiReset();

        CVpiImport vpi;
        ActionLoad(vpi, PLUGIN);
        ASSERT_EQ(ActionBeginSession(vpi, 2), S_OK);   // several documents: the first would show the inbox
        std::string strName;
        ASSERT_EQ(ActionBeginDocument(vpi, document, &strName), S_OK);
        // The file the link points at; its content must survive.
        OrvWriteFile(strVictim, "victim's");
        // The name is taken after BeginDocument reported it and before the pages arrive, so it is
        // taken only while the document is on its way.
        if (c.eTaken == ETaken::ByAFile) {
            OrvWriteFile(strName, "another program's");
        } else if (c.eTaken == ETaken::ByALink) {
            // A symlink at the inbox name: the move must neither replace it nor write through it
            // to the victim.
            ASSERT_EQ(symlink(strVictim.c_str(), strName.c_str()), 0);
        }
        for (const Page& page : document.aPages)
            ASSERT_EQ(ActionAddPage(vpi, page), S_OK);
        EXPECT_EQ(vpi.EndDocument(S_OK), c.hrEnd);
        vpi.EndSession(c.hrEnd);
        EXPECT_EQ(vpi.Uninit(), S_OK);
        EXPECT_EQ(vpi.FreeLibrary(), S_OK);

        EXPECT_TRUE(LogHas(c.strLog));
        // A converter killed on a busy machine may not have come as far as writing its pid; the
        // log says it was killed.
        const std::string strConverterPid = c.bConverter ? OrvReadFile(strPid) : "";
        if (!strConverterPid.empty()) {
            // Signal 0 only tests whether the pid exists; -1 with ESRCH means the process is gone.
            EXPECT_EQ(kill(std::stoi(strConverterPid), 0), -1) << "the converter is gone, killed if need be";
            EXPECT_EQ(errno, ESRCH);
        }
        const std::vector<OrvUiBox> aBoxes = OrvUiLastBoxes();
        ASSERT_EQ(aBoxes.size(), 1u);
        EXPECT_EQ(aBoxes[0].strCaption, "Save To Pagis Inbox");
        EXPECT_EQ(aBoxes[0].uType, MB_OK | MB_ICONEXCLAMATION);
        ASSERT_TRUE(aBoxes[0].strText.starts_with(KEPT_TEXT)) << aBoxes[0].strText;
        // The rest of the box text is the kept file's path. The log must name it, and it must
        // still hold both images.
        const std::string strKept = aBoxes[0].strText.substr(std::string_view(KEPT_TEXT).size());
        EXPECT_TRUE(LogHas("VpiCustom--VpiCustomEndDocument - Document Kept As " + strKept));
        ExpectTiffHoldsImages(strKept, document.aImages);

        std::set<std::string> astrInbox;
        if (c.bKeptInInbox) {
            // The kept TIFF takes the document's number with .tif, next to where the .xif would
            // have gone.
            EXPECT_EQ(strKept, Inbox() + "/OV Capture 001.tif");
            EXPECT_TRUE(TempDocuments().empty()) << "nothing of the converter's is left";
            astrInbox.insert("OV Capture 001.tif");
        } else {
            // In the /sys case the only file left in the temporary folder is the kept TIFF.
            EXPECT_EQ(TempDocuments(), std::set<std::string>{std::filesystem::path(strKept).filename().string()})
                << "the TIFF stays, the converter's output goes";
        }
        if (c.eTaken == ETaken::ByAFile) {
            EXPECT_EQ(OrvReadFile(strName), "another program's");
        }
        // The planted file or link stays at the .xif name, not replaced.
        if (c.eTaken != ETaken::No)
            astrInbox.insert("OV Capture 001.xif");
        EXPECT_EQ(OrvReadFile(strVictim), "victim's");
        EXPECT_EQ(OrvTestListing(Inbox()), astrInbox);
        // The number is spent even though the document failed.
        EXPECT_EQ(CaptureNumber(), 1u);
    }
    EXPECT_FALSE(OrvTestExists(ProbeOut())) << "no inbox is shown after a failure";
}

TEST_F(OrvPagis, ACancelledDocumentIsNeitherConvertedNorMoved)
{
    Install({});
    const std::string strRecord = Root() + "convert.args";
    setenv("ORV_VGCONVERT_RECORD", strRecord.c_str(), 1);
    const Document document = MakeDocument(2, 0);
    // Cancel ends the document and the session with VPI_E_INCOMPLETE. Uninit drops the plug-in
    // while the document is still open.
    enum class EEnd { Cancel, Uninit };
    struct Case { const char* pszName; EEnd eEnd; };
    const Case aCases[] = {
        {"the host cancels the document", EEnd::Cancel},
        {"the host gives up in the middle", EEnd::Uninit},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CVpiImport vpi;
        ActionLoad(vpi, PLUGIN);
        ASSERT_EQ(ActionBeginSession(vpi, 1), S_OK);
        ASSERT_EQ(ActionBeginDocument(vpi, document), S_OK);
        ASSERT_EQ(ActionAddPage(vpi, document.aPages[0]), S_OK);
        ASSERT_EQ(TempDocuments().size(), 1u) << "the TIFF being written";
        if (c.eEnd == EEnd::Cancel) {
            EXPECT_EQ(vpi.EndDocument(VPI_E_INCOMPLETE), S_OK);
            EXPECT_EQ(vpi.EndSession(VPI_E_INCOMPLETE), S_OK);
            EXPECT_EQ(CaptureNumber(), 1u) << "the number is used all the same";
        }
        EXPECT_EQ(vpi.Uninit(), S_OK);
        EXPECT_EQ(vpi.FreeLibrary(), S_OK);
        EXPECT_FALSE(OrvTestExists(strRecord)) << "the converter never ran";
        EXPECT_TRUE(TempDocuments().empty());
        EXPECT_TRUE(OrvTestListing(Inbox()).empty());
        EXPECT_FALSE(IsMapped(ActionProgramFolder() + "OrvK2MTF.vpi"));
    }
    EXPECT_FALSE(OrvTestExists(ProbeOut())) << "a cancelled session shows no inbox";
}

TEST_F(OrvPagis, ASessionThatCannotBeginLeavesNoFormatterLoaded)
{
    // Held in an optional so it can be destroyed before the final check that it is unmapped.
    std::optional<CRecordingFormatter> formatter(std::in_place);
    struct Case {
        const char* pszName;
        PagisSetup setup;
        const char* pszFormatter;
        const char* pszCall;   // the formatter's call that fails, or null
        HRESULT hr;
        std::string strLog;
    };
    // A relative PagisPath fails the session by itself. In the other two cases the recording
    // formatter is scripted to make the named call return hr, and the log shows that call failing.
    const Case aCases[] = {
        {"Pagis's path is relative", {.strPath = "Pagis"}, "OrvK2MTF.vpi", nullptr, VPI_E_FAILED,
         "VpiCustom--VpiCustomBeginSession - Invalid PagisPath - Failed"},
        {"the formatter refuses to initialise", {}, "VpiTest.vpi", "Init", VPI_E_FAILED,
         "VpiCustom--LoadFileFormatter - procInit Failed = 8004EFFFh"},
        // Before: the formatter stayed loaded, and every later session failed "Already Loaded".
        {"the formatter refuses the session", {}, "VpiTest.vpi", "BeginSession", VPI_E_ACCESS_DENIED,
         "VpiCustom--BeginFormatterSession - procBeginSession Failed = 8004DEFFh"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Install(c.setup);
        SetSetting("FileFormatter", c.pszFormatter);
        if (c.pszCall != nullptr)
            formatter->Script(c.pszCall, c.hr);
        CVpiImport vpi;
        ActionLoad(vpi, PLUGIN);
        EXPECT_EQ(ActionBeginSession(vpi, 1), c.hr);
        EXPECT_TRUE(LogHas(c.strLog));
        EXPECT_FALSE(IsMapped(ActionProgramFolder() + "OrvK2MTF.vpi"));
        // Scripted back to S_OK so the failure cannot reach the session that follows.
        if (c.pszCall != nullptr)
            formatter->Script(c.pszCall, S_OK);

        // The same plug-in takes the next session.
        Install({});
        EXPECT_EQ(ActionBeginSession(vpi, 1), S_OK);
        EXPECT_EQ(vpi.EndSession(VPI_E_INCOMPLETE), S_OK);
        EXPECT_EQ(vpi.Uninit(), S_OK);
        EXPECT_EQ(vpi.FreeLibrary(), S_OK);
    }
    formatter.reset();
    EXPECT_FALSE(IsMapped(CRecordingFormatter::Path())) << "the Pagis action freed it every time";
}

TEST_F(OrvPagis, ADocumentThatCannotBeginLeavesNothing)
{
    OrvWriteFile(Root() + "file", "");
    // A regular file sits where a folder is needed, so the inbox cannot be created and
    // BeginDocument reports access denied.
    Install({.strInbox = Root() + "file/Inbox"});   // an inbox that cannot be made
    CVpiImport vpi;
    ActionLoad(vpi, PLUGIN);
    ASSERT_EQ(ActionBeginSession(vpi, 1), S_OK);
    EXPECT_EQ(ActionBeginDocument(vpi, MakeDocument(1, 0)), VPI_E_ACCESS_DENIED);
    EXPECT_TRUE(LogHas("VpiCustom--UpdateDocumentName - CreateDirectory Failed - AccessDenied"));
    vpi.EndSession(VPI_E_ACCESS_DENIED);
    EXPECT_EQ(vpi.Uninit(), S_OK);
    // Failing at the name leaves no temporary TIFF behind.
    EXPECT_TRUE(TempDocuments().empty());
}

TEST_F(OrvPagis, RegistrationWritesTheDefaultsAndUnregistrationRemovesThem)
{
    std::string strFolder = ActionProgramFolder();
    // FilePath is stored without the trailing separator that ActionProgramFolder ends with, so the
    // separator is dropped here.
    strFolder.pop_back();
    struct Text { const char* pszValue; std::string strData; };
    const Text aTexts[] = {
        {"FileFormatter", "OrvK2MTF.vpi"},
        {"FileName", "OrvPagis.vpi"},
        {"FilePath", strFolder},
        {"OutputTemplate", "OV Capture "},
        {"PagisInboxClsid", "{7877c8e1-8b13-11d0-92c2-00aa004b256f}"},
        {"TempDocumentName", "OrvPagis_Temp.tif"},
    };
    for (const Text& text : aTexts)
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, pagis::SETTINGS_KEY, text.pszValue), text.strData) << text.pszValue;
    struct Number { const char* pszValue; DWORD dwData; };
    const Number aNumbers[] = {
        {"AutoLaunchPagis", 1}, {"CaptureNumber", 0}, {"DisableIncompatible", 0}, {"DisableWrongUser", 0}};
    for (const Number& number : aNumbers)
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, pagis::SETTINGS_KEY, number.pszValue), number.dwData)
            << number.pszValue;

    // Loaded directly, outside CVpiImport, to reach the exported DllUnregisterServer.
    const HMODULE hPlugIn = LoadLibrary((ActionProgramFolder() + PLUGIN).c_str());
    ASSERT_NE(hPlugIn, nullptr);
    using PFNREGISTER = HRESULT (*)() noexcept;
    const auto pfnUnregister = reinterpret_cast<PFNREGISTER>(GetProcAddress(hPlugIn, "DllUnregisterServer"));
    ASSERT_NE(pfnUnregister, nullptr);
    EXPECT_EQ(pfnUnregister(), S_OK);
    HKEY hKey = nullptr;
    // After unregistering, the settings key itself is gone, not just its values.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, pagis::SETTINGS_KEY, 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
    FreeLibrary(hPlugIn);
}
