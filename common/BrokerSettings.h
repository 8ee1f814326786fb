// The broker's settings that its parts share: the registry keys and values they read, and the
// debug settings read once at start-up.
#pragma once

#include <orv/platform/Types.h>

// HKLM: the broker's own settings, each group in a subkey.
constexpr const char* IOB_KEY_BROKER = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1";
constexpr const char* IOB_KEY_DEBUG = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\Debug";
// The tray icon: IconInTray (DWORD 0 or 1) and PathToKUtil (the configuration utility).
constexpr const char* IOB_KEY_TRAY_ICON = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\TrayIcon";
constexpr const char* IOB_KEY_INTER_PROC_MESSAGES =
    "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\InterProcMessages";

// HKLM: where received documents go.
constexpr const char* IOB_KEY_RECEIVED_DOCUMENTS = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments";
constexpr const char* IOB_VALUE_PATH_TO_PLUGINS = "PathToPlugins";       // REG_SZ: the plug-ins' folder
constexpr const char* IOB_VALUE_SEL_ACTION_PLUGIN = "SelActionPlugin";   // REG_SZ: the action plug-in's file

// DebugSetup of the broker's "Debug" key: 1 logs the values the broker reads ("Status   Debug  ").
// Set once at start-up, before any window exists; read on the user-interface thread.
inline DWORD g_dwDebugSetup = 0;

// DebugLocking of the broker's "Debug" key: handed to the OBEX server's client wrapper as its
// lock-logging switch. Set once at start-up, as g_dwDebugSetup.
inline DWORD g_dwDebugLocking = 0;

// HKLM: the selected port and its communication settings.
constexpr const char* IOB_KEY_COMMUNICATION = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\Communication";
