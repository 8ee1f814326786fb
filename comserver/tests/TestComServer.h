// What the skeleton's tests know of their test server OrvTstCom.so.
#pragma once

#include <orv/platform/Guid.h>

// In the system's pattern, a number no deliverable uses.
// {6E2A91F0-7D31-11D0-9C55-02A1B3C4D5E6}
constexpr CLSID CLSID_OrvTestUsd = {0x6E2A91F0, 0x7D31, 0x11D0, {0x9C, 0x55, 0x02, 0xA1, 0xB3, 0xC4, 0xD5, 0xE6}};
