// The messages between the broker and the configuration utility, all posted or sent between the
// two programs' main windows by registered name: the utility registers its window, asks for
// changes, and the broker tells the registered window what changed. Only numbers travel.
//
//   "Register KUtil with IOB", utility to broker: wParam the utility's window, lParam
//       KUTIL_REGISTER or KUTIL_UNREGISTER.
//   "KUtil Request for Config Update", utility to broker: wParam TRAY_STATUS (lParam 1 show, 2 hide
//       the tray icon), PORT_STATUS (1 enable, 2 disable communication) or PORT_CONFIG (1 a new port
//       was chosen, 2 a new highest serial rate). The broker's handler answers 1, or 0 for a
//       request it refused.
//   "IOB Notice of Config Update", broker to the registered utility: wParam TRAY_STATUS (1 icon
//       shown, 2 hidden), PORT_STATUS (the port's PortState) or IOB_CLOSING (0).
#pragma once

#include <orv/platform/Types.h>

constexpr const char* KUTIL_REGISTER_MSG = "Register KUtil with IOB";
constexpr const char* KUTIL_CONFIG_UPDATE_MSG = "KUtil Request for Config Update";
constexpr const char* IOB_CONFIG_NOTICE_MSG = "IOB Notice of Config Update";

constexpr LPARAM KUTIL_REGISTER = 1;
constexpr LPARAM KUTIL_UNREGISTER = 2;

// The codes (wParam) of the requests and notices.
constexpr WPARAM TRAY_STATUS = 1;
constexpr WPARAM PORT_STATUS = 2;
constexpr WPARAM PORT_CONFIG = 3;
constexpr WPARAM IOB_CLOSING = 255;

// The values (lParam) of TRAY_STATUS, PORT_STATUS and PORT_CONFIG requests.
constexpr LPARAM TRAY_SHOW = 1;
constexpr LPARAM TRAY_HIDE = 2;
constexpr LPARAM PORT_ENABLE = 1;
constexpr LPARAM PORT_DISABLE = 2;
constexpr LPARAM PORT_NEW_PORT = 1;
constexpr LPARAM PORT_NEW_RATE = 2;
