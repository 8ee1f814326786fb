// What the tests share with the panel test plug-in (VpiPanelTest.vpi).
#pragma once

#include <orv/platform/Types.h>

constexpr UINT VPI_PANEL_IDS_RETAIN = 1;

// The panel's check box.
constexpr int VPI_PANEL_IDC_RETAIN = 1004;

// The message the panel posts to its parent on every change (wParam and lParam 0).
constexpr const char* VPI_PANEL_MODIFIED_MSG = "OVVelloraKUtil-SettingsModifiedMsg";
