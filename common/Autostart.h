// The broker's start at login, for the user: the desktop starts it from the XDG autostart entry
// "orvane-OrvIOB1.desktop". The Debian package brings that entry for every user, in the system's
// autostart folder (${XDG_CONFIG_DIRS:-/etc/xdg}/autostart); a user's own installation writes it
// into the user's (${XDG_CONFIG_HOME:-~/.config}/autostart). An entry of that name in the user's
// folder that says Hidden=true keeps the desktop from starting the broker for this user alone;
// orv-setup keeps that line when it writes the entry again.
//
// The setup wizard at login, orv-config autostart and the choice of a port use it.
#pragma once

#include <orv/platform/Types.h>

// Whether the desktop starts the broker at login for this user: an entry is there, not hidden.
bool AutostartIsOn();

// Turns the start at login on or off for this user: 0, or a Win32 error (ERROR_FILE_NOT_FOUND when
// no entry starts the broker at login: no installation was registered for the user).
[[nodiscard]] DWORD AutostartSet(bool bOn);
