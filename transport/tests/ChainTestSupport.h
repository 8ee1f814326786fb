// What the chain tests share: a transport server under the real OBEX server, as the broker runs
// them. The test program is the registered broker, so the OBEX server's device, one of the generic
// still-image driver's, reaches the transport server of its port through the still-image
// emulation and the generic driver in its broker mode; the broker's part is played by its own
// upload session with the recording plug-in.
#pragma once

#include "UploadTestSupport.h"

#include "broker/obexclient/OrvObx1.h"
#include "obex/ObxEvent1.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>


// The broker's part, as small as the test needs: the OBEX server's events come as its registered
// message; a CONNECT opens an upload session with the recording plug-in, every object is answered
// with the session's response, and the session ends with DISCONNECT (0), a cancel (incomplete) or
// the lost link (failed), as the broker ends it. Made, it enables the OBEX server; gone, it
// disables it.
class CUploadReceiver {
public:
    explicit CUploadReceiver(HWND hMain);
    ~CUploadReceiver();
    CUploadReceiver(const CUploadReceiver&) = delete;
    CUploadReceiver& operator=(const CUploadReceiver&) = delete;

    // Handles the events until eEvent has come nTimes in all.
    bool WaitFor(ObxEvent1 eEvent, size_t nTimes = 1);

    std::vector<ObxEvent1> m_aeEvents;
    std::vector<HRESULT> m_ahrSessionEnds;       // the status each upload session ended with
    std::function<void(ObxEvent1)> m_fnObserve;  // called with every event once it is handled

private:
    void OnEvent();
    void SetupObject();
    void EndSession(HRESULT hrStatus);

    const HWND m_hMain;
    const UINT m_uMessage;
    orvtest::CTestWindow m_window{"ChainBroker", "broker"};
    COrvObx1 m_obx;
    CRecordingProgress m_progress;
    std::unique_ptr<CObxUpldSess> m_pSession;

    // The client's variables of the current object.
    BYTE* m_pbyReceived = nullptr;
    DWORD m_cbReceived = 0;
    WCHAR m_awszName[64] = {};
    DWORD m_dwNameSize = 64;
    WCHAR m_awszType[64] = {};
    DWORD m_dwTypeSize = 64;
    DWORD m_dwLength = 0;
};

// The documents of a session: nDocuments of nPages pages, each page different.
std::vector<std::vector<Bytes>> Documents(size_t nDocuments, size_t nPages);
// The pages as the recording plug-in wrote them down, in order.
Lines PagesAdded(const Lines& aJournal);
// The pages of the documents in hex, as the plug-in writes them down; the first nPages only.
Lines Hexes(const std::vector<std::vector<Bytes>>& aaDocuments, size_t nPages = SIZE_MAX);
// The appliance program's arguments that send the documents: their pages written as files into
// the folder, each document one "--document" with its files.
std::vector<std::string> DocumentArguments(const std::string& strFolder,
                                           const std::vector<std::vector<Bytes>>& aaDocuments);

// The chain over one transport server: the OBEX server, the generic driver and both transport
// servers registered, the test program as the broker, and the device "Image\0000" on the port;
// after each test no module of the chain is still loaded.
class CChainTest : public CUploadTest {
protected:
    explicit CChainTest(std::string strPort) : m_strPort(std::move(strPort)) {}
    void SetUp() override;
    void TearDown() override;

    // Whether the transport logged the text after its log name strName and its instance number,
    // which is the generic driver's: "UsdIr   (5)::...", "Hdlc_ser_tlap1(5)--...".
    bool TransportLogged(const std::string& strName, const std::string& strText) const;

private:
    const std::string m_strPort;
};
