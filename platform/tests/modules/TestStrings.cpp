// A module with a string table of its own, for the string table's tests: it loads texts from its
// resource module, which the test may point elsewhere.
#include <orv/platform/StringTable.h>

ORV_STRING_TABLE({
    {1, "module one"},
    {7, "only in the module"},
});

extern "C" ORV_EXPORT int TestStringsLoad(UINT uID, char* pszBuffer, int cchBufferMax) noexcept
{
    return LoadString(AfxGetResourceHandle(), uID, pszBuffer, cchBufferMax);
}

extern "C" ORV_EXPORT void TestStringsSetResource(HINSTANCE hResource) noexcept
{
    AfxSetResourceHandle(hResource);
}
