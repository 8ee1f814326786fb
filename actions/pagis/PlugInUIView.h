// The widget of the Pagis action's settings panel (dialog 107): it shows what its CPlugInUI
// decided and hands it the button's press. Made inside the host's page (or without a parent, for
// a host that places it later); it owns its CPlugInUI and goes with it.
#pragma once

#include "actions/pagis/PlugInUI.h"

#include <QWidget>

namespace pagis {

// Control identifiers of dialog 107.
constexpr int IDC_OPEN_INBOX = 1001;
constexpr int IDC_TEXT = 1004;
constexpr int IDC_PICTURE = 1005;
constexpr int IDC_GROUP = 108;

class CPlugInUIView : public QWidget {
public:
    // Runs the panel's initialisation, then shows its outcome.
    explicit CPlugInUIView(QWidget* pParent);

private:
    CPlugInUI m_ui;
};

} // namespace pagis
