// CCapsTab: the "Receiving Documents" page of the utility's sheet, in the property sheet and in
// both wizards, without any widget (its view is CapsTabView.h). It loads and initialises every
// action plug-in of the broker's plug-ins folder, lists them, shows the settings panel of the one
// chosen, and on apply stores the choice for the broker ("SelActionPlugin", which its next session
// uses) and tells that plug-in to apply its own settings.
//
// Every action plug-in listed stays loaded and initialised, its panel made, from OnInitPage until
// OnDestroy (the page's window goes, or the page does); only the chosen entry's panel is shown.
// A panel tells the page of the user's changes with the settings-modified message, which the
// page's window hands to OnSettingsModified.
//
// User-interface thread only.
#pragma once

#include <orv/platform/Types.h>

#include "plugin/VpiImport.h"
#include "plugin/VpiSdk.h"
#include "utility/KUtilPage.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class CKPCUtilDlg;

// One listed plug-in (COMBOITEMINFO).
struct ComboItemInfo {
    std::string strFileName;                 // "OrvKSave.vpi": the value of "SelActionPlugin"
    std::string strDescription;              // the list's text
    HWND hPanel = 0;                         // its settings panel, or 0
    std::unique_ptr<CVpiImport> pLoader;     // the loaded plug-in
    WCHAR wszMessage[VPI_MESSAGE_CCH] = {};  // why it declined at its Init; empty when it did not
};

class CCapsTab : public CKUtilPage {
public:
    explicit CCapsTab(CKPCUtilDlg& in_sheet);
    ~CCapsTab() override;   // OnDestroy

    // Reads the settings and lists the action plug-ins; a failing step is logged and leaves the
    // later ones undone, the page open with what was listed.
    void OnInitPage() override;
    bool OnSetActive() override;
    // Forwards the apply to the chosen plug-in and writes the choice.
    bool OnApply() override;
    std::span<const HelpTopic> HelpTopics() const override;
    // Uninitialises and unloads every listed plug-in, in list order (their panels go with them).
    void OnDestroy();

    // The user chose another entry.
    void OnSelChange(int in_iEntry);
    // A panel posted the settings-modified message.
    void OnSettingsModified();

    UINT SettingsModifiedMsg() const { return m_uSettingsModifiedMsg; }   // 0 until read
    const std::vector<ComboItemInfo>& Entries() const { return m_aEntries; }
    int Selected() const { return m_iSelected; }   // -1: none
    HWND ShownPanel() const { return m_hShownPanel; }
    bool IsModified() const { return m_bModified; }

private:
    HRESULT GetRegSettings();
    HRESULT GetActionHandlers();
    HRESULT SetRegSettings(const std::string& strFileName) const;
    void AddEntry(const std::string& strFileName, std::unique_ptr<CVpiImport> pLoader, const VpiSdkInitInfo& info);

    CKPCUtilDlg& m_dlg;
    std::string m_strPathToPlugins;
    std::string m_strSelActionPlugin;      // as read
    UINT m_uSettingsModifiedMsg = 0;
    DWORD m_dwLanguage = VPI_LANGUAGE_ENGLISH;   // the host's, from its version record
    std::vector<ComboItemInfo> m_aEntries;
    int m_iSelected = -1;
    HWND m_hShownPanel = 0;
    bool m_bModified = false;              // changed since the last apply
};
