// What the port checker's parts share besides the port list: whether its status lines are written.
#pragma once

// Set by OrvIoSetReleaseLogging; the status-level lines of the whole checker are written only while
// it is on, its failures always.
bool OrvIoReleaseLogging() noexcept;
