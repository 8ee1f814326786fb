// CPropPage: the updater's one wizard page, reused for every step; CKUpdateDlg: the wizard sheet
// around it, with the port and the firmware file. No widget here: PropPageView.h shows them.
//
// Steps: 6 welcome -> 7 send your pages -> 8 choose the port (the port controls shown) -> 9 put the
// appliance in its download mode -> 10 ready; Back goes the other way. Next on step 10 runs the
// update under the progress dialog and leaves the page in its outcome state (step 11): the step
// text gives way to the outcome's icon and text, and only Finish ("Done") is offered (Cancel, which
// reads Close, would do the same and is left out). Next and Back never change the page. With a port from the command line the page goes to
// step 10 and runs the update as it is first made, before the user sees any step.
#pragma once

#include <orv/ui/Sheet.h>

#include <functional>
#include <string>
#include <vector>

class CKUpdateDlg;
class CProgDlg;

class CPropPage : public COrvSheetPage {
public:
    enum class EIcon { eNone, eError, eExclamation, eProgram };

    struct Outcome {
        EIcon eIcon;
        std::string strText;
    };

    // Runs the progress dialog modally and answers its final UpdateStatus.
    using FnRunProgress = std::function<DWORD(CProgDlg& dlg)>;

    static constexpr int STEP_FIRST = 6;
    static constexpr int STEP_PORT = 8;
    static constexpr int STEP_READY = 10;
    static constexpr int STEP_OUTCOME = 11;

    CPropPage(CKUpdateDlg& dlg, FnRunProgress fnRunProgress);

    void OnInitPage() override;
    int OnWizardNext() override;
    int OnWizardBack() override;

    int Step() const { return m_iStep; }
    UINT StepTextId() const { return m_uStepTextId; }   // 0 once the outcome is shown
    bool ArePortControlsShown() const { return m_iStep == STEP_PORT; }
    const std::vector<std::string>& Ports() const { return m_astrPorts; }
    int SelectedPort() const { return m_iSelectedPort; }   // -1: none
    void SelectPort(int iPort);
    bool IsOutcomeShown() const { return m_iStep == STEP_OUTCOME && m_uStepTextId == 0; }
    const Outcome& OutcomeShown() const { return m_outcome; }

    // What the page shows after an update that ended with the status.
    static Outcome OutcomeOf(DWORD dwStatus);

    // Called after every change of what the page shows.
    void SetChangedCallback(std::function<void()> fnChanged) { m_fnChanged = std::move(fnChanged); }

private:
    void ListPorts();
    void ShowStep(int iStep);
    void RunUpdate();
    void Changed();

    CKUpdateDlg& m_dlg;
    const FnRunProgress m_fnRunProgress;
    int m_iStep = STEP_FIRST;
    UINT m_uStepTextId = 0;
    std::vector<std::string> m_astrPorts;   // hardware names of the usable serial ports
    int m_iSelectedPort = -1;
    Outcome m_outcome{EIcon::eNone, {}};
    std::function<void()> m_fnChanged;
};

// The wizard sheet: title, the firmware file, the port (empty until chosen, unless the command
// line gave it) and the page.
class CKUpdateDlg {
public:
    CKUpdateDlg(std::string strTitle, std::string strFileName, std::string strPortName,
                CPropPage::FnRunProgress fnRunProgress);
    CKUpdateDlg(const CKUpdateDlg&) = delete;
    CKUpdateDlg& operator=(const CKUpdateDlg&) = delete;

    COrvSheet& Sheet() { return m_sheet; }
    CPropPage& Page() { return m_page; }
    const std::string& FileName() const { return m_strFileName; }
    const std::string& PortName() const { return m_strPortName; }
    void SetPortName(std::string strPortName) { m_strPortName = std::move(strPortName); }

private:
    COrvSheet m_sheet;
    std::string m_strFileName;
    std::string m_strPortName;
    CPropPage m_page;
};
