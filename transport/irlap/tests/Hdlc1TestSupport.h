// What the tests of the serial link share.
#pragma once

#include <orv/platform/Types.h>

#include <termios.h>

class COrvPty;

// A DWORD setting of the serial transport server, read at Hdlc1Init.
void SetOrv3001Value(const char* pszValue, DWORD dwData);

// Whether the port sets the line rate, as the far side of the pseudo-terminal reads it.
bool AwaitRate(const COrvPty& pty, speed_t speed);
