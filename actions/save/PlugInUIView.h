// The widget of the save action's settings panel (dialog 177): it shows what its CPlugInUI holds
// and hands it the user's input; "Browse..." asks for the folder. Made without a parent or inside
// the host's page; it owns its CPlugInUI and goes with it.
#pragma once

#include "actions/save/PlugInUI.h"

#include <QWidget>

namespace save {

class CPlugInUIView : public QWidget {
public:
    // Reads the settings at once and fills the lists from a queued call (CPlugInUI).
    CPlugInUIView(std::string strOwnFile, DWORD dwLanguage, QWidget* pParent);

    CPlugInUI& Ui() { return m_ui; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Redraw();
    void OnBrowse();

    CPlugInUI m_ui;
};

} // namespace save
