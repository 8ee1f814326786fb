#include "Hdlc1TestSupport.h"

#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Time.h>
#include <orv/testing/OrvPty.h>

#include <gtest/gtest.h>

void SetServerValue(const char* pszValue, DWORD dwData)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\Orv3001.dll", 0, nullptr,
                             REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(hKey, pszValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwData), sizeof dwData),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

bool AwaitRate(const COrvPty& pty, speed_t speed)
{
    const ULONGLONG ullEnd = GetTickCount64() + 5000;
    for (;;) {
        const termios t = pty.LineSettings();
        if (cfgetospeed(&t) == speed)
            return true;
        if (GetTickCount64() >= ullEnd)
            return false;
        Sleep(5);
    }
}
