// Fuzzes the upload session: objects of any content and type in any order, receive-progress
// events, the action plug-in's answers and the session's end, as the port state machine and the
// plug-in give them. The plug-in is the recording test plug-in, whose journal tells every call it
// got; the target checks the accounting that the session owes the plug-in:
//   - a session only inside Init, a document only inside an accepted session, a page only inside
//     an accepted document, and never more pages or bytes than its document header announced;
//   - every Begin the plug-in accepted ends exactly once, none it refused ends, and Init is
//     undone by Uninit once the session is over;
//   - a page reaches the plug-in byte for byte as it arrived.
//
// Input: a sequence of [operation byte][length, 2 bytes big-endian][length bytes of data]. The
// operation's low three bits: 0 to 2 an object of Type "Vellora", "image/tiff" or another, the data
// its bytes; 3 a receive-progress event; 4 a scripted answer of a plug-in call; 5 the texts the
// plug-in gives; 6 and 7 the session's end and a new session. Its high bits choose the event, the
// call, the texts or the end's status; the length chooses a scripted answer.
#include <orv/platform/Window.h>

#include "FuzzSupport.h"
#include "broker/upload/ObxUpldSess.h"
#include "broker/upload/UploadProgress.h"
#include "common/BrokerSettings.h"
#include "common/HelpReg.h"
#include "common/LogClient.h"
#include "platform/tests/WindowTestSupport.h"
#include "plugin/tests/VpiTestPlugIn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("FUZZUPLD");

namespace {

constexpr const char* OBJECT_TYPES[] = {"Vellora", "image/tiff", "text/plain"};
constexpr const char* CALLS[] = {"Init", "BeginSession", "BeginDocument", "AddPage", "EndDocument", "EndSession",
                                 "Uninit"};
constexpr HRESULT RESULTS[] = {S_OK, VPI_E_DECLINED, VPI_E_MEDIA_FULL, VPI_E_FAILED};
constexpr HRESULT END_STATUSES[] = {S_OK, VPI_E_FAILED, VPI_E_INCOMPLETE};
// Names the plug-in gives its document: one longer than the progress dialog's line, one that fits.
constexpr const char* DOCUMENT_NAMES[] = {
    "/home/user/Documents/Scans/Received/From the appliance/In the office/On the second floor/"
    "Kesta0001.tif",
    "/home/user/Documents/Scans/Received/Kesta0001.tif"};

std::string g_strJournal;
HMODULE g_hPlugIn = nullptr;   // held: what is scripted outlives the session's own loads
PFNVPITESTSETRESULT g_pfnSetResult = nullptr;
PFNVPITESTSETTEXT g_pfnSetText = nullptr;
HWND g_hMainWnd = 0;

void Check(bool bHolds)
{
    if (!bHolds)
        std::abort();
}

unsigned long Field(const std::string& strLine, const char* pszName)
{
    const size_t i = strLine.find(pszName);
    Check(i != std::string::npos);
    return std::stoul(strLine.substr(i + std::strlen(pszName)));
}

// What the plug-in has open, followed line by line through its journal; each call answered as
// the target scripted it.
class CPlugInModel {
public:
    void Script(const char* pszCall, HRESULT hr)
    {
        m_ahr[Index(pszCall)] = hr;
        g_pfnSetResult(pszCall, hr);
    }

    // The journal's lines since the last call, with the page sent last (empty: none).
    void Follow(const std::vector<BYTE>& abyPage)
    {
        std::ifstream journal(g_strJournal);
        journal.seekg(m_cbRead);
        for (std::string strLine; std::getline(journal, strLine);) {
            m_cbRead += strLine.size() + 1;
            OnCall(strLine, abyPage);
        }
    }

    // Once the session has ended and let the plug-in go.
    void CheckAllEnded() const { Check(!m_bInit && !m_bSession && !m_bDocument); }

private:
    size_t Index(const char* pszCall) const
    {
        for (size_t i = 0; i < std::size(CALLS); ++i) {
            if (std::strcmp(CALLS[i], pszCall) == 0)
                return i;
        }
        std::abort();
    }
    HRESULT Answer(const char* pszCall) const { return m_ahr[Index(pszCall)]; }

    void OnCall(const std::string& strLine, const std::vector<BYTE>& abyPage)
    {
        const std::string strCall = strLine.substr(0, strLine.find(' '));
        if (strCall == "Init") {
            Check(!m_bInit);
            m_bInit = Answer("Init") == S_OK || Answer("Init") == VPI_E_DECLINED;
        } else if (strCall == "BeginSession") {
            Check(m_bInit && !m_bSession);
            m_bSession = Answer("BeginSession") == S_OK;
        } else if (strCall == "BeginDocument") {
            Check(m_bSession && !m_bDocument);
            m_bDocument = Answer("BeginDocument") == S_OK;
            m_nPagesAnnounced = Field(strLine, "pages=");
            m_cbAnnounced = Field(strLine, "bytes=");
            m_nPages = 0;
            m_cbPages = 0;
        } else if (strCall == "AddPage") {
            Check(m_bDocument && ++m_nPages <= m_nPagesAnnounced);
            m_cbPages += Field(strLine, "bytes=");
            Check(m_cbPages <= m_cbAnnounced);
            const std::string strData = strLine.substr(strLine.find("data=") + 5);   // the bytes in hexadecimal
            Check(strData.size() == 2 * abyPage.size());
            for (size_t i = 0; i < abyPage.size(); ++i)
                Check(std::stoul(strData.substr(2 * i, 2), nullptr, 16) == abyPage[i]);
        } else if (strCall == "EndDocument") {
            Check(m_bDocument);
            m_bDocument = false;
        } else if (strCall == "EndSession") {
            Check(m_bSession && !m_bDocument);
            m_bSession = false;
        } else if (strCall == "Uninit") {
            Check(m_bInit && !m_bSession && !m_bDocument);
            m_bInit = false;
        }
    }

    HRESULT m_ahr[std::size(CALLS)] = {};   // every call's scripted answer
    size_t m_cbRead = 0;                    // of the journal
    bool m_bInit = false;
    bool m_bSession = false;
    bool m_bDocument = false;
    unsigned long m_nPagesAnnounced = 0, m_nPages = 0;
    unsigned long long m_cbAnnounced = 0, m_cbPages = 0;
};

void SetSetting(const char* pszValue, const std::string& strData)
{
    if (HelpRegSet(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, pszValue,
                   reinterpret_cast<const BYTE*>(strData.c_str()), static_cast<DWORD>(strData.size() + 1), REG_SZ,
                   TRUE, "", TRUE) != S_OK)
        std::abort();
}

// The progress dialogs the sessions report to, by number: a report to a dialog never opened or
// closed already is a fault, and so is a dialog left open once its session has ended.
class CProgressModel : public IUploadProgress {
public:
    HWND OpenProgress(const UploadProgress&) override
    {
        m_abOpen.push_back(true);
        return static_cast<HWND>(m_abOpen.size());
    }
    void ShowProgress(HWND in_hDialog, const UploadProgress&) override { Check(IsOpen(in_hDialog)); }
    void CloseProgress(HWND in_hDialog) override
    {
        Check(IsOpen(in_hDialog));
        m_abOpen[in_hDialog - 1] = false;
    }
    void CheckAllClosed() const { Check(std::find(m_abOpen.begin(), m_abOpen.end(), true) == m_abOpen.end()); }

private:
    bool IsOpen(HWND hDialog) const { return hDialog > 0 && hDialog <= m_abOpen.size() && m_abOpen[hDialog - 1]; }

    std::vector<bool> m_abOpen;
};

CProgressModel g_progress;

// Ends the session as the port state machine does: its progress dialog goes with it.
void EndSession(CObxUpldSess& session, HRESULT hrStatus)
{
    session.EndSession(hrStatus);
    Check(session.State() == UploadSessState::Idle);
    g_progress.CheckAllClosed();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string strRoot = FuzzPrivateRoot("FuzzUploadSession");
    FuzzQuietLog();
    g_strJournal = strRoot + "/" + VPI_TEST_JOURNAL;
    std::string strFolder;
    if (OrvProgramFolder(strFolder) != ERROR_SUCCESS)
        std::abort();
    FuzzHoldModule("OrvReg1.so");
    g_hPlugIn = FuzzHoldModule("VpiTest.vpi");
    g_pfnSetResult = reinterpret_cast<PFNVPITESTSETRESULT>(GetProcAddress(g_hPlugIn, "VpiTestSetResult"));
    g_pfnSetText = reinterpret_cast<PFNVPITESTSETTEXT>(GetProcAddress(g_hPlugIn, "VpiTestSetText"));
    if (g_pfnSetResult == nullptr || g_pfnSetText == nullptr)
        std::abort();
    SetSetting(IOB_VALUE_PATH_TO_PLUGINS, strFolder.substr(0, strFolder.size() - 1));
    SetSetting(IOB_VALUE_SEL_ACTION_PLUGIN, "VpiTest.vpi");
    if (!orvtest::EnsureRecordingClass("FuzzUploadMain") ||
        (g_hMainWnd = CreateWindow("FuzzUploadMain", "main", 0)) == 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    std::remove(g_strJournal.c_str());
    CPlugInModel model;
    for (const char* pszCall : CALLS)
        model.Script(pszCall, S_OK);
    g_pfnSetText("BeginSession", "");
    g_pfnSetText("BeginDocument", DOCUMENT_NAMES[1]);

    auto pSession = std::make_unique<CObxUpldSess>(g_hMainWnd, g_progress);
    pSession->InitSession();   // a session that cannot begin still takes objects
    model.Follow({});
    for (size_t i = 0; i + 3 <= cbData;) {
        const BYTE byOperation = pbyData[i];
        const size_t cbBlock = std::min<size_t>(size_t{pbyData[i + 1]} << 8 | pbyData[i + 2], cbData - i - 3);
        std::vector<BYTE> abyObject(pbyData + i + 3, pbyData + i + 3 + cbBlock);
        i += 3 + cbBlock;
        const BYTE byChoice = byOperation >> 3;
        std::vector<BYTE> abyPage;   // the object, when it may reach the plug-in as a page
        switch (byOperation & 7) {
        case 0:
        case 1:
        case 2: {
            const char* const pszType = OBJECT_TYPES[byOperation & 7];
            if (std::strcmp(pszType, "image/tiff") == 0)
                abyPage = abyObject;
            std::vector<BYTE> abyResponse{0xEE};
            const HRESULT hr = pSession->ProcessOBEXRead(pszType, abyObject.data(),
                                                         static_cast<DWORD>(abyObject.size()), &abyResponse);
            Check(SUCCEEDED(hr) || abyResponse.empty());
            break;
        }
        case 3:
            pSession->ProcessOBEXFeedback(28 + byChoice % 14);   // 30 to 39, and a few outside
            break;
        case 4:
            model.Script(CALLS[byChoice % std::size(CALLS)], RESULTS[cbBlock % std::size(RESULTS)]);
            break;
        case 5:
            g_pfnSetText("BeginDocument", DOCUMENT_NAMES[byChoice % 2]);
            g_pfnSetText("BeginSession", byChoice & 2 ? "No room left" : "");
            break;
        case 6:
        case 7:
            // The session ends, and the next begins.
            EndSession(*pSession, END_STATUSES[byChoice % std::size(END_STATUSES)]);
            model.Follow({});
            model.CheckAllEnded();
            pSession = std::make_unique<CObxUpldSess>(g_hMainWnd, g_progress);
            pSession->InitSession();
            break;
        }
        model.Follow(abyPage);
    }
    EndSession(*pSession, S_OK);
    pSession.reset();
    model.Follow({});
    model.CheckAllEnded();
    return 0;
}
