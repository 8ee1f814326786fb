#include <orv/platform/OsVersion.h>

#include <orv/platform/LastError.h>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(OsVersion, TheFamilyComesFromTheEnvironment)
{
    struct Case { const char* pszFamily; BOOL bResult; DWORD dwPlatformId, dwMajor, dwMinor; };
    const Case aCases[] = {
        {nullptr, TRUE, VER_PLATFORM_WIN32_NT, 5, 0},
        {"", TRUE, VER_PLATFORM_WIN32_NT, 5, 0},
        {"nt5", TRUE, VER_PLATFORM_WIN32_NT, 5, 0},
        {"nt4", TRUE, VER_PLATFORM_WIN32_NT, 4, 0},
        {"9x", TRUE, VER_PLATFORM_WIN32_WINDOWS, 4, 10},
        {"NT5", FALSE, 0, 0, 0},
        {"xp", FALSE, 0, 0, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszFamily == nullptr ? "unset" : c.pszFamily);
        if (c.pszFamily == nullptr)
            unsetenv("ORV_WINDOWS_FAMILY");
        else
            setenv("ORV_WINDOWS_FAMILY", c.pszFamily, 1);
        OSVERSIONINFO version{};
        version.dwOSVersionInfoSize = sizeof version;
        EXPECT_EQ(GetVersionEx(&version), c.bResult);
        if (c.bResult) {
            EXPECT_EQ(version.dwPlatformId, c.dwPlatformId);
            EXPECT_EQ(version.dwMajorVersion, c.dwMajor);
            EXPECT_EQ(version.dwMinorVersion, c.dwMinor);
        } else {
            EXPECT_EQ(GetLastError(), ERROR_BAD_ENVIRONMENT);
        }
    }
    unsetenv("ORV_WINDOWS_FAMILY");
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof version - 1;
    EXPECT_FALSE(GetVersionEx(&version));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}
