// The save action's settings panel, without its widget (PlugInUIView.h): the name template, the
// file type (one of the formatter plug-ins in the broker's plug-ins folder), the destination
// folders (most recent first), whether multi-page documents stay together, and whether PDF
// documents are made searchable, in which languages (SearchableChoice.h). Every change the
// user makes posts the configuration utility's settings-modified message to the panel's parent
// window; OnApply writes the settings for the action's next session.
//
// States: made -> OnInitDialog (the settings read) -> OnSetupUI (the lists filled; the view runs
// it from a queued call, once the host has initialised every action plug-in, which the formatter
// search then skips) -> the user's changes and applies. A step that fails leaves the lists as far
// as they were filled.
//
// The host's user-interface thread only.
#pragma once

#include <orv/platform/Types.h>

#include "actions/save/SearchableChoice.h"

#include <functional>
#include <string>
#include <vector>

struct SaveNameFormat;

namespace save {

// A formatter plug-in of the file-type list.
struct FileType {
    std::string strFile;          // "OrvK2TIF.vpi": the value of SelFilterPlugin
    std::string strDescription;
    std::string strExtension;     // without the dot
    DWORD dwMultiPage = 0;        // 1: a whole document into one file
};

// A name template of the name list.
struct NameTemplate {
    std::string strValueName;     // "NameTmpl1": the value of SelNameTmpl
    std::string strTemplate;      // "OV Capture ###"
};

class CPlugInUI {
public:
    // strOwnFile: the plug-in's own file name, which the formatter search passes over; dwLanguage:
    // the host's, handed to each formatter.
    CPlugInUI(std::string strOwnFile, DWORD dwLanguage);

    // The window the settings-modified message goes to: the panel's parent, as it is then.
    void SetParentWindow(std::function<HWND()> fnParent) { m_fnParent = std::move(fnParent); }
    // Called after every change the panel makes; the view redraws.
    void SetChangedCallback(std::function<void()> fnChanged) { m_fnChanged = std::move(fnChanged); }

    // Reads the settings and registers the settings-modified message.
    HRESULT OnInitDialog() noexcept;
    // Fills the lists: file types, the multi-page box, names, destinations.
    HRESULT OnSetupUI() noexcept;

    const std::string& HelpFile() const { return m_strPathToHelp; }   // "PathToHelp"
    const std::vector<FileType>& FileTypes() const { return m_aFileTypes; }
    int SelectedFileType() const { return m_iFileType; }   // -1: none
    // Each template as the name list shows it: its text as it can be shown (SaveNamesPrintable), a
    // dot and the chosen formatter's extension.
    std::vector<std::string> NameItems() const;
    const std::vector<NameTemplate>& Names() const { return m_aNames; }
    int SelectedName() const { return m_iName; }
    const std::vector<std::string>& SavePaths() const { return m_astrSavePaths; }
    int SelectedSavePath() const { return m_iSavePath; }
    bool IsMultiPageEnabled() const { return m_bMultiPageEnabled; }
    bool IsMultiPageChecked() const { return m_bMultiPageChecked; }
    // Searchable PDF documents: enabled while the chosen file type is PDF.
    const CSearchableChoice& Searchable() const { return m_searchable; }
    // The error of the last apply; 0 while there is none, else a string whose "%s" is Error(): the
    // refused template as it can be shown (SaveNamesPrintable).
    UINT ErrorId() const { return m_uErrorId; }
    const std::string& Error() const { return m_strError; }

    // The user's input; an entry that is not in the list does nothing.
    void OnFileTypeChanged(int iEntry);
    void OnNameChanged(int iEntry);
    void OnSavePathChanged(int iEntry);
    void OnMultiPageClicked(bool bChecked);
    // Searchable PDF documents on or off, and a language (an index of Searchable().Languages())
    // chosen or not; a change refused leaves the choice as it was.
    void OnSearchableClicked(bool bChecked);
    void OnSearchableLanguageClicked(size_t iLanguage, bool bChecked);
    void OnUprightClicked(bool bChecked);
    // "Browse..." ended with a folder chosen.
    void OnBrowseChosen(const std::string& strFolder);
    // The destination list lost the focus.
    void OnSavePathKillFocus();

    // Writes the settings; a name template that the save action would refuse is not written: the
    // apply fails and the panel shows why.
    HRESULT OnApply() noexcept;

private:
    void GetRegSettings();
    void SetupFileType();
    void SetupMultiPage();
    void SetFileType(int iEntry);
    void SetupFileName();
    void SetupSavePaths();
    void ListFormatter(const std::string& strFile);
    void CheckTemplate();
    bool NamesFit(const SaveNameFormat& format) const;
    void SetSettingsModified();
    void MoveSavePathToTop(size_t iEntry);
    void Changed() const;

    const std::string m_strOwnFile;
    const DWORD m_dwLanguage;
    std::function<HWND()> m_fnParent;
    std::function<void()> m_fnChanged;

    UINT m_uModifiedMsg = 0;         // the registered settings-modified message
    std::string m_strPathToHelp;
    std::string m_strSelFilterPlugin;
    std::string m_strPathToPlugins;
    DWORD m_dwCreateMultipage = 0;

    std::vector<FileType> m_aFileTypes;
    int m_iFileType = -1;
    std::vector<NameTemplate> m_aNames;
    int m_iName = -1;
    std::vector<std::string> m_astrSavePaths;
    int m_iSavePath = -1;
    bool m_bMultiPageEnabled = false;
    bool m_bMultiPageChecked = false;
    CSearchableChoice m_searchable;
    UINT m_uErrorId = 0;
    std::string m_strError;
};

} // namespace save
