// The pages that open and close the setup and reset wizards, without any widget (their views are
// in WizardTabsView.h); the wizards' middle pages are the communication and receiving-documents
// pages. The wizard's path:
//   intro page            Next
//   communication page    Back, and Next once a kind of port is chosen
//   receiving documents   Back, Next
//   confirmation page     Back, Finish: every page is applied (the settings written, the broker
//                         asked to take them up), then the wizard ends; a page that refuses its
//                         apply becomes the active page and the wizard stays open
// Cancel on any page ends the wizard without applying. The reset wizard, which the broker opens
// at its start (at login) while the settings are incomplete, asks on its first page what a cancel
// means for the next login: ask again then, or (the default) no broker at login, so that a user
// without an appliance is asked once.
#pragma once

#include <orv/platform/Types.h>

#include "utility/KUtilPage.h"

// The first page of a wizard: its text (a string, in the control of its identifier) and its
// picture (a bitmap).
class CWizardIntroTab : public CKUtilPage {
public:
    int TextId() const { return m_iTextId; }
    UINT Text() const { return m_uText; }
    UINT Picture() const { return m_uPicture; }

    bool OnSetActive() override;

protected:
    CWizardIntroTab(UINT uTitle, int iTextId, UINT uText, UINT uPicture);

private:
    const int m_iTextId;
    const UINT m_uText;
    const UINT m_uPicture;
};

// The setup wizard's ("/UserSetup").
class CInitIntroTab : public CWizardIntroTab {
public:
    CInitIntroTab();
};

class CKPCUtilDlg;

// What a cancel of the reset wizard means for the next login.
enum class EAtNextLogin {
    eAskAgain,     // the broker starts, finds the settings incomplete and opens the wizard again
    eDoNotStart,   // the broker's start at login is turned off (Autostart.h)
};

// The reset wizard's ("/Reset"): the broker found the settings incomplete.
class CResetIntroTab : public CWizardIntroTab {
public:
    explicit CResetIntroTab(const CKPCUtilDlg& in_dlg);

    EAtNextLogin AtNextLogin() const { return m_eAtNextLogin; }
    void SetAtNextLogin(EAtNextLogin in_eAtNextLogin) { m_eAtNextLogin = in_eAtNextLogin; }

    // The user's cancel carries out the choice; a wizard that closes because the broker went away
    // (it ends, or starts its new version) was not cancelled by the user, and changes nothing.
    void OnCancel() override;

private:
    const CKPCUtilDlg& m_dlg;
    EAtNextLogin m_eAtNextLogin = EAtNextLogin::eDoNotStart;
};

// The last page of both wizards: how to change the settings later.
class CInitConfirmTab : public CKUtilPage {
public:
    CInitConfirmTab();

    bool OnSetActive() override;
    bool OnWizardFinish() override;
};
