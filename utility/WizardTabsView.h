// The views of the wizards' first and last pages (WizardTabs.h): a picture and a text.
#pragma once

#include <QWidget>

class CInitConfirmTab;
class CWizardIntroTab;

class CWizardIntroTabView : public QWidget {
public:
    CWizardIntroTabView(const CWizardIntroTab& page, QWidget* pParent);
};

class CInitConfirmTabView : public QWidget {
public:
    explicit CInitConfirmTabView(QWidget* pParent);
};
