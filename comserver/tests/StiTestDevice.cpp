#include "StiTestDevice.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/testing/OrvTest.h>

#include <gtest/gtest.h>

void StiTestRegisterDriver()
{
    std::string strFolder;
    ASSERT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    const HMODULE hDriver = LoadLibrary((strFolder + "OrvTstDrv.so").c_str());
    ASSERT_NE(hDriver, nullptr);
    const auto pfnRegister = reinterpret_cast<HRESULT (*)() noexcept>(GetProcAddress(hDriver, "DllRegisterServer"));
    ASSERT_NE(pfnRegister, nullptr);
    EXPECT_EQ(pfnRegister(), S_OK);
    FreeLibrary(hDriver);
}

void StiTestWriteDevice(const std::string& strSubKey, const std::string& strPort, const std::string& strUsdClass,
                        const std::string& strDescription)
{
    const std::string strKey = "SOFTWARE\\Orvane\\Vellora\\Shared\\Image\\" + strSubKey;
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, strKey, "Capabilities", 3);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strKey, "CreateFileName", strPort);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, strKey, "DeviceSubType", 0);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, strKey, "DeviceType", 1);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strKey, "DeviceDesc", strDescription);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strKey, "FriendlyName", strDescription);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strKey, "Vendor", "Orvane Company");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strKey, "UsdClass", strUsdClass);
}
