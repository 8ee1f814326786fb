// A host's page for the tests of plug-in settings panels: a heading above the place of the panel,
// in a widget whose window counts the settings-modified messages the panel posts to it.
#pragma once

#include <orv/platform/Window.h>
#include <orv/ui/WidgetWindow.h>

#include "plugin/tests/VpiPanelPlugIn.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

class CHostPage : public QWidget {
public:
    CHostPage()
    {
        auto* pLayout = new QVBoxLayout(this);
        pLayout->addWidget(new QLabel("When documents are received:", this));
        m_hwnd = OrvUiCreateWindow(this, "OrvTestHostPage", [this](HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
            if (uMsg == RegisterWindowMessage(VPI_PANEL_MODIFIED_MSG) && wParam == 0 && lParam == 0)
                ++nModified;
            return OrvUiDefWindowProc(hwnd, uMsg, wParam, lParam);
        });
    }
    HWND Hwnd() const { return m_hwnd; }
    void Place(QWidget* pPanel) { layout()->addWidget(pPanel); }

    int nModified = 0;

private:
    HWND m_hwnd = 0;
};
