#include "utility/LinksTab.h"

#include <orv/platform/Registry.h>
#include <orv/platform/Shell.h>
#include <orv/platform/Window.h>

#include "common/DynOrvReg1.h"
#include "common/HelpShellExecute.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RegKey.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KUtilSettings.h"
#include "utility/KUtilText.h"

#include <functional>

namespace {

constexpr char USE_DEFAULT_EXE[] = "[use default exe]";
constexpr char HTM_FILE[] = "[HTM file]";
constexpr char WEB_BROWSER[] = "xdg-open";   // the desktop's program for an address
constexpr DWORD CCH_NAME = 64;               // a group's or link's key name, its texts but the program
constexpr INT_PTR SHELL_FAILED_MAX = 32;     // FindExecutable answers above this on success

// Calls fnEach with the name of every subkey of the key, in order; the first failure ends it.
HRESULT ForEachSubkey(PFNUTILREGENUMKEYEX pfnEnum, HKEY hKey, const std::function<HRESULT(const char*)>& fnEach)
{
    for (DWORD dwIndex = 0;; ++dwIndex) {
        char szName[CCH_NAME] = "";
        DWORD cchName = sizeof szName;
        FILETIME ftWritten{};
        const HRESULT hr = pfnEnum(hKey, dwIndex, szName, &cchName, nullptr, nullptr, nullptr, &ftWritten, TRUE);
        if (hr == UTILREG_HR_NO_MORE_ITEMS)
            return S_OK;
        if (FAILED(hr)) {
            LogErrorApi("CLinksTab::OnInitDialog - procUtilRegEnumKeyEx failed");
            return hr;
        }
        if (const HRESULT hrEach = fnEach(szName); FAILED(hrEach))
            return hrEach;
    }
}

// The file as the start of the program's parameter text, quoted when it holds a blank, so that a
// document such as "Read me.txt" stays one argument when the text is split.
std::string ParameterFile(const std::string& strFile)
{
    return strFile.find_first_of(" \t") == std::string::npos ? strFile : '"' + strFile + '"';
}

} // namespace

CLinksTab::CLinksTab(CKPCUtilDlg& in_sheet) : CKUtilTreeTab(KUtilLoadString(IDS_LINKS_TITLE)), m_dlg(in_sheet) {}

void CLinksTab::OnInitPage()
{
    if (FAILED(ReadLinks()))
        LogErrorDev("CLinksTab::OnInitDialog - Failed");
    Changed();
}

std::span<const KUtilHelpTopic> CLinksTab::HelpTopics() const
{
    static constexpr KUtilHelpTopic TOPICS[] = {
        {IDC_LINKS_PICTURE, 20480}, {IDC_LINKS_TEXT, 20480}, {IDC_LINKS_TREE, 20481}, {IDC_LINKS_OPEN, 20482},
    };
    return TOPICS;
}

HRESULT CLinksTab::ReadLinks()
{
    PFNHELPREGGETDWORD pfnHelpRegGetDword = nullptr;
    PFNHELPREGGETSZ pfnHelpRegGetSz = nullptr;
    PFNUTILREGENUMKEYEX pfnUtilRegEnumKeyEx = nullptr;
    PFNUTILREGOPENKEYEX pfnUtilRegOpenKeyEx = nullptr;
    HRESULT hr = DynOrvReg1Load(&pfnHelpRegGetDword, &pfnHelpRegGetSz, nullptr, nullptr, nullptr, nullptr,
                                &pfnUtilRegEnumKeyEx, nullptr, &pfnUtilRegOpenKeyEx, nullptr, nullptr, nullptr);
    if (FAILED(hr))
        return LastHrSet(hr);
    const CDynOrvReg1Loaded reg1;
    CRegKey keyLinks;
    hr = pfnUtilRegOpenKeyEx(HKEY_LOCAL_MACHINE, KUTIL_KEY_CONTACTING_OV, 0, KEY_READ, keyLinks.Receive(), TRUE);
    if (FAILED(hr)) {
        LogErrorApi("CLinksTab::OnInitDialog - procUtilRegOpenKeyEx failed");
        return LastHrSet(hr);
    }
    const auto fnText = [&](HKEY hKey, const char* pszSubKey, const char* pszValue, DWORD cchValue, std::string& out_str) {
        std::string str(cchValue, '\0');
        DWORD cbValue = cchValue;
        const HRESULT hrRead = pfnHelpRegGetSz(hKey, pszSubKey, pszValue, str.data(), &cbValue, TRUE);
        if (FAILED(hrRead)) {
            LogErrorApi("CLinksTab::OnInitDialog - procHelpRegGetSz failed");
            return hrRead;
        }
        out_str = str.c_str();
        return S_OK;
    };
    hr = ForEachSubkey(pfnUtilRegEnumKeyEx, keyLinks.Get(), [&](const char* pszGroup) {
        std::string strTitle;
        HRESULT hrGroup = fnText(keyLinks.Get(), pszGroup, "Title", CCH_NAME, strTitle);
        if (FAILED(hrGroup))
            return hrGroup;
        const int iGroup = AddBook(strTitle);
        m_aInfo.emplace_back();
        CRegKey keyGroup;
        hrGroup = pfnUtilRegOpenKeyEx(keyLinks.Get(), pszGroup, 0, KEY_READ, keyGroup.Receive(), TRUE);
        if (FAILED(hrGroup)) {
            LogErrorApi("CLinksTab::OnInitDialog - procUtilRegOpenKeyEx failed");
            return hrGroup;
        }
        hrGroup = ForEachSubkey(pfnUtilRegEnumKeyEx, keyGroup.Get(), [&](const char* pszLink) {
            LINKSITEMINFO info;
            std::string strLinkTitle;
            DWORD dwImage = 0;
            HRESULT hrLink = fnText(keyGroup.Get(), pszLink, "PathToExe", MAX_PATH, info.strPathToExe);
            if (SUCCEEDED(hrLink))
                hrLink = fnText(keyGroup.Get(), pszLink, "FileName", CCH_NAME, info.strFileName);
            if (SUCCEEDED(hrLink))
                hrLink = fnText(keyGroup.Get(), pszLink, "CmdLineParms", CCH_NAME, info.strCmdLineParms);
            if (SUCCEEDED(hrLink))
                hrLink = fnText(keyGroup.Get(), pszLink, "Title", CCH_NAME, strLinkTitle);
            if (SUCCEEDED(hrLink) && FAILED(hrLink = pfnHelpRegGetDword(keyGroup.Get(), pszLink, "ImageID", &dwImage, TRUE)))
                LogErrorApi("CLinksTab::OnInitDialog - procHelpRegGetDword failed");
            if (FAILED(hrLink))
                return hrLink;
            AddEntry(iGroup, strLinkTitle, static_cast<int>(dwImage));
            m_aInfo.push_back(std::move(info));
            return S_OK;
        });
        Expand(iGroup, true);
        return hrGroup;
    });
    return LastHrSet(hr);
}

void CLinksTab::OpenItem(int)
{
    InvokeLinksTreeNode();
}

HRESULT CLinksTab::InvokeLinksTreeNode()
{
    const int iItem = Selected();
    if (iItem == NO_ITEM) {
        LogErrorDev("CLinksTab::InvokeLinksTreeNode - GetSelectedItem failed");
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    if (Items()[static_cast<size_t>(iItem)].bBook)
        return LastHrSet(S_OK);
    const LINKSITEMINFO& info = Info(iItem);
    std::string strProgram = info.strPathToExe;
    std::string strFile = info.strFileName;
    if (strProgram == USE_DEFAULT_EXE) {
        if (strFile == HTM_FILE) {
            // The web browser is the desktop's program for an address: no file is needed to ask
            // which one it is.
            strProgram = WEB_BROWSER;
            strFile.clear();
        } else {
            char szProgram[MAX_PATH] = "";
            if (FindExecutable(strFile.c_str(), nullptr, szProgram) <= SHELL_FAILED_MAX) {
                LogErrorApi("CLinksTab::InvokeLinksTreeNode - FindExecutable failed");
                return LastHrSet(ORVERR1_HR_API_FAILED);
            }
            strProgram = szProgram;
        }
    }
    const DWORD dwCode =
        strProgram.empty()
            ? HelpShellExecute(nullptr, m_dlg.SheetWindow(), "open", strFile.c_str(), "", ".", SW_SHOWNORMAL)
            : HelpShellExecute(nullptr, m_dlg.SheetWindow(), "open", strProgram.c_str(),
                               (ParameterFile(strFile) + info.strCmdLineParms).c_str(), ".", SW_SHOWNORMAL);
    return LastHrSet(dwCode == 0 ? S_OK : HRESULT_FROM_WIN32(dwCode));
}
