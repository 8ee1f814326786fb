/*
 * Registers the two COM server modules from the deliverables folder, sets the registry values and
 * environment they read, and starts and stops COM around each test. CUsdClient drives one server
 * object through RawWriteCommand command blocks, drains queued events once its manual-reset event
 * fires, and reads and writes data blocks. CIrdaPeer connects a Unix stream socket to the path
 * published for the infrared service and moves raw bytes with deadlines. Thread and descriptor
 * counts are read from /proc/self, and the BackTo checks poll them until they fall to a baseline.
 */
#include "UsdTestSupport.h"

#include <orv/platform/Folders.h>
#include <orv/platform/IrDa.h>
#include <orv/platform/Module.h>
#include <orv/platform/Overlapped.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>
#include <orv/platform/UnixSocket.h>

#include "common/HelpReg.h"
#include "transport/UsdCommandBlock.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

using PFNDLLENTRY = HRESULT (*)() noexcept;
using Clock = std::chrono::steady_clock;

// directory_iterator skips '.' and '..', so on /proc/self/task this is the thread count and on
// /proc/self/fd the open descriptor count; a folder that cannot be opened throws
// std::filesystem::filesystem_error.
size_t Entries(const char* pszFolder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(pszFolder))
        ++n;
    return n;
}

// Waits until the folder holds at most n entries.
bool CountBackTo(const char* pszFolder, size_t n)
{
    return OrvEventually([&] { return Entries(pszFolder) <= n; });
}

// Rounds the time left up to whole milliseconds so a wait is never cut short, and clamps a passed
// deadline to 0, because poll treats a negative timeout as infinite; e.g. 2.3 ms left gives 3, and
// 1 ms past the deadline gives 0.
int MsLeft(Clock::time_point deadline)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms > 0 ? static_cast<int>(ms) : 0;
}

} // namespace

std::string DeliverablesFolder()
{
    std::string strFolder;
    EXPECT_EQ(OrvModuleFolder(reinterpret_cast<const void*>(&CoInitialize), strFolder), ERROR_SUCCESS);
    return strFolder;
}

void RegisterServer(const std::string& strModule)
{
    // The ASSERTs return from this helper only, so a caller goes on after a failed registration
    // unless it checks for a fatal failure.
    const HMODULE hServer = LoadLibrary((DeliverablesFolder() + strModule).c_str());
    ASSERT_NE(hServer, nullptr) << strModule;
    const auto pfnRegister = reinterpret_cast<PFNDLLENTRY>(GetProcAddress(hServer, "DllRegisterServer"));
    ASSERT_NE(pfnRegister, nullptr);
    EXPECT_EQ(pfnRegister(), S_OK);
    FreeLibrary(hServer);
}

bool IsModuleMapped(const std::string& strModule)
{
    // RTLD_NOLOAD never maps the module: it only yields a handle when the module is already
    // loaded, and that handle holds a reference that dlclose drops again.
    void* const pDl = dlopen((DeliverablesFolder() + strModule).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pDl != nullptr)
        dlclose(pDl);
    return pDl != nullptr;
}

void SetOrv2001Value(const char* pszValue, DWORD dwData)
{
    ASSERT_EQ(HelpRegSet(HKEY_LOCAL_MACHINE, ORV2001_KEY, pszValue, reinterpret_cast<const BYTE*>(&dwData),
                         sizeof dwData, REG_DWORD, TRUE, "", TRUE),
              S_OK);
}

void SetIrdaStack(DWORD dwPresent)
{
    ASSERT_EQ(HelpRegSet(HKEY_LOCAL_MACHINE, IRDA_STACK_KEY, IRDA_STACK_VALUE, reinterpret_cast<const BYTE*>(&dwPresent),
                         sizeof dwPresent, REG_DWORD, TRUE, "", TRUE),
              S_OK);
}

void RegisterOrv2001()
{
    SetIrdaStack(1);   // as an installation for the simulated appliance does
    RegisterServer("Orv2001.so");
    SetOrv2001Value("LinkTimeout", 1000);
    SetOrv2001Value("PollPeriod", 30);
    SetOrv2001Value("DisableDelay", 0);
}

void RegisterOrv3001()
{
    RegisterServer("Orv3001.so");
}

void CUsdTest::SetUp()
{
    CLoggedTest::SetUp();
    SetWindowsFamily("nt5");
    RegisterOrv2001();
    RegisterOrv3001();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
}

void CUsdTest::TearDown()
{
    // CoFreeUnusedLibraries unloads the server modules whose objects are all released, so a module
    // still mapped after CoUninitialize means an object the test kept alive.
    CoFreeUnusedLibraries();
    CoUninitialize();
    EXPECT_FALSE(IsModuleMapped("Orv2001.so")) << "every server object was released";
    EXPECT_FALSE(IsModuleMapped("Orv3001.so")) << "every server object was released";
    unsetenv("ORV_WINDOWS_FAMILY");
    CLoggedTest::TearDown();
}

void CUsdTest::SetWindowsFamily(const char* pszFamily)
{
    setenv("ORV_WINDOWS_FAMILY", pszFamily, 1);
}

void CUsdTest::SetIrEnabled(DWORD dwEnabled)
{
    ASSERT_EQ(HelpRegSet(HKEY_CURRENT_USER, IRDA_SWITCH_KEY, IRDA_SWITCH_VALUE, reinterpret_cast<const BYTE*>(&dwEnabled),
                         sizeof dwEnabled, REG_DWORD, TRUE, "", TRUE),
              S_OK);
}

void CUsdTest::ClearIrEnabled()
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, IRDA_SWITCH_KEY, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return;
    RegDeleteValue(hKey, IRDA_SWITCH_VALUE);
    RegCloseKey(hKey);
}

CUsdClient::CUsdClient(const CLSID& clsid, const char16_t* pwszPort)
    : m_hEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IStiUSD, m_pUsd.Receive()), S_OK);
    if (!m_pUsd)
        return;
    EXPECT_EQ(m_pUsd->QueryInterface(IID_IOrv9001, m_pOrv9001.Receive()), S_OK);
    EXPECT_EQ(m_pOrv9001->PreInitialize(7, pwszPort), S_OK);
    EXPECT_EQ(m_pUsd->Initialize(nullptr, STI_VERSION, nullptr), S_OK);
}

CUsdClient::~CUsdClient()
{
    Release();
}

void CUsdClient::Release()
{
    m_pOrv9001.Reset();
    m_pUsd.Reset();
}

HRESULT CUsdClient::Command(DWORD dwCode, DWORD dwValue, DWORD* out_pdwValue)
{
    // The block travels both ways: the server may write an answer into dwValue, copied out after
    // the call. The OVERLAPPED carries the client's event, which is how Enable hands the server
    // the handle it signals.
    UsdCommandBlock block = {dwCode, dwValue};
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_hEvent.Get();
    const HRESULT hr = m_pUsd->RawWriteCommand(&block, sizeof block, &overlapped);
    if (out_pdwValue != nullptr)
        *out_pdwValue = block.dwValue;
    return hr;
}

HRESULT CUsdClient::Enable()
{
    return Command(UsdCmdEnable);
}

// Queued events come out in the server's order. Only with the queue empty does it wait; the event
// is reset before draining, so a signal raised during the drain stays set for the next wait, and
// UsdCmdGetEvent is repeated until the server answers UsdEvent1None. A signal that yields no
// events loops back to wait out the rest of dwMs.
UsdEvent1 CUsdClient::NextEvent(DWORD dwMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(dwMs);
    while (m_aePending.empty()) {
        if (WaitForSingleObject(m_hEvent.Get(), static_cast<DWORD>(MsLeft(deadline))) != WAIT_OBJECT_0)
            return UsdEvent1None;
        ResetEvent(m_hEvent.Get());
        for (;;) {
            DWORD dwEvent = 0;
            EXPECT_EQ(Command(UsdCmdGetEvent, 1, &dwEvent), S_OK);
            if (static_cast<LONG>(dwEvent) == UsdEvent1None)
                break;
            m_aePending.push_back(static_cast<UsdEvent1>(static_cast<LONG>(dwEvent)));
        }
    }
    const UsdEvent1 eEvent = m_aePending.front();
    m_aePending.pop_front();
    return eEvent;
}

std::vector<UsdEvent1> CUsdClient::EventsUntil(UsdEvent1 ePast, DWORD dwMs)
{
    std::vector<UsdEvent1> aeEvents;
    for (;;) {
        const UsdEvent1 eEvent = NextEvent(dwMs);
        if (eEvent == UsdEvent1None) {
            ADD_FAILURE() << "no event " << static_cast<int>(ePast) << " within " << dwMs << " ms";
            return aeEvents;
        }
        aeEvents.push_back(eEvent);
        if (eEvent == ePast)
            return aeEvents;
    }
}

// A first call with a null buffer asks for the size and a second fills a buffer of that size; the
// vector is trimmed to the size the second call reports, and a size of 0 skips the second call.
Bytes CUsdClient::ReadBlock()
{
    DWORD cbBlock = 0;
    EXPECT_EQ(m_pUsd->RawReadData(nullptr, &cbBlock, nullptr), S_OK);
    Bytes aby(cbBlock);
    if (cbBlock > 0) {
        EXPECT_EQ(m_pUsd->RawReadData(aby.data(), &cbBlock, nullptr), S_OK);
    }
    aby.resize(cbBlock);
    return aby;
}

HRESULT CUsdClient::Write(const Bytes& aby)
{
    return m_pUsd->RawWriteData(const_cast<BYTE*>(aby.data()), static_cast<DWORD>(aby.size()), nullptr);
}

CIrdaPeer::CIrdaPeer() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    std::string strPath;
    EXPECT_EQ(OrvIrdaServicePath("OBEX:KESTA", strPath), ERROR_SUCCESS);
    EXPECT_EQ(OrvConnectUnixSocket(m_fd.Get(), strPath), 0) << "the service is published";
}

bool CIrdaPeer::ServiceReachable()
{
    std::string strPath;
    EXPECT_EQ(OrvIrdaServicePath("OBEX:KESTA", strPath), ERROR_SUCCESS);
    const CUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return OrvConnectUnixSocket(fd.Get(), strPath) == 0;
}

void CIrdaPeer::Send(const Bytes& aby) const
{
    size_t cbSent = 0;
    while (cbSent < aby.size()) {
        // send may take only part of the buffer, so the rest is sent again; MSG_NOSIGNAL turns a
        // closed peer into an EPIPE error instead of a SIGPIPE that would end the test program.
        const ssize_t cb = ::send(m_fd.Get(), aby.data() + cbSent, aby.size() - cbSent, MSG_NOSIGNAL);
        if (cb <= 0) {
            ADD_FAILURE() << "the peer cannot send: " << std::strerror(errno);
            return;
        }
        cbSent += static_cast<size_t>(cb);
    }
}

// One deadline covers the whole read, not each chunk: with dwMs 1000 and the first bytes after 600
// ms, the rest get about 400 ms. On a timeout or a closed connection, the bytes that did come are
// returned, fewer than cb.
Bytes CIrdaPeer::Receive(size_t cb, DWORD dwMs) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(dwMs);
    Bytes aby(cb);
    size_t cbHave = 0;
    while (cbHave < cb) {
        pollfd pfd = {m_fd.Get(), POLLIN, 0};
        if (poll(&pfd, 1, MsLeft(deadline)) <= 0) {
            ADD_FAILURE() << "only " << cbHave << " of " << cb << " bytes came";
            break;
        }
        const ssize_t cbRead = ::recv(m_fd.Get(), aby.data() + cbHave, cb - cbHave, 0);
        if (cbRead <= 0) {
            ADD_FAILURE() << "the connection ended after " << cbHave << " of " << cb << " bytes";
            break;
        }
        cbHave += static_cast<size_t>(cbRead);
    }
    aby.resize(cbHave);
    return aby;
}

// Data still arriving is read and dropped in 256-byte chunks until recv returns 0 (an orderly
// close) or an error, both counted as the end; the deadline reached with the connection open gives
// false.
bool CIrdaPeer::SeesEnd(DWORD dwMs) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(dwMs);
    for (;;) {
        pollfd pfd = {m_fd.Get(), POLLIN, 0};
        if (poll(&pfd, 1, MsLeft(deadline)) <= 0)
            return false;
        BYTE aby[256];
        const ssize_t cbRead = ::recv(m_fd.Get(), aby, sizeof aby, 0);
        if (cbRead <= 0)
            return true;
    }
}

// The header is the opcode, then the total length in two big-endian bytes, so cbPacket must stay
// below 65536. Body byte i is bySeed + 7*i modulo 256: with seed 1, index 3 holds 22. A cbPacket
// under 3 still gives the three header bytes.
Bytes ObexPacket(BYTE byOpcode, size_t cbPacket, BYTE bySeed)
{
    Bytes aby = {byOpcode, static_cast<BYTE>(cbPacket >> 8), static_cast<BYTE>(cbPacket)};
    for (size_t i = 3; i < cbPacket; ++i)
        aby.push_back(static_cast<BYTE>(bySeed + i * 7));
    return aby;
}

size_t Threads()
{
    return Entries("/proc/self/task");
}

bool ThreadsBackTo(size_t nThreads)
{
    return CountBackTo("/proc/self/task", nThreads);
}

// Ten samples 10 ms apart; the smallest is kept, so descriptors that other threads hold open only
// briefly do not raise the baseline.
size_t QuietDescriptors()
{
    size_t nFewest = SIZE_MAX;
    for (int i = 0; i < 10; ++i) {
        nFewest = std::min(nFewest, Entries("/proc/self/fd"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nFewest;
}

bool DescriptorsBackTo(size_t nDescriptors)
{
    return CountBackTo("/proc/self/fd", nDescriptors);
}
