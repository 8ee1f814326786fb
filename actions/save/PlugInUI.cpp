/*
 * Holds the save action's settings panel logic without widgets. OnInitDialog reads the registry
 * settings, and OnSetupUI then fills the file-type, name-template and save-path lists. The
 * handlers move the selections as the user acts, and OnApply checks the selected name template and
 * writes the choices back. File types come from loading every other plug-in in the plug-ins folder
 * and keeping those that report themselves as formatters. Every change is reported to the view
 * through m_fnChanged. A user's change also posts the registered settings-modified message to the
 * window that m_fnParent returns.
 */
#include "actions/save/PlugInUI.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Time.h>
#include <orv/platform/Unicode.h>
#include <orv/platform/Window.h>

#include "actions/ActionSupport.h"
#include "actions/RegHelpers.h"
#include "actions/SaveNames.h"
#include "actions/SaveResource.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "plugin/VpiImport.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <strings.h>

namespace save {

namespace {

constexpr char SAVE_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
constexpr char NAME_TEMPLATES_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave\\NameTmpl";
constexpr char RECEIVED_DOCUMENTS_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments";
constexpr char INTER_PROC_MESSAGES_KEY[] = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKUtil\\InterProcMessages";
constexpr DWORD MESSAGE_NAME_CB = 64;   // "SettingsModifiedMsg" is read with this many bytes
constexpr size_t SAVE_PATHS = 4;        // MRUSavePath1 to MRUSavePath4

// A string that cannot be converted becomes empty, so one bad field does not stop the listing.
std::string Narrow(const WCHAR* pwsz)
{
    std::string str;
    return OrvUtf16ToUtf8(pwsz, str) == ERROR_SUCCESS ? str : std::string();
}

// Compared without regard to case, so "X.VPI" counts as well.
bool IsPlugInFile(const std::filesystem::path& path)
{
    return strcasecmp(path.extension().c_str(), ".vpi") == 0;
}

std::string SavePathValue(size_t i)
{
    // Index 0 gives MRUSavePath1, following the registry's names, which start at 1.
    return "MRUSavePath" + std::to_string(i + 1);
}

// The values of the templates' key, in registry order; none when the key cannot be opened.
std::vector<NameTemplate> ReadNameTemplates()
{
    std::vector<NameTemplate> aNames;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, NAME_TEMPLATES_KEY, 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
        // A missing key is no error to the caller: the panel then offers no templates, and m_iName
        // becomes -1.
        LogErrorApi("CPlugInUI::SetupFileName - RegOpenKeyEx Failed");
        return aNames;
    }
    for (DWORD dwIndex = 0;; ++dwIndex) {
        char szName[MAX_PATH];
        // This is a count of characters; char is one byte, so sizeof gives MAX_PATH.
        DWORD cchName = sizeof szName;
        BYTE abyData[MAX_PATH];
        // A value longer than MAX_PATH bytes makes RegEnumValue fail with ERROR_MORE_DATA, so the
        // check below skips it.
        DWORD cbData = sizeof abyData;
        DWORD dwType = 0;
        const LONG lError = RegEnumValue(hKey, dwIndex, szName, &cchName, nullptr, &dwType, abyData, &cbData);
        if (lError == ERROR_NO_MORE_ITEMS)
            break;
        if (lError != ERROR_SUCCESS || dwType != REG_SZ || cbData == 0)
            continue;   // a value that is no template of a path's length is not offered
        // The stored string may lack its terminator, so the last byte is overwritten to end it.
        // For "abcde" stored with its NUL, cbData is 6 and "abcde" is kept.
        abyData[cbData - 1] = '\0';
        aNames.push_back({szName, reinterpret_cast<const char*>(abyData)});
    }
    RegCloseKey(hKey);
    return aNames;
}

} // namespace

CPlugInUI::CPlugInUI(std::string strOwnFile, DWORD dwLanguage)
    : m_strOwnFile(std::move(strOwnFile)), m_dwLanguage(dwLanguage)
{
}

HRESULT CPlugInUI::OnInitDialog() noexcept
{
    try {
        // Without a plug-ins path SetupFileType would have nothing to list, so initialisation
        // fails here with ORVERR1_HR_FAILED.
        GetRegSettings();
        if (m_strPathToPlugins.empty()) {
            LogErrorDev("CPlugInUI::OnInitDialog - m_szPathToPlugins Empty - Failed");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    } catch (...) {
        LogErrorDev("CPlugInUI::OnInitDialog - Unexpected Exception");
        return E_UNEXPECTED;
    }
}

void CPlugInUI::GetRegSettings()
{
    const CRegHelpers reg("CPlugInUI::GetRegSettings", ORVERR1_HR_API_FAILED);
    std::string strMessage;
    // The message name comes from the registry, so every process that registers the same name gets
    // the same message number.
    if (!reg.TryGetSz(HKEY_LOCAL_MACHINE, INTER_PROC_MESSAGES_KEY, "SettingsModifiedMsg", strMessage, MESSAGE_NAME_CB)) {
        LogErrorDev("CPlugInUI::GetRegSettings - Read SettingsModifiedMsg Failed");
        ThrowHr(ORVERR1_HR_FAILED);
    }
    m_uModifiedMsg = RegisterWindowMessage(strMessage.c_str());
    // Zero is RegisterWindowMessage's failure value; SetSettingsModified also reads zero as no
    // message.
    if (m_uModifiedMsg == 0) {
        LogErrorApi("CPlugInUI::GetRegSettings - RegisterWindowMessage Failed = %lu",
                    static_cast<unsigned long>(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    m_strPathToHelp = reg.GetSz(SAVE_KEY, "PathToHelp");
    m_strSelFilterPlugin = reg.GetSz(SAVE_KEY, "SelFilterPlugin");
    m_strPathToPlugins = reg.GetSz(RECEIVED_DOCUMENTS_KEY, "PathToPlugins");
    m_dwCreateMultipage = reg.GetDword(SAVE_KEY, "CreateMultipage");
    m_searchable.Read();
}

HRESULT CPlugInUI::OnSetupUI() noexcept
{
    try {
        // The order matters: SetupMultiPage reads the formatter that SetupFileType selected.
        SetupFileType();
        SetupMultiPage();
        SetupFileName();
        SetupSavePaths();
        // Changed runs on every outcome, so the view shows whatever part of the lists was filled
        // before a failure.
        Changed();
        return S_OK;
    } catch (const CHrError& e) {
        Changed();
        return e.hr;
    } catch (...) {
        LogErrorDev("CPlugInUI::OnSetupUI - Unexpected Exception");
        Changed();
        return E_UNEXPECTED;
    }
}

// Every "*.vpi" of the plug-ins' folder but this one, in the order of their names, loaded and
// initialised once to ask what it is.
void CPlugInUI::SetupFileType()
{
    std::vector<std::string> astrFiles;
    std::error_code ec;
    // With an error_code, a folder that cannot be read gives an empty loop rather than an
    // exception, and that ends below as no plug-ins.
    for (const auto& entry : std::filesystem::directory_iterator(m_strPathToPlugins, ec)) {
        const std::string strFile = entry.path().filename().string();
        if (IsPlugInFile(entry.path()) && strcasecmp(strFile.c_str(), m_strOwnFile.c_str()) != 0)
            astrFiles.push_back(strFile);
    }
    // Sorting gives a fixed order, since directory order is unspecified. The sort compares bytes,
    // so it is case-sensitive.
    std::ranges::sort(astrFiles);
    for (const std::string& strFile : astrFiles)
        ListFormatter(strFile);
    if (m_aFileTypes.empty()) {
        LogErrorDev("CPlugInUI::SetupFileType - No Plug-Ins Enumerated - Failed");
        ThrowHr(ORVERR1_HR_FAILED);
    }
    const auto it = std::ranges::find_if(m_aFileTypes, [&](const FileType& type) {
        return strcasecmp(type.strFile.c_str(), m_strSelFilterPlugin.c_str()) == 0;
    });
    // The stored SelFilterPlugin is matched without regard to case; with no match, the first
    // formatter is selected.
    SetFileType(it != m_aFileTypes.end() ? static_cast<int>(it - m_aFileTypes.begin()) : 0);
}

// Text recognition is offered for the documents of the PDF formatter only.
void CPlugInUI::SetFileType(int iEntry)
{
    m_iFileType = iEntry;
    // Tells the searchable settings whether text recognition applies; "PDF" counts as well.
    m_searchable.SetPdf(strcasecmp(m_aFileTypes[static_cast<size_t>(iEntry)].strExtension.c_str(), "pdf") == 0);
}

// Lists the plug-in when it is a formatter. An initialised plug-in is uninitialised before it is
// freed; one whose Init failed is freed at once.
void CPlugInUI::ListFormatter(const std::string& strFile)
{
    const std::string strPath = SaveNamesJoin(m_strPathToPlugins, strFile);
    CVpiImport vpi;
    if (FAILED(vpi.LoadLibrary(strPath.c_str()))) {
        LogErrorApi("CPlugInUI::SetupFileType - AfxLoadLibrary %s\\%s Failed - Ignored", m_strPathToPlugins.c_str(),
                    strFile.c_str());
        return;
    }
    // Zero-initialised, with only the size and language set, so in_dwCreatePanel is 0 and no panel
    // is asked for.
    VpiSdkInitInfo init{};
    init.in_dwSize = VPI_INIT_INFO_SIZE;
    init.in_dwLanguage = m_dwLanguage;
    const HRESULT hr = vpi.Init(&init);
    // VPI_E_DECLINED is treated like success: the plug-in's type is read and it is uninitialised
    // before being freed.
    if (hr != S_OK && hr != VPI_E_DECLINED) {
        vpi.FreeLibrary();
        if (hr == VPI_E_INVALID_STATE) {   // initialised already in this process: an action of the host
            LogStatusDev("CPlugInUI::SetupFileType - Init Failed On State - Ignored");
            return;
        }
        LogErrorDev("CPlugInUI::SetupFileType - Init %s Failed = %lXh", strFile.c_str(),
                    static_cast<unsigned long>(static_cast<DWORD>(hr)));
        // Any other Init failure stops the whole setup and keeps the formatters listed so far.
        ThrowHr(ORVERR1_HR_FAILED);
    }
    if (init.out_dwPlugInType == VPI_PLUGIN_TYPE_FORMATTER)
        m_aFileTypes.push_back({strFile, Narrow(init.out_wszDescription), Narrow(init.out_wszFileExtension),
                                init.out_dwMultiPage});
    if (FAILED(vpi.Uninit()))
        LogErrorDev("CPlugInUI::SetupFileType - Uninit %s Failed", strFile.c_str());
    vpi.FreeLibrary();
}

void CPlugInUI::SetupMultiPage()
{
    m_bMultiPageEnabled = m_aFileTypes.at(static_cast<size_t>(m_iFileType)).dwMultiPage != 0;
    // A stored CreateMultipage of 1 is dropped when the chosen formatter writes single pages, and
    // OnApply then stores 0.
    m_bMultiPageChecked = m_bMultiPageEnabled && m_dwCreateMultipage == 1;
}

void CPlugInUI::SetupFileName()
{
    m_aNames = ReadNameTemplates();
    std::string strSelected;
    {
        const CRegHelpers reg("CPlugInUI::SetupFileName", ORVERR1_HR_API_FAILED);
        reg.TryGetSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelNameTmpl", strSelected);
    }
    const auto it = std::ranges::find_if(m_aNames, [&](const NameTemplate& name) {
        return strcasecmp(name.strValueName.c_str(), strSelected.c_str()) == 0;
    });
    // With templates A and B and SelNameTmpl "b", m_iName is 1 because the match ignores case;
    // with "c" it is 0.
    m_iName = m_aNames.empty() ? -1 : it != m_aNames.end() ? static_cast<int>(it - m_aNames.begin()) : 0;
}

void CPlugInUI::SetupSavePaths()
{
    const CRegHelpers reg("CPlugInUI::SetupSavePaths", ORVERR1_HR_API_FAILED);
    for (size_t i = 0; i < SAVE_PATHS; ++i) {
        std::string strPath;
        // Missing or empty values are skipped, so gaps close up. With only MRUSavePath1 and
        // MRUSavePath3 set, the list holds two entries, and OnApply writes them back as
        // MRUSavePath1 and MRUSavePath2.
        if (reg.TryGetSz(HKEY_LOCAL_MACHINE, SAVE_KEY, SavePathValue(i).c_str(), strPath) && !strPath.empty())
            m_astrSavePaths.push_back(strPath);
    }
    m_iSavePath = m_astrSavePaths.empty() ? -1 : 0;
}

std::vector<std::string> CPlugInUI::NameItems() const
{
    const std::string strExtension =
        m_iFileType >= 0 ? "." + m_aFileTypes[static_cast<size_t>(m_iFileType)].strExtension : std::string();
    std::vector<std::string> astrItems;
    for (const NameTemplate& name : m_aNames)
        astrItems.push_back(SaveNamesPrintable(name.strTemplate) + strExtension);
    return astrItems;
}

void CPlugInUI::OnFileTypeChanged(int iEntry)
{
    // Indexes outside the list, such as -1 for no selection, are ignored.
    if (iEntry < 0 || static_cast<size_t>(iEntry) >= m_aFileTypes.size())
        return;
    SetFileType(iEntry);
    m_bMultiPageEnabled = m_aFileTypes[static_cast<size_t>(iEntry)].dwMultiPage != 0;
    // Choosing a file type checks multi-page whenever the formatter supports it, unlike setup,
    // which follows the stored CreateMultipage.
    m_bMultiPageChecked = m_bMultiPageEnabled;
    SetSettingsModified();
}

void CPlugInUI::OnNameChanged(int iEntry)
{
    if (iEntry < 0 || static_cast<size_t>(iEntry) >= m_aNames.size())
        return;
    m_iName = iEntry;
    SetSettingsModified();
}

void CPlugInUI::OnSavePathChanged(int iEntry)
{
    if (iEntry < 0 || static_cast<size_t>(iEntry) >= m_astrSavePaths.size())
        return;
    m_iSavePath = iEntry;
    SetSettingsModified();
}

void CPlugInUI::OnMultiPageClicked(bool bChecked)
{
    // Clicks while the box is disabled are ignored, so the box stays unchecked for single-page
    // formatters.
    if (!m_bMultiPageEnabled)
        return;
    m_bMultiPageChecked = bChecked;
    SetSettingsModified();
}

void CPlugInUI::OnSearchableClicked(bool bChecked)
{
    // A click counts as a modification only when the searchable settings accept it.
    if (m_searchable.OnOnClicked(bChecked))
        SetSettingsModified();
    else
        Changed();   // the view shows the choice as it stays
}

void CPlugInUI::OnSearchableLanguageClicked(size_t iLanguage, bool bChecked)
{
    if (m_searchable.OnLanguageClicked(iLanguage, bChecked))
        SetSettingsModified();
    else
        Changed();
}

void CPlugInUI::OnUprightClicked(bool bChecked)
{
    if (m_searchable.OnUprightClicked(bChecked))
        SetSettingsModified();
    else
        Changed();
}

void CPlugInUI::OnBrowseChosen(const std::string& strFolder)
{
    // Choosing no folder, or the folder already selected, changes nothing.
    if (strFolder.empty() || (m_iSavePath >= 0 && strFolder == m_astrSavePaths[static_cast<size_t>(m_iSavePath)]))
        return;
    // A folder already listed moves to the top instead of being added twice. A new one goes first,
    // so OnApply stores it as MRUSavePath1.
    const auto it = std::ranges::find(m_astrSavePaths, strFolder);
    if (it == m_astrSavePaths.end())
        m_astrSavePaths.insert(m_astrSavePaths.begin(), strFolder);
    else
        MoveSavePathToTop(static_cast<size_t>(it - m_astrSavePaths.begin()));
    m_iSavePath = 0;
    SetSettingsModified();
}

void CPlugInUI::OnSavePathKillFocus()
{
    // There is nothing to move when the first entry is selected or the list is empty (-1).
    if (m_iSavePath <= 0)
        return;
    MoveSavePathToTop(static_cast<size_t>(m_iSavePath));
    m_iSavePath = 0;
    // Only Changed, not SetSettingsModified: the selected path stays the same, and only its place
    // in the list moves.
    Changed();
}

void CPlugInUI::MoveSavePathToTop(size_t iEntry)
{
    // Rotating the range that ends just after iEntry brings that entry to the front and shifts the
    // ones before it down by one: A B C with iEntry 2 becomes C A B.
    std::rotate(m_astrSavePaths.begin(), m_astrSavePaths.begin() + static_cast<std::ptrdiff_t>(iEntry),
                m_astrSavePaths.begin() + static_cast<std::ptrdiff_t>(iEntry) + 1);
}

void CPlugInUI::SetSettingsModified()
{
    // A new change clears the error left by an earlier failed apply.
    m_uErrorId = 0;
    m_strError.clear();
    const HWND hParent = m_fnParent ? m_fnParent() : 0;
    if (m_uModifiedMsg != 0 && hParent != 0)
        PostMessage(hParent, m_uModifiedMsg, 0, 0);
    Changed();
}

// The selected template, checked as the save action checks it when a session begins, with the
// chosen file type.
void CPlugInUI::CheckTemplate()
{
    // Called from OnApply only when m_iName >= 0, so the index is valid.
    const std::string& strTemplate = m_aNames[static_cast<size_t>(m_iName)].strTemplate;
    std::string strDate;
    // Today's short date goes with the date field's text, so SaveNamesBuildFormat expands the
    // template as a session would.
    if (const DWORD dwError = OrvShortDate(std::time(nullptr), strDate)) {
        LogErrorApi("CPlugInUI::OnApply - GetDateFormat Failed = %lu", static_cast<unsigned long>(dwError));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    SaveNameFormat format;
    // When the template cannot be built, or its names do not fit the chosen type and mode, the
    // error is set for the view and OnApply fails with VPI_E_INVALID_ARG before anything is
    // written.
    if (!SaveNamesBuildFormat(strTemplate, ActionLoadText(IDS_SAVE_TEMPLATE_DATE), strDate, format) ||
        !NamesFit(format)) {
        m_strError = SaveNamesPrintable(strTemplate);
        LogErrorDev("CPlugInUI::OnApply - Invalid Name Template = %s", m_strError.c_str());
        m_uErrorId = IDS_SAVE_BAD_TEMPLATE;
        Changed();
        ThrowHr(VPI_E_INVALID_ARG);
    }
}

HRESULT CPlugInUI::OnApply() noexcept
{
    try {
        // The template is checked before any registry write, so a bad template leaves every
        // setting unchanged.
        if (m_iName >= 0)
            CheckTemplate();
        const CRegHelpers reg("CPlugInUI::OnApply", ORVERR1_HR_API_FAILED);
        if (m_iName >= 0)
            reg.SetSz(SAVE_KEY, "SelNameTmpl", m_aNames[static_cast<size_t>(m_iName)].strValueName);
        // What the lists do not hold (a setup that failed part way) stays as it was.
        if (m_iFileType >= 0) {
            reg.SetSz(SAVE_KEY, "SelFilterPlugin", m_aFileTypes[static_cast<size_t>(m_iFileType)].strFile);
            reg.SetDword(SAVE_KEY, "CreateMultipage", m_bMultiPageChecked ? 1 : 0);
        }
        m_searchable.Write(reg);
        // At most four paths are written, the first of the list as MRUSavePath1.
        for (size_t i = 0; i < SAVE_PATHS && i < m_astrSavePaths.size(); ++i)
            reg.SetSz(SAVE_KEY, SavePathValue(i).c_str(), m_astrSavePaths[i]);
        // A successful apply clears an error the view still shows from an earlier failed one.
        if (m_uErrorId != 0) {
            m_uErrorId = 0;
            m_strError.clear();
            Changed();
        }
        return S_OK;
    } catch (const CHrError& e) {
        return e.hr;
    } catch (...) {
        LogErrorDev("CPlugInUI::OnApply - Unexpected Exception");
        return E_UNEXPECTED;
    }
}

// Without a file type listed (a setup that failed part way), the names alone.
bool CPlugInUI::NamesFit(const SaveNameFormat& format) const
{
    if (m_iFileType < 0)
        return SaveNamesFit(format, "", ESaveMode::FolderOfPages);
    const FileType& type = m_aFileTypes[static_cast<size_t>(m_iFileType)];
    // The save action keeps a document in one file as the panel leaves the settings.
    const bool bOneFile = type.dwMultiPage != 0 && m_bMultiPageChecked;
    // For example, a pdf formatter with multi-page checked is checked as one file, and a
    // single-page formatter as a folder of pages.
    return SaveNamesFit(format, type.strExtension, bOneFile ? ESaveMode::OneFile : ESaveMode::FolderOfPages);
}

void CPlugInUI::Changed() const
{
    // Without a view callback, changes go unreported.
    if (m_fnChanged)
        m_fnChanged();
}

} // namespace save
