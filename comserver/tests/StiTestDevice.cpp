/*
 * Helpers for the still-image tests: they register the test driver, write device and bus server
 * entries under HKEY_LOCAL_MACHINE, and wrap the dynamically loaded still-image client in
 * CStiTestService for creating devices. They report through gtest, and a failing ASSERT returns
 * only from the helper, not from the calling test.
 */
#include "StiTestDevice.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/testing/OrvTest.h>

#include "comserver/BusServer1.h"
#include "comserver/DynOrvSti1.h"

#include <gtest/gtest.h>

#include <filesystem>

void StiTestRegisterDriver()
{
    std::string strFolder;
    ASSERT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    // The test driver is loaded from the program's own folder, called once for registration and
    // freed again.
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
    // Each device gets a subkey of its own, named by strSubKey, below the shared image key.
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

std::string StiTestProgramName()
{
    // Left empty when GetModuleFileName fails; the EXPECT records the failure and the function
    // goes on.
    char szProgram[MAX_PATH] = "";
    EXPECT_GT(GetModuleFileName(nullptr, szProgram, sizeof szProgram), 0u);
    return std::filesystem::path(szProgram).filename().string();
}

void StiTestWriteBusServer(const std::string& strFileName, const std::string& strCommandLine)
{
    std::string strFolder;
    ASSERT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    // Every value is rewritten on each call, so a later call replaces an earlier configuration.
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "ShowWindow", 0);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "ClassName", STI_TEST_BROKER_CLASS);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "WindowName", "OV Vellora I/O Broker");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "PathName", strFolder);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "FileName", strFileName);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "CommandLine", strCommandLine);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "StartupMessage", STI_TEST_STARTUP_MESSAGE);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "CommandMessage", STI_TEST_COMMAND_MESSAGE);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "ShutdownMessage", STI_TEST_SHUTDOWN_MESSAGE);
}

CStiTestService::CStiTestService()
{
    PFNSTICREATEINSTANCE pfnStiCreateInstance = nullptr;
    m_hrLoad = DynOrvSti1Load(&pfnStiCreateInstance);
    EXPECT_EQ(m_hrLoad, S_OK);
    IStillImageW* pSti = nullptr;
    if (SUCCEEDED(m_hrLoad)) {
        // On a failed load no instance is made and m_pSti holds null.
        EXPECT_EQ(pfnStiCreateInstance(OrvThisModule(), STI_VERSION, &pSti, nullptr), S_OK);
    }
    m_pSti.Reset(pSti);
}

CStiTestService::~CStiTestService()
{
    // The interface is released before the library whose code backs it is unloaded.
    m_pSti.Reset();
    // Unloads only after a successful load, pairing each unload with its load.
    if (SUCCEEDED(m_hrLoad))
        DynOrvSti1Unload();
}

HRESULT CStiTestService::CreateDevice(const std::u16string& wstrName, CUniqueComPtr<IStiDevice>& out_pDevice)
{
    std::u16string wstrCopy = wstrName;   // the interface takes the name as a writable text
    IStiDevice* pDevice = nullptr;
    const HRESULT hr = m_pSti->CreateDevice(wstrCopy.data(), STI_DEVICE_CREATE_BOTH, &pDevice, nullptr);
    // Takes whatever pointer CreateDevice left, null when none, whatever hr says.
    out_pDevice.Reset(pDevice);
    return hr;
}
