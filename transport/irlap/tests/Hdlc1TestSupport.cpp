/*
 * Test helpers: one stores a DWORD value under the serial transport server's registry key, the
 * other polls the pseudo-terminal until its output speed matches.
 */
#include "Hdlc1TestSupport.h"

#include <orv/testing/OrvPty.h>
#include <orv/testing/OrvTest.h>

void SetOrv3001Value(const char* pszValue, DWORD dwData)
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\Orv3001.dll", pszValue, dwData);
}

bool AwaitRate(const COrvPty& pty, speed_t speed)
{
    return OrvEventually([&] {
        const termios t = pty.LineSettings();
        return cfgetospeed(&t) == speed;
    });
}
