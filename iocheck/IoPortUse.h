// Whether a port the port checker lists can be received on, and why infrared cannot: the one rule
// of the configuration utility's communication page and of the settings command orv-config, so
// that neither sets up a port the broker then fails to open.
#pragma once

#include <orv/platform/Types.h>

struct OrvIoPort;

// A port can be used when it has a still-image device of this system and its hardware is
// available or held by this system, for its kind: a serial port that can be opened (free, or held
// by this system or another program), an infrared port with its COM port.
bool IoPortIsUsable(const OrvIoPort& in_port);

// Why the infrared port cannot be used (eUsable: it can). NULL: the checker lists none.
enum class EInfraredUse { eUsable, eNotAvailable, eNoService, eSwitchedOff };
EInfraredUse IoPortInfraredUse(const OrvIoPort* in_pIrPort);
