// The widget of the store action's settings panel (dialog 177): the assistant's explanation, its
// picture and the "Open Now" button, which it hands to its CPlugInUI. Made without a parent or
// inside the host's page; it owns its CPlugInUI and goes with it.
#pragma once

#include "actions/store/PlugInUI.h"

#include <QWidget>

namespace store {

class CPlugInUIView : public QWidget {
public:
    explicit CPlugInUIView(QWidget* pParent);

private:
    CPlugInUI m_ui;
};

} // namespace store
