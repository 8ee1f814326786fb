/*
 * Implements CUploadReceiver, which plays the broker's part. Its window handler turns the OBEX
 * server's registered message into OnEvent calls, and each call fetches the event, records it and
 * drives the upload session. This file also holds helpers that build documents and compare them
 * with the recording plug-in's journal, and the chain fixture's setup and teardown.
 */
#include "ChainTestSupport.h"

#include "UsdTestSupport.h"

#include <orv/platform/Window.h>
#include <orv/testing/OrvTest.h>

#include "StiTestDevice.h"
#include "broker/upload/UploadProtocol.h"
#include "common/HelpCo.h"

#include <gtest/gtest.h>

#include <algorithm>

CUploadReceiver::CUploadReceiver(HWND hMain)
    : m_hMain(hMain), m_uMessage(RegisterWindowMessage("OVVelloraIOB-OBEXEventMsg"))
{
    // The handler acts only on the message id that is also passed to the OBEX server's Initialize;
    // other messages just return 0.
    m_window.Recorder().fnHandler = [this](HWND, UINT uMsg, WPARAM, LPARAM) -> LRESULT {
        if (uMsg == m_uMessage)
            OnEvent();
        return 0;
    };
    // The server is created, initialised and enabled in that order. The constructor then waits for
    // OBEXEnabled, so the receiver is ready when it returns.
    EXPECT_EQ(m_obx.CreateInstance(), S_OK);
    EXPECT_EQ(m_obx.Initialize(1, u"Image\\0000", nullptr, m_uMessage, 0), S_OK);
    EXPECT_EQ(m_obx.Enable(), S_OK);
    EXPECT_TRUE(WaitFor(ObxEvent1::OBEXEnabled));
}

CUploadReceiver::~CUploadReceiver()
{
    EXPECT_EQ(m_obx.Disable(), S_OK);
    // EndSession does nothing when no session is open; an open one is ended as incomplete.
    EndSession(VPI_E_INCOMPLETE);
}

bool CUploadReceiver::WaitFor(ObxEvent1 eEvent, size_t nTimes)
{
    // All recorded events are counted, including those before this call, so nTimes is a total, not
    // a count of new events.
    return orvtest::PumpUntil(
        [&] { return static_cast<size_t>(std::count(m_aeEvents.begin(), m_aeEvents.end(), eEvent)) >= nTimes; },
        ORV_TEST_WAIT_MS);
}

void CUploadReceiver::OnEvent()
{
    DWORD dwEvent = 0;
    EXPECT_EQ(m_obx.GetEvent(&dwEvent), S_OK);
    const auto eEvent = static_cast<ObxEvent1>(dwEvent);
    m_aeEvents.push_back(eEvent);
    if (eEvent == ObxEvent1::OBEXConnect) {
        WCHAR awszName[64] = {};
        WCHAR awszWho[64] = {};
        // The sizes passed are in bytes, not characters.
        DWORD cbName = sizeof awszName;
        DWORD cbWho = sizeof awszWho;
        EXPECT_EQ(m_obx.GetConnectHeaders(awszName, &cbName, awszWho, &cbWho), S_OK);
        m_pSession = std::make_unique<CObxUpldSess>(m_hMain, m_progress);
        EXPECT_EQ(m_pSession->InitSession(), S_OK);
        // The buffer for the next object is set up before the CONNECT is answered.
        SetupObject();
        EXPECT_EQ(UploadAnswerConnect(m_obx, awszName), S_OK);
    } else if (eEvent == ObxEvent1::OBEXRead) {
        std::vector<BYTE> abyResponse;
        std::string strType;
        // Each WCHAR of the type is cast to char to build the string the session takes.
        for (const WCHAR* pwsz = m_awszType; *pwsz != 0; ++pwsz)
            strType += static_cast<char>(*pwsz);
        // The ASSERT leaves OnEvent when there is no session, so the observer is not called for
        // that event.
        ASSERT_TRUE(m_pSession);
        EXPECT_EQ(m_pSession->ProcessOBEXRead(strType.c_str(), m_pbyReceived, m_cbReceived, &abyResponse), S_OK);
        // The received buffer is given back before the next one is set up.
        EXPECT_EQ(m_obx.DeleteClientBuffer(m_pbyReceived), S_OK);
        SetupObject();
        EXPECT_EQ(UploadAnswerObject(m_obx, abyResponse), S_OK);
    } else if (eEvent == ObxEvent1::OBEXDisconnect) {
        EndSession(S_OK);
    } else if (eEvent == ObxEvent1::OBEXCanceled) {
        EndSession(VPI_E_INCOMPLETE);
    } else if (eEvent == ObxEvent1::LinkDisconnected || eEvent == ObxEvent1::OBEXFailed) {
        EndSession(VPI_E_FAILED);
    }
    // The observer runs after the handling, so it sees the session already opened or ended.
    if (m_fnObserve)
        m_fnObserve(eEvent);
}

void CUploadReceiver::SetupObject()
{
    // Both sizes are reset on every call because they are passed by pointer to SetupObjectBuffer.
    m_dwNameSize = 64;
    m_dwTypeSize = 64;
    EXPECT_EQ(m_obx.SetupObjectBuffer(&m_pbyReceived, &m_cbReceived, m_awszName, &m_dwNameSize, m_awszType,
                                      &m_dwTypeSize, &m_dwLength),
              S_OK);
}

void CUploadReceiver::EndSession(HRESULT hrStatus)
{
    // Without a session nothing is recorded, so m_ahrSessionEnds holds only ends of sessions that
    // were opened.
    if (!m_pSession)
        return;
    m_pSession->EndSession(hrStatus);
    m_pSession.reset();
    m_ahrSessionEnds.push_back(hrStatus);
}

std::vector<std::vector<Bytes>> Documents(size_t nDocuments, size_t nPages)
{
    // All pages are made in one call so that each is different. Page i goes to document i /
    // nPages; with 3 pages per document, page 4 goes to document 1.
    const std::vector<Bytes> aPages = AppliancePages(nDocuments * nPages);
    std::vector<std::vector<Bytes>> aaDocuments(nDocuments);
    for (size_t i = 0; i < aPages.size(); ++i)
        aaDocuments[i / nPages].push_back(aPages[i]);
    return aaDocuments;
}

Lines PagesAdded(const Lines& aJournal)
{
    Lines aPages;
    for (const std::string& strLine : aJournal) {
        // rfind at position 0 tests for the prefix, and the text after "data=" is kept.
        if (strLine.rfind("AddPage ", 0) == 0)
            aPages.push_back(strLine.substr(strLine.find("data=") + 5));
    }
    return aPages;
}

Lines Hexes(const std::vector<std::vector<Bytes>>& aaDocuments, size_t nPages)
{
    Lines aPages;
    for (const std::vector<Bytes>& aDocument : aaDocuments) {
        for (const Bytes& abyPage : aDocument) {
            // The nPages limit counts across all documents; the default SIZE_MAX keeps every page.
            if (aPages.size() < nPages)
                aPages.push_back(Hex(abyPage));
        }
    }
    return aPages;
}

std::vector<std::string> DocumentArguments(const std::string& strFolder,
                                           const std::vector<std::vector<Bytes>>& aaDocuments)
{
    std::vector<std::string> astrArgs;
    int iPage = 0;
    for (const std::vector<Bytes>& aDocument : aaDocuments) {
        std::string strFiles;
        for (const Bytes& abyPage : aDocument) {
            // Page numbers run on across documents, starting at page1.tif.
            const std::string strFile = strFolder + "page" + std::to_string(++iPage) + ".tif";
            OrvWriteFile(strFile, std::string(abyPage.begin(), abyPage.end()));
            strFiles += (strFiles.empty() ? "" : ",") + strFile;
        }
        // Each document adds two arguments: the flag and its comma-separated files.
        astrArgs.insert(astrArgs.end(), {"--document", strFiles});
    }
    return astrArgs;
}

void CChainTest::SetUp()
{
    CUploadTest::SetUp();
    RegisterServer("OrvObx1.so");
    RegisterServer("Orv0001.so");
    RegisterOrv2001();
    RegisterOrv3001();
    StiTestWriteBusServer(StiTestProgramName(), STI_TEST_HARMLESS_COMMAND_LINE);
    // The device "0000" is written on the port this test was made with.
    StiTestWriteDevice("0000", m_strPort, STI_GENERIC_DRIVER_CLASS);
    ASSERT_EQ(HelpCoInitialize(), S_OK);
}

void CChainTest::TearDown()
{
    // Unused libraries are freed first, so that any module still mapped afterwards shows a leaked
    // reference.
    CoFreeUnusedLibraries();
    for (const char* pszModule : {"OrvObx1.so", "OrvSti1.so", "Orv0001.so", "Orv2001.so", "Orv3001.so"})
        EXPECT_FALSE(IsModuleMapped(pszModule)) << pszModule;
    EXPECT_EQ(HelpCoUninitialize(FALSE, FALSE), S_OK);
    CUploadTest::TearDown();
}

bool CChainTest::TransportLogged(const std::string& strName, const std::string& strText) const
{
    const Lines aLines = LogLines();
    return std::any_of(aLines.begin(), aLines.end(), [&](const std::string& strLine) {
        // The name is looked for after two spaces, a colon and a space, followed by an opening
        // parenthesis.
        const size_t iName = strLine.find("  : " + strName + "(");
        if (iName == std::string::npos)
            return false;
        // The 4 skips "  : " and the 1 skips "(". In "  : Hdlc_ser_tlap1(5)--X", iNumber lands on
        // 5 and iClose on ")".
        const size_t iNumber = iName + 4 + strName.size() + 1;
        const size_t iClose = strLine.find(')', iNumber);
        // At least one digit and nothing but digits must come before the ")", and strText must
        // match the rest of the line exactly, to its end.
        return iClose != std::string::npos && iClose > iNumber &&
               strLine.find_first_not_of("0123456789", iNumber) == iClose &&
               strLine.compare(iClose + 1, std::string::npos, strText) == 0;
    });
}
