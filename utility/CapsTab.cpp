/*
 * A property page that offers the action plug-ins found as .vpi files in a folder named in the
 * registry, and stores the chosen one back there. OnInitPage reads the registry values
 * (GetRegSettings), then loads and initialises every plug-in file (GetActionHandlers), keeping the
 * action plug-ins through AddEntry and picking the stored choice or else the first. OnSelChange
 * and OnSettingsModified mark the page changed, and OnApply shows the chosen plug-in's message,
 * calls its OnApply and writes its file name. OnDestroy, also called from the destructor,
 * uninitialises and frees every kept plug-in; m_iSelected is −1 while nothing is chosen.
 */
#include "utility/CapsTab.h"

#include <orv/platform/Unicode.h>
#include <orv/platform/Window.h>

#include "common/DynOrvReg1.h"
#include "common/HelpGetLanguage1.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"
#include "utility/KUtilText.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>

namespace {

constexpr DWORD MESSAGE_NAME_CB = 64;   // "SettingsModifiedMsg" is read with this many bytes
constexpr size_t DESCRIPTION_CB = 128;  // the list's text, narrow, with its terminator

bool IsPlugInFile(const std::filesystem::path& path)
{
    // The comparison ignores case, so ".VPI" counts as well.
    return strcasecmp(path.extension().c_str(), ".vpi") == 0;
}

// The "*.vpi" files of the folder, in the order of their names.
std::vector<std::string> PlugInFiles(const std::string& strFolder)
{
    std::vector<std::string> astrFiles;
    std::error_code ec;
    // The error_code overload: a missing or unreadable folder yields an empty list instead of an
    // exception, and OnInitPage then logs that no plug-ins were enumerated.
    for (const auto& entry : std::filesystem::directory_iterator(strFolder, ec)) {
        if (IsPlugInFile(entry.path()))
            astrFiles.push_back(entry.path().filename().string());
    }
    // Sorting makes the list order independent of the directory's order.
    std::ranges::sort(astrFiles);
    return astrFiles;
}

} // namespace

CCapsTab::CCapsTab(CKPCUtilDlg& in_sheet) : CKUtilPage(KUtilLoadString(IDS_CAPS_TITLE)), m_dlg(in_sheet) {}

CCapsTab::~CCapsTab()
{
    // OnDestroy clears the list, so a second call, here after the page's own destroy, frees
    // nothing twice.
    OnDestroy();
}

void CCapsTab::OnInitPage()
{
    try {
        // Each early return leaves m_iSelected at −1 and no panel shown.
        if (FAILED(GetRegSettings())) {
            LogErrorDev("CCapsTab::OnInitDialog - GetRegSettings Failed");
            return;
        }
        if (FAILED(GetActionHandlers())) {
            LogErrorDev("CCapsTab::OnInitDialog - GetActionHandlers Failed");
            return;
        }
        if (m_aEntries.empty()) {
            LogErrorDev("CCapsTab::OnInitDialog - No Plug-Ins Enumerated - Failed");
            return;
        }
        // When no file matched the stored choice, the first entry is chosen.
        if (m_iSelected < 0)
            m_iSelected = 0;
        m_hShownPanel = m_aEntries[static_cast<size_t>(m_iSelected)].hPanel;
    } catch (...) {
        LogErrorDev("CCapsTab::OnInitDialog - Unexpected Exception");
    }
}

bool CCapsTab::OnSetActive()
{
    if (m_dlg.IsWizard())
        Sheet().SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return true;
}

HRESULT CCapsTab::GetRegSettings()
{
    try {
        PFNHELPREGGETSZ pfnHelpRegGetSz = nullptr;
        ThrowIfFailed(DynOrvReg1Load(nullptr, &pfnHelpRegGetSz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr));
        const CDynOrvReg1Loaded reg1;
        char szMessage[MESSAGE_NAME_CB] = "";
        // Passed in as the buffer size in bytes; the call may overwrite it with the length it
        // read.
        DWORD cbMessage = sizeof szMessage;
        ThrowIfFailed(pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_INTER_PROC_MESSAGES, "SettingsModifiedMsg",
                                      szMessage, &cbMessage, TRUE));
        // Returns 0 on failure; the same name yields the same message id in every process that
        // registers it.
        m_uSettingsModifiedMsg = RegisterWindowMessage(szMessage);
        if (m_uSettingsModifiedMsg == 0) {
            LogErrorApi("CCapsTab::GetRegSettings - RegisterWindowMessage Failed");
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        char szValue[MAX_PATH] = "";
        DWORD cbValue = sizeof szValue;
        ThrowIfFailed(pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "SelActionPlugin", szValue,
                                      &cbValue, TRUE));
        m_strSelActionPlugin = szValue;
        // Reset because the previous read overwrote it, which would otherwise limit this read to
        // the first value's length.
        cbValue = sizeof szValue;
        ThrowIfFailed(pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "PathToPlugins", szValue,
                                      &cbValue, TRUE));
        m_strPathToPlugins = szValue;
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

// Loads and initialises every plug-in of the folder; the action plug-ins stay, each with its panel.
// A plug-in is uninitialised before it is freed, and one whose Init failed is freed at once.
HRESULT CCapsTab::GetActionHandlers()
{
    try {
        ThrowIfFailed(HelpGetLanguageFromVersion(nullptr, "", &m_dwLanguage));
        if (m_strPathToPlugins.empty()) {
            LogErrorDev("CCapsTab::OnInitDialog - m_szPathToPlugins Empty - Failed");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        for (const std::string& strFile : PlugInFiles(m_strPathToPlugins)) {
            auto pLoader = std::make_unique<CVpiImport>();
            const std::string strPath = m_strPathToPlugins + "/" + strFile;
            // A file that will not load is skipped, and enumeration goes on.
            if (FAILED(pLoader->LoadLibrary(strPath.c_str()))) {
                LogErrorApi("CCapsTab::GetActionHandlers - LoadLibrary %s Failed - Ignored", strPath.c_str());
                continue;
            }
            VpiSdkInitInfo info{};
            info.in_dwSize = VPI_INIT_INFO_SIZE;
            info.in_dwLanguage = m_dwLanguage;
            info.in_dwCreatePanel = 1;
            const HRESULT hr = pLoader->Init(&info);
            // VPI_E_DECLINED is accepted like S_OK and the plug-in is then judged by its type. Any
            // other result frees this plug-in and ends the whole enumeration; entries already
            // added stay until OnDestroy.
            if (hr != S_OK && hr != VPI_E_DECLINED) {
                LogErrorDev("CCapsTab::GetActionHandlers - VpiSdkInit %s Failed = %lXh", strPath.c_str(),
                            static_cast<unsigned long>(static_cast<DWORD>(hr)));
                pLoader->FreeLibrary();
                ThrowHr(ORVERR1_HR_FAILED);
            }
            // Plug-ins of other types are uninitialised and freed at once.
            if (info.out_dwPlugInType != VPI_PLUGIN_TYPE_ACTION) {
                pLoader->Uninit();
                pLoader->FreeLibrary();
                continue;
            }
            AddEntry(strFile, std::move(pLoader), info);
        }
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

void CCapsTab::AddEntry(const std::string& strFileName, std::unique_ptr<CVpiImport> pLoader, const VpiSdkInitInfo& info)
{
    char szDescription[DESCRIPTION_CB];
    // On a failed conversion this plug-in is uninitialised and freed before the throw, which
    // GetActionHandlers turns into its failed result.
    if (HelpWcsToMbs(szDescription, info.out_wszDescription, sizeof szDescription) < 0) {
        LogErrorDev("CCapsTab::GetActionHandlers - HelpWcsToMbs Failed");
        pLoader->Uninit();
        pLoader->FreeLibrary();
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    ComboItemInfo& entry = m_aEntries.emplace_back();
    entry.strFileName = strFileName;
    entry.strDescription = szDescription;
    entry.hPanel = info.out_pPanel;
    entry.pLoader = std::move(pLoader);
    // The whole fixed-size message buffer is copied, terminator included.
    std::copy(std::begin(info.out_wszMessage), std::end(info.out_wszMessage), entry.wszMessage);
    // Matched without regard to case; if several files match, the last one added wins.
    if (strcasecmp(strFileName.c_str(), m_strSelActionPlugin.c_str()) == 0)
        m_iSelected = static_cast<int>(m_aEntries.size() - 1);
}

void CCapsTab::OnSelChange(int in_iEntry)
{
    // An index outside the list is ignored, leaving the choice and the panel unchanged.
    if (in_iEntry < 0 || static_cast<size_t>(in_iEntry) >= m_aEntries.size())
        return;
    m_iSelected = in_iEntry;
    m_hShownPanel = m_aEntries[static_cast<size_t>(in_iEntry)].hPanel;
    m_bModified = true;
    // Changed() tells the sheet the page has something to apply.
    Changed();
}

void CCapsTab::OnSettingsModified()
{
    m_bModified = true;
    Changed();
}

bool CCapsTab::OnApply()
{
    // With nothing chosen, the failure is only logged and true is still returned.
    if (m_iSelected < 0) {
        LogErrorDev("CCapsTab::OnApply - GetItemDataPtr Failed");
        return true;
    }
    ComboItemInfo& entry = m_aEntries[static_cast<size_t>(m_iSelected)];
    // A non-empty message is shown through the plug-in's own feedback box, owned by the sheet's
    // window.
    if (entry.wszMessage[0] != u'\0')
        entry.pLoader->UserFeedbackMessageBox(m_dlg.SheetWindow(), entry.wszMessage, VPI_MESSAGE_CCH, VPI_E_DECLINED,
                                              IDS_KUTIL_CAPTION, -1);
    // OnApply is optional for a plug-in and is called only when it is present.
    if (entry.pLoader->OnApply)
        entry.pLoader->OnApply();
    // A failed write is only logged; the page still counts as applied.
    if (FAILED(SetRegSettings(entry.strFileName)))
        LogErrorDev("CCapsTab::OnApply - SetRegSettings Failed");
    m_bModified = false;
    return true;
}

HRESULT CCapsTab::SetRegSettings(const std::string& strFileName) const
{
    try {
        PFNUTILREGCLOSEKEY pfnUtilRegCloseKey = nullptr;
        PFNUTILREGOPENKEYEX pfnUtilRegOpenKeyEx = nullptr;
        PFNUTILREGSETVALUEEX pfnUtilRegSetValueEx = nullptr;
        ThrowIfFailed(DynOrvReg1Load(nullptr, nullptr, nullptr, nullptr, &pfnUtilRegCloseKey, nullptr, nullptr, nullptr,
                                     &pfnUtilRegOpenKeyEx, nullptr, nullptr, &pfnUtilRegSetValueEx));
        const CDynOrvReg1Loaded reg1;
        HKEY hKey = nullptr;
        ThrowIfFailed(pfnUtilRegOpenKeyEx(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, 0, KEY_WRITE, &hKey, TRUE));
        // Each value is stored when it is set: there is nothing to flush before the key closes.
        const HRESULT hr = pfnUtilRegSetValueEx(hKey, "SelActionPlugin", 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(strFileName.c_str()),
                                                static_cast<DWORD>(strFileName.size() + 1), TRUE);
        // The key is closed before any result is checked, so it closes even when the set failed;
        // the set's error is then reported ahead of the close's.
        const HRESULT hrClose = pfnUtilRegCloseKey(hKey, TRUE);
        ThrowIfFailed(hr);
        ThrowIfFailed(hrClose);
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

void CCapsTab::OnDestroy()
{
    // Each plug-in is uninitialised before its library is freed.
    for (ComboItemInfo& entry : m_aEntries) {
        entry.pLoader->Uninit();
        entry.pLoader->FreeLibrary();
    }
    m_aEntries.clear();
    m_iSelected = -1;
    m_hShownPanel = 0;
}

std::span<const HelpTopic> CCapsTab::HelpTopics() const
{
    static constexpr HelpTopic TOPICS[] = {
        {IDC_CAPS_PICTURE, 12288}, {IDC_CAPS_INTRO, 12288}, {IDC_CAPS_LABEL, 12289}, {IDC_CAPS_PLUGINS, 12289}};
    return TOPICS;
}
