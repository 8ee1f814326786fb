// Where the configuration utility keeps its settings and those of the broker it writes, all in the
// local-machine hive.
#pragma once

#include <orv/platform/Types.h>

// The utility's own key and the keys below it (written by CKUtilRegSrvr).
constexpr const char* KUTIL_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKUtil";
constexpr const char* KUTIL_KEY_DEBUG = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKUtil\\Debug";
constexpr const char* KUTIL_KEY_INTER_PROC_MESSAGES =
    "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKUtil\\InterProcMessages";
constexpr const char* KUTIL_KEY_CONTACTING_OV = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKUtil\\ContactingOV";
constexpr const char* KUTIL_KEY_HOW_DO_I = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKUtil\\HowDoI";

// The broker's keys the utility writes to: where the broker's tray icon finds the utility, and
// the broker's communication settings, which the communication page chooses.
constexpr const char* IOB_KEY_TRAY_ICON = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\TrayIcon";
constexpr const char* IOB_KEY_COMM = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\Communication";

// The utility's DebugSetup flag, from its "Debug" key at start-up: with 1 the settings its dialogs
// read are logged.
inline DWORD g_dwDebugSetup = 0;
