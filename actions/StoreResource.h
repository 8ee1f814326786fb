// Numbers of the store action's resources: its strings (the plug-in's own table, or its language
// library's) and the controls of its settings panel (dialog 177).
#pragma once

#include <orv/platform/Types.h>

// Strings.
constexpr UINT IDS_STORE_DESCRIPTION = 1;
constexpr UINT IDS_STORE_QUEUE_FOLDER = 3;      // "STFADocs"
constexpr UINT IDS_STORE_EXTENSION = 4;         // "KTF"
constexpr UINT IDS_STORE_VIEW_MOST_RECENT = 5;  // "/ViewMostRecent"
constexpr UINT IDS_STORE_QUEUE_NOT_YOURS = 6;   // why a session is declined: the queue folder is another user's
constexpr UINT IDS_STORE_BAD_EXTENSION = 7;     // why a session is declined: STFAExtension cannot name files
constexpr UINT IDS_STORE_GROUP = 10000;         // "Interactive Save-to-File"
constexpr UINT IDS_STORE_TEXT = 10001;          // what the assistant lets the user do
constexpr UINT IDS_STORE_OPEN_NOW = 10002;      // "Open Now"

// The controls of the settings panel.
constexpr int IDC_STORE_TEXT = 1058;
constexpr int IDC_STORE_GROUP = 1059;
constexpr int IDC_STORE_OPEN_NOW = 1060;
constexpr int IDC_STORE_PICTURE = 1061;         // bitmap 182
