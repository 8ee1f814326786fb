// A module for the loader's tests. Its hooks write "attach <file>" and "detach <file>" lines to
// $ORV_ROOT/hooks.log, so that a test sees when and how often they ran.
#include "TestModule.h"

#include <orv/platform/Folders.h>

#include <fstream>
#include <string>

namespace {

void NoteHook(const char* pszHook)
{
    char szFile[MAX_PATH];
    if (GetModuleFileName(OrvThisModule(), szFile, sizeof szFile) == 0)
        return;
    const std::string strFile = szFile;
    std::ofstream(OrvRootFolder() + "/hooks.log", std::ios::app)
        << pszHook << ' ' << strFile.substr(strFile.find_last_of('/') + 1) << '\n';
}

} // namespace

extern "C" int OrvModuleAttach() noexcept
{
    NoteHook("attach");
#ifdef ORV_TEST_REFUSE_ATTACH
    return 0;
#else
    return 1;
#endif
}

extern "C" void OrvModuleDetach() noexcept
{
    NoteHook("detach");
}

extern "C" void TestModuleSetState(int iState) noexcept
{
    g_iTestModuleState = iState;
}

extern "C" int TestModuleGetState() noexcept
{
    return g_iTestModuleState;
}

extern "C" HMODULE TestModuleSelf() noexcept
{
    return OrvThisModule();
}

extern "C" HMODULE TestModuleLoad(const char* pszPath) noexcept
{
    return LoadLibrary(pszPath);
}

extern "C" BOOL TestModuleFree(HMODULE hModule) noexcept
{
    return FreeLibrary(hModule);
}

extern "C" HRESULT TestModuleCreate(REFCLSID rclsid, REFIID riid, void** ppv) noexcept
{
    return CoCreateInstance(rclsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
}

extern "C" int TestModuleUnlisted() noexcept
{
    return 1;
}
