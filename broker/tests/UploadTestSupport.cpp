/*
 * Builds the byte-level objects and expected answers that upload-session tests send to the broker
 * and compare against, plus the fixture pieces around them. CUploadTest::SetUp loads the recording
 * plug-in through CRecordingPlugIn and clears the journal that load wrote. It then writes the
 * settings that make the session load that same plug-in. The test scripts answers through
 * m_pPlugIn and reads back what the plug-in did through Journal and Calls. CRecordingProgress
 * stands in for the progress dialogs: it numbers each opened dialog by its index + 1 and checks
 * every later report against that numbering.
 */
#include "UploadTestSupport.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "PageGenerator.h"
#include "common/BrokerSettings.h"
#include "common/HelpReg.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace {

// Gives the second-lowest byte of u; with Lo it splits a 16-bit value big-endian, so 0x1234 gives
// 0x12 then 0x34, and bits above 15 are dropped.
BYTE Hi(unsigned u)
{
    return static_cast<BYTE>(u >> 8);
}

BYTE Lo(unsigned u)
{
    return static_cast<BYTE>(u);
}

} // namespace

Bytes SessionHeader(unsigned nDocuments, unsigned nPages, unsigned uVers)
{
    return {0x00, 0x01, Hi(uVers), Lo(uVers), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
            Hi(nDocuments), Lo(nDocuments), Hi(nPages), Lo(nPages)};
}

// cbTotal takes four bytes, its high half first: 0x00012345 becomes 00 01 23 45.
Bytes DocumentHeader(unsigned uNumber, DWORD cbTotal, unsigned nPages)
{
    return {0x00, 0x02, Hi(uNumber), Lo(uNumber), Hi(cbTotal >> 16), Lo(cbTotal >> 16), Hi(cbTotal), Lo(cbTotal),
            Hi(nPages), Lo(nPages)};
}

Bytes PageHeader(unsigned uPageNumber)
{
    return {0x00, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, Hi(uPageNumber), Lo(uPageNumber),
            0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x01};
}

std::vector<Bytes> AppliancePages(size_t nPages)
{
    std::vector<Bytes> aPages;
    // Each page's height grows by 20 rows (60, 80, 100, ...), so no two pages carry the same
    // bytes.
    for (DWORD i = 0; i < nPages; ++i)
        aPages.push_back(fixtures::MakeSimplePage(fixtures::ECompression::G4, 1728, 60 + 20 * i, 1).aby);
    return aPages;
}

std::string Hex(const Bytes& aby)
{
    std::string str;
    // Room for two hex digits and the terminator; bytes 0x0A, 0xFF give "0AFF".
    char szByte[3];
    for (const BYTE by : aby) {
        std::snprintf(szByte, sizeof szByte, "%02X", by);
        str += szByte;
    }
    return str;
}

void PrintTo(const UploadAnswer& answer, std::ostream* pOut)
{
    char szHr[16];
    // The cast through DWORD prints a negative HRESULT as eight unsigned hex digits, such as
    // 8004EFFE, not sign-extended.
    std::snprintf(szHr, sizeof szHr, "%08lX", static_cast<unsigned long>(static_cast<DWORD>(answer.hr)));
    *pOut << szHr << " [" << Hex(answer.abyResponse) << "]";
}

std::string ProgramFolder()
{
    std::string strFolder;
    // The check is non-fatal: on failure the test goes on with whatever the string holds.
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    // Drops the last character, the trailing '/'.
    return strFolder.substr(0, strFolder.size() - 1);
}

CRecordingPlugIn::CRecordingPlugIn() : m_hModule(LoadLibrary((ProgramFolder() + "/VpiTest.vpi").c_str()))
{
    EXPECT_NE(m_hModule, nullptr);
    // Both entry points are looked up even when loading failed; the checks below only record the
    // failures.
    m_pfnSetResult = reinterpret_cast<PFNVPITESTSETRESULT>(GetProcAddress(m_hModule, "VpiTestSetResult"));
    m_pfnSetText = reinterpret_cast<PFNVPITESTSETTEXT>(GetProcAddress(m_hModule, "VpiTestSetText"));
    EXPECT_NE(m_pfnSetResult, nullptr);
    EXPECT_NE(m_pfnSetText, nullptr);
}

CRecordingPlugIn::~CRecordingPlugIn()
{
    FreeLibrary(m_hModule);
}

void CRecordingPlugIn::Answer(const char* pszCall, HRESULT hr) const
{
    m_pfnSetResult(pszCall, hr);
}

void CRecordingPlugIn::Write(const char* pszCall, const char* pszText) const
{
    m_pfnSetText(pszCall, pszText);
}

HWND CRecordingProgress::OpenProgress(const UploadProgress& in_progress)
{
    if (m_bRefuse)
        return 0;
    // The dialog starts with the opening record as its first shown state, so its aShown is never
    // empty.
    m_aDialogs.push_back({{in_progress}});
    // The handle is the dialog's index + 1: the first dialog is 1 and the second is 2, which keeps
    // 0 free for the refusal above.
    return static_cast<HWND>(m_aDialogs.size());
}

void CRecordingProgress::ShowProgress(HWND in_hDialog, const UploadProgress& in_progress)
{
    if (Dialog* pDialog = Open(in_hDialog, "ShowProgress"))
        pDialog->aShown.push_back(in_progress);
}

void CRecordingProgress::CloseProgress(HWND in_hDialog)
{
    if (Dialog* pDialog = Open(in_hDialog, "CloseProgress"))
        pDialog->bClosed = true;
}

const UploadProgress& CRecordingProgress::Shown() const
{
    static const UploadProgress s_none;
    // Relies on aShown never being empty, which OpenProgress ensures.
    return m_aDialogs.empty() ? s_none : m_aDialogs.back().aShown.back();
}

CRecordingProgress::Dialog* CRecordingProgress::Open(HWND hDialog, const char* pszCall)
{
    // Valid handles run from 1 to the number of dialogs opened; a closed dialog counts as not
    // open, so a second CloseProgress on it fails too.
    if (hDialog == 0 || hDialog > m_aDialogs.size() || m_aDialogs[hDialog - 1].bClosed) {
        // ADD_FAILURE does not stop the test; the caller gets nullptr and ignores the report.
        ADD_FAILURE() << pszCall << " for dialog " << hDialog << ", which is not open";
        return nullptr;
    }
    return &m_aDialogs[hDialog - 1];
}

void CUploadTest::SetUp()
{
    CLoggedTest::SetUp();
    m_pPlugIn = std::make_unique<CRecordingPlugIn>();
    ClearJournal();   // the test's own load
    // Points the session at the folder holding VpiTest.vpi and selects it, so the session loads
    // the plug-in the test already holds.
    SetSetting(IOB_VALUE_PATH_TO_PLUGINS, ProgramFolder());
    SetSetting(IOB_VALUE_SEL_ACTION_PLUGIN, "VpiTest.vpi");
}

void CUploadTest::TearDown()
{
    // The test's hold on the plug-in ends before the base fixture tears down.
    m_pPlugIn.reset();
    CLoggedTest::TearDown();
}

void CUploadTest::SetSetting(const char* pszValue, const std::string& strData)
{
    // strData.size() + 1 stores the terminating null with the REG_SZ value. A failing ASSERT_EQ
    // here returns only from SetSetting, not from the test.
    ASSERT_EQ(HelpRegSet(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, pszValue,
                         reinterpret_cast<const BYTE*>(strData.c_str()), static_cast<DWORD>(strData.size() + 1), REG_SZ,
                         TRUE, "", TRUE),
              S_OK);
}

Lines CUploadTest::Journal() const
{
    const std::string strFile = Root() + VPI_TEST_JOURNAL;
    Lines aLines;
    // No journal file means no calls yet, so the list is empty.
    if (!std::filesystem::exists(strFile))
        return aLines;
    std::istringstream ss(OrvReadFile(strFile));
    for (std::string strLine; std::getline(ss, strLine);)
        aLines.push_back(strLine);
    return aLines;
}

void CUploadTest::ClearJournal() const
{
    std::filesystem::remove(Root() + VPI_TEST_JOURNAL);
}

Lines CUploadTest::Calls() const
{
    Lines aCalls;
    for (const std::string& strLine : Journal()) {
        // The call's name is the text before the first space, or the whole line when it has no
        // space.
        std::string strCall = strLine.substr(0, strLine.find(' '));
        const size_t iStatus = strLine.find("status=");
        if (iStatus != std::string::npos)
            strCall += " " + strLine.substr(iStatus + 7);
        aCalls.push_back(strCall);
    }
    return aCalls;
}

