/*
 * Tests LoadString and the string tables declared with ORV_STRING_TABLE, both the test program's
 * own table and one in the separately loaded OrvTestStrings.so. The first test pins down the copy,
 * truncation and error rules. The second looks tables up by module handle, calls the module's
 * exported functions to see which resource module it reads, and checks that AfxSetResourceHandle
 * redirects lookups and that a freed module's table is gone.
 */
#include <orv/platform/StringTable.h>

#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>

#include <orv/testing/OrvTest.h>

#include <string>
#include <vector>

// The program's own table: id 2 is two-byte UTF-8 text, and id 3 is empty text that still exists.
ORV_STRING_TABLE({
    {1, "program one"},
    {2, "Caf\xC3\xA9"},
    {3, ""},
});

namespace {

using PFNLOAD = int (*)(UINT, char*, int) noexcept;
using PFNSETRESOURCE = void (*)(HINSTANCE) noexcept;

std::string StringsModule()
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    // The module is looked for beside the test program.
    return strFolder + "OrvTestStrings.so";
}

} // namespace

class StringTable : public COrvTest {};

TEST_F(StringTable, LoadStringCopiesTheTextOrAsMuchAsFits)
{
    struct Case { const char* pszName; UINT uID; int cchBuffer, iResult; DWORD dwError; std::string strText; };
    // Counts are in bytes, so the five bytes of id 2 give 5. A buffer of 8 keeps 7 characters plus
    // the terminator, and a buffer of 1 gives an empty string with no error. An unknown id or a
    // buffer of 0 fails and leaves the buffer untouched.
    const Case aCases[] = {
        {"whole text", 1, 32, 11, 0, "program one"},
        {"bytes of UTF-8 text", 2, 32, 5, 0, "Caf\xC3\xA9"},
        {"cut to the buffer, terminated", 1, 8, 7, 0, "program"},
        {"room for the terminator only", 1, 1, 0, 0, ""},
        {"empty text", 3, 32, 0, 0, ""},
        {"no such number", 99, 32, 0, ERROR_RESOURCE_NAME_NOT_FOUND, "kept"},
        {"no room at all", 1, 0, 0, ERROR_INVALID_PARAMETER, "kept"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        char szBuffer[32] = "kept";
        // Clearing the last error first proves that successful calls leave it at zero.
        SetLastError(0);
        EXPECT_EQ(LoadString(OrvThisModule(), c.uID, szBuffer, c.cchBuffer), c.iResult);
        EXPECT_EQ(GetLastError(), c.dwError);
        EXPECT_EQ(std::string(szBuffer), c.strText);
    }
    char szBuffer[8];
    EXPECT_EQ(LoadString(OrvThisModule(), 1, nullptr, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The address of a stack buffer is a handle of no module.
    EXPECT_EQ(LoadString(reinterpret_cast<HINSTANCE>(szBuffer), 1, szBuffer, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND) << "a handle of no module";
}

TEST_F(StringTable, EachModuleHasItsTableWhileLoadedAndChoosesItsResourceModule)
{
    const HMODULE hModule = LoadLibrary(StringsModule().c_str());
    ASSERT_NE(hModule, nullptr);
    const auto pfnLoad = reinterpret_cast<PFNLOAD>(GetProcAddress(hModule, "TestStringsLoad"));
    const auto pfnSetResource = reinterpret_cast<PFNSETRESOURCE>(GetProcAddress(hModule, "TestStringsSetResource"));
    ASSERT_NE(pfnLoad, nullptr);
    ASSERT_NE(pfnSetResource, nullptr);

    // Ids are listed in ascending order, and each module has only its own.
    EXPECT_EQ(OrvStringTableIds(hModule), (std::vector<UINT>{1, 7}));
    EXPECT_EQ(OrvStringTableIds(OrvThisModule()), (std::vector<UINT>{1, 2, 3}));
    char szText[32];
    // The same id 1 holds different text in each module.
    ASSERT_EQ(LoadString(hModule, 1, szText, sizeof szText), 10);
    EXPECT_STREQ(szText, "module one");
    ASSERT_EQ(pfnLoad(7, szText, sizeof szText), 18);
    EXPECT_STREQ(szText, "only in the module");

    // The module reads the program's table once it names it; the program's own choice stays.
    pfnSetResource(OrvThisModule());
    ASSERT_EQ(pfnLoad(1, szText, sizeof szText), 11);
    EXPECT_STREQ(szText, "program one");
    // Once the module reads the program's table, the module's own id 7 is no longer found.
    EXPECT_EQ(pfnLoad(7, szText, sizeof szText), 0);
    // The module's choice does not change the resource handle the program sees.
    EXPECT_EQ(AfxGetResourceHandle(), OrvThisModule());
    AfxSetResourceHandle(hModule);
    ASSERT_EQ(LoadString(AfxGetResourceHandle(), 7, szText, sizeof szText), 18);
    // A null resource handle goes back to the program's own module.
    AfxSetResourceHandle(nullptr);
    EXPECT_EQ(AfxGetResourceHandle(), OrvThisModule());

    ASSERT_TRUE(FreeLibrary(hModule));
    EXPECT_EQ(LoadString(hModule, 1, szText, sizeof szText), 0) << "an unloaded module's table is gone";
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_TRUE(OrvStringTableIds(hModule).empty());
}
