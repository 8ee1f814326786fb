#include "utility/LinksTab.h"

#include <orv/platform/Process.h>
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
#include <string>
#include <utility>

namespace {

constexpr char USE_DEFAULT_EXE[] = "[use default exe]";
constexpr char HTM_FILE[] = "[HTM file]";
constexpr char WEB_BROWSER[] = "xdg-open";   // the desktop's program for an address
constexpr DWORD CCH_NAME = 64;               // a group's or link's key name and title
constexpr INT_PTR SHELL_FAILED_MAX = 32;     // FindExecutable answers above this on success

// The registry library's entry points that reading the links takes.
struct LinkReader {
    PFNHELPREGGETDWORD pfnHelpRegGetDword = nullptr;
    PFNHELPREGGETSZ pfnHelpRegGetSz = nullptr;
    PFNUTILREGENUMKEYEX pfnUtilRegEnumKeyEx = nullptr;
    PFNUTILREGOPENKEYEX pfnUtilRegOpenKeyEx = nullptr;

    HRESULT Open(HKEY hKey, const char* pszSubKey, CRegKey& out_key) const
    {
        const HRESULT hr = pfnUtilRegOpenKeyEx(hKey, pszSubKey, 0, KEY_READ, out_key.Receive(), TRUE);
        if (FAILED(hr))
            LogErrorApi("CLinksTab::OnInitDialog - procUtilRegOpenKeyEx failed");
        return hr;
    }

    HRESULT Text(HKEY hKey, const char* pszSubKey, const char* pszValue, DWORD cchValue, std::string& out_str) const
    {
        std::string str(cchValue, '\0');
        DWORD cbValue = cchValue;
        const HRESULT hr = pfnHelpRegGetSz(hKey, pszSubKey, pszValue, str.data(), &cbValue, TRUE);
        if (FAILED(hr)) {
            LogErrorApi("CLinksTab::OnInitDialog - procHelpRegGetSz failed");
            return hr;
        }
        out_str = str.c_str();
        return S_OK;
    }

    // Calls fnEach with the name of every subkey of the key, in order; the first failure ends it.
    HRESULT ForEachSubkey(HKEY hKey, const std::function<HRESULT(const char*)>& fnEach) const
    {
        for (DWORD dwIndex = 0;; ++dwIndex) {
            char szName[CCH_NAME] = "";
            DWORD cchName = sizeof szName;
            FILETIME ftWritten{};
            const HRESULT hr =
                pfnUtilRegEnumKeyEx(hKey, dwIndex, szName, &cchName, nullptr, nullptr, nullptr, &ftWritten, TRUE);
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

    // A link's values, in their order; the first that cannot be read ends the reading.
    HRESULT ReadLink(HKEY hGroup, const char* pszLink, LINKSITEMINFO& out_info, std::string& out_strTitle,
                     DWORD& out_dwImage) const
    {
        HRESULT hr = Text(hGroup, pszLink, "PathToExe", MAX_PATH, out_info.strPathToExe);
        // The file and the parameters as long as a path: a document's path here is often longer than
        // the 64 characters of the layout, and a value that does not fit would end the reading.
        if (SUCCEEDED(hr))
            hr = Text(hGroup, pszLink, "FileName", MAX_PATH, out_info.strFileName);
        if (SUCCEEDED(hr))
            hr = Text(hGroup, pszLink, "CmdLineParms", MAX_PATH, out_info.strCmdLineParms);
        if (SUCCEEDED(hr))
            hr = Text(hGroup, pszLink, "Title", CCH_NAME, out_strTitle);
        if (SUCCEEDED(hr) && FAILED(hr = pfnHelpRegGetDword(hGroup, pszLink, "ImageID", &out_dwImage, TRUE)))
            LogErrorApi("CLinksTab::OnInitDialog - procHelpRegGetDword failed");
        return hr;
    }
};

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

std::span<const HelpTopic> CLinksTab::HelpTopics() const
{
    static constexpr HelpTopic TOPICS[] = {
        {IDC_LINKS_PICTURE, 20480}, {IDC_LINKS_TEXT, 20480}, {IDC_LINKS_TREE, 20481}, {IDC_LINKS_OPEN, 20482},
    };
    return TOPICS;
}

// Each group at the end of the root, its links below it, the group expanded once they are read.
HRESULT CLinksTab::ReadLinks()
{
    LinkReader reader;
    HRESULT hr = DynOrvReg1Load(&reader.pfnHelpRegGetDword, &reader.pfnHelpRegGetSz, nullptr, nullptr, nullptr, nullptr,
                                &reader.pfnUtilRegEnumKeyEx, nullptr, &reader.pfnUtilRegOpenKeyEx, nullptr, nullptr,
                                nullptr);
    if (FAILED(hr))
        return LastHrSet(hr);
    const CDynOrvReg1Loaded reg1;
    CRegKey keyLinks;
    if (FAILED(hr = reader.Open(HKEY_LOCAL_MACHINE, KUTIL_KEY_CONTACTING_OV, keyLinks)))
        return LastHrSet(hr);
    hr = reader.ForEachSubkey(keyLinks.Get(), [&](const char* pszGroup) {
        std::string strTitle;
        CRegKey keyGroup;
        HRESULT hrGroup = reader.Text(keyLinks.Get(), pszGroup, "Title", CCH_NAME, strTitle);
        if (FAILED(hrGroup))
            return hrGroup;
        const int iGroup = AddBook(strTitle);
        m_aInfo.emplace_back();
        if (FAILED(hrGroup = reader.Open(keyLinks.Get(), pszGroup, keyGroup)))
            return hrGroup;
        hrGroup = reader.ForEachSubkey(keyGroup.Get(), [&](const char* pszLink) {
            LINKSITEMINFO info;
            std::string strLinkTitle;
            DWORD dwImage = 0;
            const HRESULT hrLink = reader.ReadLink(keyGroup.Get(), pszLink, info, strLinkTitle, dwImage);
            if (SUCCEEDED(hrLink)) {
                AddEntry(iGroup, strLinkTitle, static_cast<int>(dwImage));
                m_aInfo.push_back(std::move(info));
            }
            return hrLink;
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
        // Without the desktop's opener nothing opens the link: the user is told what to install.
        if (strFile == HTM_FILE) {
            // The web browser is the desktop's program for an address: no file is needed to ask
            // which one it is.
            if (std::string strBrowser; OrvFindProgram(WEB_BROWSER, strBrowser) != ERROR_SUCCESS) {
                LogErrorApi("CLinksTab::InvokeLinksTreeNode - FindExecutable failed");
                HelpShellExecuteShowFailure(m_dlg.SheetWindow(), SE_ERR_NOASSOC, info.strCmdLineParms.c_str());
                return LastHrSet(ORVERR1_HR_API_FAILED);
            }
            strProgram = WEB_BROWSER;
            strFile.clear();
        } else {
            char szProgram[MAX_PATH] = "";
            const INT_PTR iFound = FindExecutable(strFile.c_str(), nullptr, szProgram);
            if (iFound <= SHELL_FAILED_MAX) {
                LogErrorApi("CLinksTab::InvokeLinksTreeNode - FindExecutable failed");
                if (iFound == SE_ERR_NOASSOC)
                    HelpShellExecuteShowFailure(m_dlg.SheetWindow(), SE_ERR_NOASSOC, strFile.c_str());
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
