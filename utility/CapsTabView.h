// The view of the receiving-documents page (CapsTab.h): its controls with their identifiers and the
// action plug-ins' settings panels, placed at the panel's place and shown for the chosen entry. Its
// window takes the settings-modified message that the panels post to it. When the view goes, the
// page's plug-ins are uninitialised and unloaded, their panels with them.
#pragma once

#include <QWidget>

class CCapsTab;

class CCapsTabView : public QWidget {
public:
    // The page must outlive the view.
    CCapsTabView(CCapsTab& page, QWidget* pParent);
    ~CCapsTabView() override;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    void Redraw();
    void PlacePanels();

    CCapsTab& m_page;
    QWidget* m_pPanelPlace;
};
