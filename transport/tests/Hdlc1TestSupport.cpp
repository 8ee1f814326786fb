/*
 * Helpers for the serial chain tests: one writes a DWORD setting for Orv3001 into the registry,
 * and one waits for a pseudo-terminal's line rate to change.
 */
#include "Hdlc1TestSupport.h"

#include <orv/platform/Time.h>
#include <orv/testing/OrvPty.h>
#include <orv/testing/OrvTest.h>

void SetOrv3001Value(const char* pszValue, DWORD dwData)
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\Orv3001.dll", pszValue, dwData);
}

bool AwaitRate(const COrvPty& pty, speed_t speed)
{
    // The deadline is five seconds. The rate is read before the deadline is checked, so a match on
    // the last poll still counts.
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
