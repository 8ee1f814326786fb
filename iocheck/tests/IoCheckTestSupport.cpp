/*
 * Sets up the machine the port checker sees, and drives its calls, for the fixture declared in the
 * header. CHolder starts a child process with two pipes: the child takes what it is given, signals
 * over one pipe, then blocks on the other until it is told 'R' (release) or 'A' (die holding
 * them). SetUp loads the library's four calls, and TearDown unloads them, destroys the
 * pseudo-terminals and unsets the environment variables the tests set. The registry writers share
 * one helper, and Enumerate walks EnumPort from index 0 until a call stops returning S_OK.
 */
#include "IoCheckTestSupport.h"

#include <orv/platform/File.h>
#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Sync.h>

#include "StiTestDevice.h"
#include "common/LogClient.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

ORV_LOG_MODULE_TEXT("IOCHECKTESTS");

CHolder::CHolder(const char* pszMutex, const char* pszPort)
{
    int afdReady[2];
    int afdGo[2];
    // If either pipe fails, m_fdGo stays -1, so End does nothing and no child is waited for.
    if (pipe(afdReady) != 0 || pipe(afdGo) != 0) {
        ADD_FAILURE() << "pipe";
        return;
    }
    // The lambda's return value is the child's exit code. End expects 0, so 2, 3 and 4 tell the
    // failing step apart.
    m_pid = OrvRunChild([&] {
        close(afdReady[0]);
        close(afdGo[1]);
        // The mutex is created unowned and then taken with a zero timeout. If another process
        // already holds it, the child exits with 2 at once rather than waiting.
        CUniqueHandle hMutex(pszMutex != nullptr ? CreateMutex(nullptr, FALSE, pszMutex) : nullptr);
        if (hMutex && WaitForSingleObject(hMutex.Get(), 0) != WAIT_OBJECT_0)
            return 2;
        // Share mode 0 opens the port exclusively, so another opener finds it in use.
        CUniqueHandle hPort(pszPort != nullptr ? CreateFileA(pszPort, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                             OPEN_EXISTING, 0, nullptr)
                                               : nullptr);
        if (pszPort != nullptr && !hPort)
            return 3;
        char c = 1;
        // The child writes "ready" only after taking everything, then blocks until the parent's
        // End writes one byte.
        if (write(afdReady[1], &c, 1) != 1 || read(afdGo[0], &c, 1) != 1)
            return 4;
        // _exit skips the destructors, so neither handle is closed or released and the mutex is
        // left abandoned.
        if (c == 'A')
            _exit(0);   // dies holding them
        if (hMutex)
            ReleaseMutex(hMutex.Get());
        return 0;
    });
    // The parent closes the pipe ends it does not use, so a child that dies before signalling
    // makes this read return 0 instead of blocking.
    close(afdReady[1]);
    close(afdGo[0]);
    m_fdGo = afdGo[1];
    char c = 0;
    // The constructor returns only once the child holds the mutex and port, so the test's next
    // call already meets them held.
    EXPECT_EQ(read(afdReady[0], &c, 1), 1) << "the holder did not take what it was asked to";
    close(afdReady[0]);
}

void CHolder::End(char cHow)
{
    // m_fdGo is -1 after the first End, so the destructor's End('R') after Release or Abandon does
    // nothing.
    if (m_fdGo < 0)
        return;
    EXPECT_EQ(write(m_fdGo, &cHow, 1), 1);
    close(m_fdGo);
    m_fdGo = -1;
    // Both the 'R' and 'A' paths exit with 0.
    EXPECT_EQ(OrvWaitChild(m_pid), 0);
}

void CIoCheckTest::SetUp()
{
    CLoggedTest::SetUp();
    ASSERT_EQ(DynOrvIo1Load(&m_pfnDeleteCustomStiReg, &m_pfnEnumPorts, &m_pfnGetStatus, &m_pfnSetReleaseLogging),
              S_OK);
}

void CIoCheckTest::TearDown()
{
    // Unloads only when SetUp's load gave the calls, so a failed SetUp does not unload a library
    // that was never loaded.
    if (m_pfnEnumPorts != nullptr) {
        EXPECT_EQ(DynOrvIo1Unload(), S_OK);
    }
    // Destroying the COrvPty objects removes the pseudo-terminals the test left.
    m_aPorts.clear();
    unsetenv("ORV_WINDOWS_FAMILY");
    unsetenv("ORV_TEST_STI");
    unsetenv("ORV_TEST_STI_GATE");
    CLoggedTest::TearDown();
}

HRESULT CIoCheckTest::EnumPort(DWORD dwIndex, OrvIoPort& out_port) const
{
    // The record is zeroed on every call, so no field from an earlier index survives into this
    // one.
    out_port = OrvIoPort{};
    out_port.dwSize = sizeof out_port;
    return m_pfnEnumPorts(dwIndex, &out_port);
}

std::vector<std::string> CIoCheckTest::Enumerate(HRESULT* phr) const
{
    std::vector<std::string> astrPorts;
    OrvIoPort port{};
    HRESULT hr = S_OK;
    // Stops at the first result other than S_OK. A failure still returns the lines gathered before
    // it.
    for (DWORD dwIndex = 0; (hr = EnumPort(dwIndex, port)) == S_OK; ++dwIndex)
        astrPorts.push_back(PortText(port));
    if (phr != nullptr)
        *phr = hr;
    else
        EXPECT_EQ(hr, ORVIO_HR_NO_MORE_ITEMS);
    return astrPorts;
}

void CIoCheckTest::ExpectStatus(const SStatusCase& c)
{
    SCOPED_TRACE(c.pszName);
    SetFamily(c.pszFamily);
    SetIrda(c.bIrda);
    if (c.bPort)
        AddPort("ttyA");
    {
        // The holder lives in this block, so the port is released before RemovePort deletes it.
        const CHolder holder(nullptr, c.bPortHeld ? "ttyA" : nullptr);
        // Because the status starts as OrvIoYesHwYesStiPort, a case expecting another status also
        // shows that the call wrote one.
        OrvIoGetStatusCode eStatus = OrvIoYesHwYesStiPort;
        EXPECT_EQ(m_pfnGetStatus(&eStatus), c.hr);
        EXPECT_EQ(static_cast<DWORD>(eStatus), c.dwStatus);
    }
    if (c.bPort)
        RemovePort("ttyA");
    // Deleting the device list lets the next case start from an empty list.
    ASSERT_EQ(m_pfnDeleteCustomStiReg(), S_OK);
}

COrvPty& CIoCheckTest::AddPort(const std::string& strName)
{
    m_aPorts.emplace_back(strName, std::make_unique<COrvPty>(strName));
    // The reference stays valid as m_aPorts grows, because the pty lives in its own allocation.
    return *m_aPorts.back().second;
}

void CIoCheckTest::RemovePort(const std::string& strName)
{
    std::string strFolder;
    ASSERT_EQ(OrvDeviceFolder(strFolder), ERROR_SUCCESS);
    // Removes the port's device folder entry before its COrvPty is destroyed. erase_if then drops
    // every pair with that name.
    EXPECT_EQ(unlink((strFolder + strName).c_str()), 0) << strName;
    std::erase_if(m_aPorts, [&](const auto& port) { return port.first == strName; });
}

void CIoCheckTest::SetFamily(const char* pszFamily)
{
    ASSERT_EQ(setenv("ORV_WINDOWS_FAMILY", pszFamily, 1), 0);
}

void CIoCheckTest::SetSti(const char* pszMode)
{
    if (pszMode == nullptr)
        unsetenv("ORV_TEST_STI");
    else
        ASSERT_EQ(setenv("ORV_TEST_STI", pszMode, 1), 0);
}

void CIoCheckTest::SetIrda(bool bStack, int iEnabled)
{
    WriteDword(HKEY_LOCAL_MACHINE, "Hardware\\IrDA", "Present", bStack ? 1 : 0);
    // With -1, an IrEnabled value already in the registry stays as it was.
    if (iEnabled >= 0)
        WriteDword(HKEY_CURRENT_USER, "Control Panel\\Infrared", "IrEnabled", static_cast<DWORD>(iEnabled));
}

namespace {

void Write(HKEY hRoot, const std::string& strKey, const char* pszValue, DWORD dwType, const void* pData, DWORD cbData)
{
    HKEY hKey = nullptr;
    // A failed ASSERT returns only from Write, so the caller goes on.
    ASSERT_EQ(RegCreateKeyEx(hRoot, strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS)
        << strKey;
    EXPECT_EQ(RegSetValueEx(hKey, pszValue, 0, dwType, static_cast<const BYTE*>(pData), cbData), ERROR_SUCCESS);
    RegCloseKey(hKey);
}

} // namespace

void CIoCheckTest::WriteSz(HKEY hRoot, const std::string& strKey, const char* pszValue, const std::string& strData)
{
    // The size includes the terminating zero, as REG_SZ data carries it.
    Write(hRoot, strKey, pszValue, REG_SZ, strData.c_str(), static_cast<DWORD>(strData.size() + 1));
}

void CIoCheckTest::WriteDword(HKEY hRoot, const std::string& strKey, const char* pszValue, DWORD dwData)
{
    Write(hRoot, strKey, pszValue, REG_DWORD, &dwData, sizeof dwData);
}

void CIoCheckTest::WriteDeviceEntry(const std::string& strSubKey, const std::string& strPort,
                                    const std::string& strDescription)
{
    StiTestWriteDevice(strSubKey, strPort, STI_GENERIC_DRIVER_CLASS, strDescription);
}

std::vector<std::string> CIoCheckTest::DeviceEntries()
{
    std::vector<std::string> astrEntries;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, IMAGE_KEY.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return astrEntries;
    char szName[MAX_PATH];
    // RegEnumKeyEx overwrites cchName with the length of the name it found, so the loop resets it
    // before each call. A missing list key gives an empty vector.
    DWORD cchName = sizeof szName;
    for (DWORD i = 0; RegEnumKeyEx(hKey, i, szName, &cchName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, cchName = sizeof szName)
        astrEntries.emplace_back(szName);
    RegCloseKey(hKey);
    return astrEntries;
}
