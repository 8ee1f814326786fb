#include "IoCheckTestSupport.h"

#include <orv/platform/Folders.h>

#include "common/LogClient.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

ORV_LOG_MODULE_TEXT("IOCHECKTESTS");

void CIoCheckTest::SetUp()
{
    CLoggedTest::SetUp();
    ASSERT_EQ(DynOrvIo1Load(&m_pfnDeleteCustomStiReg, &m_pfnEnumPorts, &m_pfnGetStatus, &m_pfnSetReleaseLogging),
              S_OK);
}

void CIoCheckTest::TearDown()
{
    if (m_pfnEnumPorts != nullptr) {
        EXPECT_EQ(DynOrvIo1Unload(), S_OK);
    }
    m_aPorts.clear();
    unsetenv("ORV_WINDOWS_FAMILY");
    unsetenv("ORV_TEST_STI");
    unsetenv("ORV_TEST_STI_GATE");
    CLoggedTest::TearDown();
}

HRESULT CIoCheckTest::EnumPort(DWORD dwIndex, OrvIoPort& out_port) const
{
    out_port = OrvIoPort{};
    out_port.dwSize = sizeof out_port;
    return m_pfnEnumPorts(dwIndex, &out_port);
}

std::vector<std::string> CIoCheckTest::Enumerate(HRESULT* phr) const
{
    std::vector<std::string> astrPorts;
    OrvIoPort port{};
    HRESULT hr = S_OK;
    for (DWORD dwIndex = 0; (hr = EnumPort(dwIndex, port)) == S_OK; ++dwIndex)
        astrPorts.push_back(PortText(port));
    if (phr != nullptr)
        *phr = hr;
    else
        EXPECT_EQ(hr, ORVIO_HR_NO_MORE_ITEMS);
    return astrPorts;
}

COrvPty& CIoCheckTest::AddPort(const std::string& strName)
{
    m_aPorts.emplace_back(strName, std::make_unique<COrvPty>(strName));
    return *m_aPorts.back().second;
}

void CIoCheckTest::RemovePort(const std::string& strName)
{
    std::string strFolder;
    ASSERT_EQ(OrvDeviceFolder(strFolder), ERROR_SUCCESS);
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
    if (iEnabled >= 0)
        WriteDword(HKEY_CURRENT_USER, "Control Panel\\Infrared", "IrEnabled", static_cast<DWORD>(iEnabled));
}

namespace {

void Write(HKEY hRoot, const std::string& strKey, const char* pszValue, DWORD dwType, const void* pData, DWORD cbData)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(hRoot, strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS)
        << strKey;
    EXPECT_EQ(RegSetValueEx(hKey, pszValue, 0, dwType, static_cast<const BYTE*>(pData), cbData), ERROR_SUCCESS);
    RegCloseKey(hKey);
}

} // namespace

void CIoCheckTest::WriteSz(HKEY hRoot, const std::string& strKey, const char* pszValue, const std::string& strData)
{
    Write(hRoot, strKey, pszValue, REG_SZ, strData.c_str(), static_cast<DWORD>(strData.size() + 1));
}

void CIoCheckTest::WriteDword(HKEY hRoot, const std::string& strKey, const char* pszValue, DWORD dwData)
{
    Write(hRoot, strKey, pszValue, REG_DWORD, &dwData, sizeof dwData);
}

void CIoCheckTest::WriteDeviceEntry(const std::string& strSubKey, const std::string& strPort,
                                    const std::string& strDescription)
{
    const std::string strKey = IMAGE_KEY + "\\" + strSubKey;
    WriteDword(HKEY_LOCAL_MACHINE, strKey, "Capabilities", 3);
    WriteSz(HKEY_LOCAL_MACHINE, strKey, "CreateFileName", strPort);
    WriteDword(HKEY_LOCAL_MACHINE, strKey, "DeviceSubType", 0);
    WriteDword(HKEY_LOCAL_MACHINE, strKey, "DeviceType", 1);
    WriteSz(HKEY_LOCAL_MACHINE, strKey, "DeviceDesc", strDescription);
    WriteSz(HKEY_LOCAL_MACHINE, strKey, "FriendlyName", strDescription);
    WriteSz(HKEY_LOCAL_MACHINE, strKey, "Vendor", "Orvane Company");
    WriteSz(HKEY_LOCAL_MACHINE, strKey, "UsdClass", "{6e2a9110-7d31-11d0-9c55-02a1b3c4d5e6}");
}

std::vector<std::string> CIoCheckTest::DeviceEntries()
{
    std::vector<std::string> astrEntries;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, IMAGE_KEY.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return astrEntries;
    char szName[MAX_PATH];
    DWORD cchName = sizeof szName;
    for (DWORD i = 0; RegEnumKeyEx(hKey, i, szName, &cchName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, cchName = sizeof szName)
        astrEntries.emplace_back(szName);
    RegCloseKey(hKey);
    return astrEntries;
}
