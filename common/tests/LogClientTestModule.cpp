// A module of the glue's tests: a shared library with its own copy of the helper library, whose
// module text preset comes from the build (ORV_TEST_MODULE_TEXT).
#include "common/LastHr.h"
#include "common/LogClient.h"

ORV_LOG_MODULE_TEXT(ORV_TEST_MODULE_TEXT);

#define TEST_MODULE_API extern "C" __attribute__((visibility("default")))

TEST_MODULE_API HRESULT TestModuleLog(const char* in_pszText)
{
    return LogStatusDev("%s", in_pszText);
}

TEST_MODULE_API HRESULT TestModuleLogInit()
{
    return LogInit(nullptr, 3, nullptr, nullptr);
}

TEST_MODULE_API HRESULT TestModuleLastHrSet(HRESULT in_hr)
{
    return LastHrSet(in_hr);
}

TEST_MODULE_API HRESULT TestModuleLastHrGet()
{
    return LastHrGet();
}
