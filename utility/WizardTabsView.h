// The views of the wizards' first and last pages (WizardTabs.h): a picture and a text; the reset
// wizard's first page also the choice for a cancel.
#pragma once

#include <QWidget>

class CInitConfirmTab;
class CResetIntroTab;
class CWizardIntroTab;

class CWizardIntroTabView : public QWidget {
public:
    CWizardIntroTabView(const CWizardIntroTab& page, QWidget* pParent);
};

class CResetIntroTabView : public QWidget {
public:
    CResetIntroTabView(CResetIntroTab& page, QWidget* pParent);
};

class CInitConfirmTabView : public QWidget {
public:
    explicit CInitConfirmTabView(QWidget* pParent);
};
