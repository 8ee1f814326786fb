// CCommTab: the "Communication" page of the utility's sheet, in the property sheet and in both
// wizards, without any widget (its view is CommTabView.h). It lists the infrared port and the
// serial ports the port checker (OrvIo1.so) reports, lets the user choose one and switch
// communication on or off, shows the broker's port state, writes the broker's communication
// settings when the sheet applies it and asks the broker to take them up.
//
// Layouts of the page:
//   status (property sheet)   introduction 117, "Current Status", the state's icon and line, the
//                             state's description; every control disabled until the broker tells
//                             its state
//   port selection            introduction 118, "Benefits of I/O Options", the benefits of each kind
//   (wizards; states 1 and 2) of port; no kind of port chosen, the state's icon and line hidden
// The broker's port states then set what is enabled and shown (OnNotifyConfigUpdate).
//
// User-interface thread only.
#pragma once

#include <orv/platform/Types.h>

#include "iocheck/OrvIoPort.h"
#include "utility/KUtilPage.h"

#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

class CKPCUtilDlg;

// The kind of port checked; its numbers are those of "SelPortType".
enum class ECommPortKind : DWORD { eNone = 0, eInfrared = 1, eSerial = 2 };

class CCommTab : public CKUtilPage {
public:
    explicit CCommTab(CKPCUtilDlg& in_sheet);

    // Whether the port can be used: it has a still-image device of this system and its hardware
    // is available or held by this system, for its kind.
    static bool PortIsValid(const OrvIoPort* in_pPort);

    // Reads the settings, lists the ports and lays the page out for the sheet's mode; a failing
    // step is logged and leaves the later ones undone.
    void OnInitPage() override;
    bool OnSetActive() override;
    // Writes the settings and asks the broker to take them up; false when the user goes back to
    // choose another port. A new port (or any in a wizard) also turns the broker's start at login
    // on again where the user had turned it off.
    bool OnApply() override;
    void OnNotifyConfigUpdate(WPARAM in_wParam, LPARAM in_lParam) override;
    std::span<const HelpTopic> HelpTopics() const override;

    // The user's input; a click on a control that is not enabled does nothing.
    void OnInfraredClicked();
    void OnSerialClicked();
    void OnSerialSelected(int in_iEntry);
    void OnAdvancedChosen(DWORD in_dwRate);   // the Advanced dialog ended with OK
    void OnEnableClicked(bool in_bChecked);

    // The ports. The infrared port is listed even when it cannot be used; it is then never offered
    // or checked unless the settings name it, and InfraredReason tells why (0 while it is usable).
    const OrvIoPort* InfraredPort() const { return m_pIrPort.get(); }
    bool IsInfraredUsable() const;
    UINT InfraredReason() const;
    size_t SerialCount() const { return m_apSerialPorts.size(); }
    std::string SerialName(size_t in_iEntry) const;
    int SelectedSerial() const { return m_iSelectedSerial; }   // -1: none

    // What the controls show.
    ECommPortKind Checked() const { return m_eChecked; }
    bool IsEnableChecked() const { return m_bEnableChecked; }
    bool IsEnabled(int in_iControlId) const { return m_setEnabled.contains(in_iControlId); }
    const std::set<int>& EnabledControls() const { return m_setEnabled; }
    UINT Intro() const { return m_uIntro; }
    UINT StatusCaption() const { return m_uStatusCaption; }
    UINT Picture() const { return m_uPicture; }
    UINT StateIcon() const { return m_uStateIcon; }
    bool IsStateShown() const { return m_bStateShown; }   // the state's icon and line
    const std::string& StateLine() const { return m_strStateLine; }
    const std::string& Description() const { return m_strDescription; }
    bool IsDescriptionShown() const { return m_bDescriptionShown; }
    bool IsBenefitsShown() const { return m_bBenefitsShown; }

    // The settings as the page holds them.
    const std::string& PortName() const { return m_strCurPortName; }
    DWORD Rate() const { return m_dwCurRate; }
    const std::string& HelpFile() const;
    bool IsIOBEnabled() const { return m_bIOBEnabled; }

private:
    HRESULT GetRegSettings();
    HRESULT SetRegSettings();
    void TurnAutostartOn();
    HRESULT EnumIOPorts();
    void SetupUI();
    void PortSelectionLayout(bool bClean);
    bool IsSavedPort(const OrvIoPort& port) const;
    int SavedSerial() const;
    int DefaultSerial() const;
    void SelectSavedPort();
    void CheckInfrared();
    void CheckSerial(int iEntry);
    void EnableControls(bool bOn);
    void ShowState(DWORD dwState);
    const OrvIoPort* CheckedPort() const;
    void UpdateWizardButtons();
    void RequestPause() const;

    CKPCUtilDlg& m_dlg;

    std::unique_ptr<OrvIoPort> m_pIrPort;                     // none when the checker lists none; usable or not
    std::vector<std::unique_ptr<OrvIoPort>> m_apSerialPorts;  // the combo box's entries, in order
    int m_iDefaultSerial = 0;        // the entry offered first (DefaultSerial)
    int m_iSelectedSerial = -1;      // the combo box's selection; -1: none

    std::string m_strCurPortName;    // the checked port's name
    std::string m_strSavedPortName;  // "SelPortName" as read (and as last written)
    DWORD m_dwCurRate = 0;           // "ComPortMaxBaudRate", as chosen
    DWORD m_dwSavedRate = 0;         // as read (and as last written)
    DWORD m_dwEnabledRead = 0;       // "SelPortEnabled" as read
    bool m_bIOBEnabled = false;      // whether the broker listens, as its port states tell
    bool m_bActivatedSeen = false;   // port state 4 has been reported

    ECommPortKind m_eChecked = ECommPortKind::eNone;
    bool m_bEnableChecked = false;
    std::set<int> m_setEnabled;      // the controls enabled, by identifier
    UINT m_uIntro = 0;
    UINT m_uStatusCaption = 0;
    UINT m_uPicture = 0;
    UINT m_uStateIcon = 0;
    bool m_bStateShown = false;
    std::string m_strStateLine;
    std::string m_strDescription;
    bool m_bDescriptionShown = false;
    bool m_bBenefitsShown = false;
};
