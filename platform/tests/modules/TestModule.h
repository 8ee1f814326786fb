// The entry points of the loader's test modules (OrvTestModA.so, OrvTestModB.vpi, and
// OrvTestRefuse.so whose attach refuses) and of the test COM server (OrvTestCom.so).
#pragma once

#include <orv/platform/Com.h>
#include <orv/platform/Module.h>

// A global of a static helper library linked into each test module.
extern int g_iTestModuleState;

extern "C" ORV_EXPORT void TestModuleSetState(int iState) noexcept;
extern "C" ORV_EXPORT int TestModuleGetState() noexcept;
extern "C" ORV_EXPORT HMODULE TestModuleSelf() noexcept;
// The loader and COM called from code inside a module.
extern "C" ORV_EXPORT HMODULE TestModuleLoad(const char* pszPath) noexcept;
extern "C" ORV_EXPORT BOOL TestModuleFree(HMODULE hModule) noexcept;
extern "C" ORV_EXPORT HRESULT TestModuleCreate(REFCLSID rclsid, REFIID riid, void** ppv) noexcept;
// Marked for export but left out of the module's list: it must stay hidden.
extern "C" ORV_EXPORT int TestModuleUnlisted() noexcept;

using PFNTESTSETSTATE = void (*)(int) noexcept;
using PFNTESTGETSTATE = int (*)() noexcept;
using PFNTESTSELF = HMODULE (*)() noexcept;
using PFNTESTLOAD = HMODULE (*)(const char*) noexcept;
using PFNTESTFREE = BOOL (*)(HMODULE) noexcept;
using PFNTESTCREATE = HRESULT (*)(REFCLSID, REFIID, void**) noexcept;

// The test server's class and its one interface.
// {B7F0C3A2-5E41-4D8B-9A6C-2F1E0D3C4B5A}
constexpr CLSID CLSID_OrvTestObject = {0xB7F0C3A2, 0x5E41, 0x4D8B, {0x9A, 0x6C, 0x2F, 0x1E, 0x0D, 0x3C, 0x4B, 0x5A}};
// {B7F0C3A3-5E41-4D8B-9A6C-2F1E0D3C4B5A}
constexpr IID IID_ITestValue = {0xB7F0C3A3, 0x5E41, 0x4D8B, {0x9A, 0x6C, 0x2F, 0x1E, 0x0D, 0x3C, 0x4B, 0x5A}};

class ITestValue : public IUnknown {
public:
    virtual LONG GetValue() = 0;   // always TEST_VALUE

protected:
    ~ITestValue() = default;
};

constexpr LONG TEST_VALUE = 42;
