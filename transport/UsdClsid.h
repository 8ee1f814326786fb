// The classes of the generic still-image driver, which the still-image emulation creates for the
// system's devices, and of the transport servers, which the driver creates by port name.
#pragma once

#include <orv/platform/Guid.h>

// {6E2A9110-7D31-11D0-9C55-02A1B3C4D5E6}: the generic still-image driver, Orv0001.
constexpr CLSID CLSID_Orv0001 = {0x6E2A9110, 0x7D31, 0x11D0, {0x9C, 0x55, 0x02, 0xA1, 0xB3, 0xC4, 0xD5, 0xE6}};
// {6E2A9112-7D31-11D0-9C55-02A1B3C4D5E6}: the infrared server, Orv2001.
constexpr CLSID CLSID_Orv2001 = {0x6E2A9112, 0x7D31, 0x11D0, {0x9C, 0x55, 0x02, 0xA1, 0xB3, 0xC4, 0xD5, 0xE6}};
// {6E2A9113-7D31-11D0-9C55-02A1B3C4D5E6}: the serial server, Orv3001.
constexpr CLSID CLSID_Orv3001 = {0x6E2A9113, 0x7D31, 0x11D0, {0x9C, 0x55, 0x02, 0xA1, 0xB3, 0xC4, 0xD5, 0xE6}};
