/*
 * Tests that GetVersionEx reports the Windows version family chosen by the ORV_WINDOWS_FAMILY
 * environment variable. Unset or empty gives the same answer as "nt5". An unknown family fails
 * with ERROR_BAD_ENVIRONMENT, and a zero size field fails with ERROR_INVALID_PARAMETER. The
 * variable is changed inside the test process and removed at the end.
 */
#include <orv/platform/OsVersion.h>

#include <orv/platform/LastError.h>
#include <orv/testing/OrvTest.h>

#include <cstdlib>
#include <string>

TEST(OsVersion, ReportsTheFamilyTheEnvironmentNames)
{
    struct Case {
        const char* pszFamily;   // NULL: unset
        DWORD dwPlatformId, dwMajor, dwMinor;
        std::string strCsdVersion;
    };
    const Case aCases[] = {
        {nullptr, VER_PLATFORM_WIN32_NT, 5, 0, "Service Pack 4"},
        {"", VER_PLATFORM_WIN32_NT, 5, 0, "Service Pack 4"},
        {"nt5", VER_PLATFORM_WIN32_NT, 5, 0, "Service Pack 4"},
        {"nt4", VER_PLATFORM_WIN32_NT, 4, 0, "Service Pack 6"},
        {"nt3", VER_PLATFORM_WIN32_NT, 3, 51, "Service Pack 5"},
        {"9x", VER_PLATFORM_WIN32_WINDOWS, 4, 10, " A "},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszFamily != nullptr ? c.pszFamily : "unset");
        if (c.pszFamily != nullptr)
            ASSERT_EQ(setenv("ORV_WINDOWS_FAMILY", c.pszFamily, 1), 0);
        else
            unsetenv("ORV_WINDOWS_FAMILY");
        OSVERSIONINFO info{};
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(GetVersionEx(&info));
        EXPECT_EQ(info.dwPlatformId, c.dwPlatformId);
        EXPECT_EQ(info.dwMajorVersion, c.dwMajor);
        EXPECT_EQ(info.dwMinorVersion, c.dwMinor);
        EXPECT_EQ(info.szCSDVersion, c.strCsdVersion);
    }
    // "NT5" differs from the accepted "nt5" only in case, so family names are compared with case.
    ASSERT_EQ(setenv("ORV_WINDOWS_FAMILY", "NT5", 1), 0);
    OSVERSIONINFO info{};
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_FALSE(GetVersionEx(&info)) << "an unknown family is refused, not guessed";
    EXPECT_EQ(GetLastError(), ERROR_BAD_ENVIRONMENT);
    unsetenv("ORV_WINDOWS_FAMILY");

    // The variable is unset here, so this failure comes from the zero size alone.
    info.dwOSVersionInfoSize = 0;
    EXPECT_FALSE(GetVersionEx(&info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
