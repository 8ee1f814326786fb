// The view of the communication page (CommTab.h): its controls with their identifiers, redrawn from
// the page after every change, and the user's input handed to the page. The Advanced button opens
// the "Advanced Serial Options" dialog over the page. Nothing here decides anything.
#pragma once

#include <QWidget>

class CCommTab;

class CCommTabView : public QWidget {
public:
    // The page must outlive the view.
    CCommTabView(CCommTab& page, QWidget* pParent);
    ~CCommTabView() override;

private:
    void Redraw();
    void OnAdvanced();

    CCommTab& m_page;
};
