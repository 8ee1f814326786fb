// What the transport servers' tests share: a fixture that registers both servers and starts COM;
// a client that drives a server object as the OBEX worker does (commands, events, reads and
// writes); a peer that reaches the infrared service as the appliance does, byte by byte; and the
// process's descriptor and thread counts, for the leak checks.
#pragma once

#include <orv/platform/Com.h>
#include <orv/platform/Handle.h>
#include <orv/platform/UniqueFd.h>

#include "LoggedTest.h"
#include "comserver/Sti.h"
#include "transport/IOrv9001.h"
#include "transport/UsdClsid.h"
#include "transport/UsdEvent1.h"

#include <deque>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

constexpr const char* ORV2001_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\Orv2001.dll";

// The folder of the deliverables, with its trailing '/', wherever the test program runs.
std::string DeliverablesFolder();
// Registers a COM server module of that folder, as its installation does.
void RegisterServer(const std::string& strModule);
bool IsModuleMapped(const std::string& strModule);
void SetOrv2001Value(const char* pszValue, DWORD dwData);
// Whether the machine has the IrDA stand-in (0: none).
void SetIrdaStack(DWORD dwPresent);
// Registers the infrared server, with waits short enough for the faults the tests provoke.
void RegisterOrv2001();
// Registers the serial server.
void RegisterOrv3001();

class CUsdTest : public CLoggedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The Windows family the next server object sees (ORV_WINDOWS_FAMILY), "nt5" unless set.
    static void SetWindowsFamily(const char* pszFamily);
    // The control panel's infrared switch, and its absence.
    static void SetIrEnabled(DWORD dwEnabled);
    static void ClearIrEnabled();
};

// A server object as the OBEX worker holds it: both interfaces, pre-initialised with instance
// number 7 and the port name, and initialised.
class CUsdClient {
public:
    explicit CUsdClient(const CLSID& clsid = CLSID_Orv2001, const char16_t* pwszPort = u"IR");
    ~CUsdClient();
    CUsdClient(const CUsdClient&) = delete;
    CUsdClient& operator=(const CUsdClient&) = delete;

    IStiUSD* Usd() const { return m_pUsd.Get(); }
    IOrv9001* Orv9001() const { return m_pOrv9001.Get(); }

    // A command block; the answer lands in *out_pdwValue when given.
    HRESULT Command(DWORD dwCode, DWORD dwValue = 0, DWORD* out_pdwValue = nullptr);
    HRESULT Enable();   // with the client's event
    HRESULT Disable() { return Command(13); }

    // The next transport event, fetched as the worker does once the event is signalled;
    // UsdEvent1None when none comes within dwMs.
    UsdEvent1 NextEvent(DWORD dwMs = ORV_TEST_WAIT_MS);
    // Events until ePast has come (inclusive); fails the test when it does not.
    std::vector<UsdEvent1> EventsUntil(UsdEvent1 ePast, DWORD dwMs = ORV_TEST_WAIT_MS);
    // A received block, as the worker reads one after a Receive event: its size, then the block.
    Bytes ReadBlock();
    HRESULT Write(const Bytes& aby);

    void Release();   // drops the object, as the driver does at its end

private:
    CUniqueComPtr<IStiUSD> m_pUsd;
    CUniqueComPtr<IOrv9001> m_pOrv9001;
    CUniqueHandle m_hEvent;
    std::deque<UsdEvent1> m_aePending;
};

// The appliance's end of the service "OBEX:KESTA": a Unix stream socket, written and read by
// the test as raw bytes.
class CIrdaPeer {
public:
    // Connects; fails the test when the service is not there.
    CIrdaPeer();
    // Whether the service can be reached at all.
    static bool ServiceReachable();

    void Send(const Bytes& aby) const;
    // Exactly cb bytes; fails the test when they do not come within dwMs.
    Bytes Receive(size_t cb, DWORD dwMs = ORV_TEST_WAIT_MS) const;
    // Whether the other end has closed the connection within dwMs.
    bool SeesEnd(DWORD dwMs = ORV_TEST_WAIT_MS) const;
    void Close() { m_fd.Reset(); }
    int Fd() const { return m_fd.Get(); }

private:
    CUniqueFd m_fd;
};

// An OBEX packet of the given opcode and length, its body a pattern.
Bytes ObexPacket(BYTE byOpcode, size_t cbPacket, BYTE bySeed = 1);

// The process's threads and open descriptors. Some of the process's own come and go (a thread's
// handle lives until the thread is gone, a moment after it ended): the checks wait for them.
size_t Threads();
bool ThreadsBackTo(size_t nThreads);
// The fewest descriptors open over a tenth of a second.
size_t QuietDescriptors();
bool DescriptorsBackTo(size_t nDescriptors);
