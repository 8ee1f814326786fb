/*
 * Fills the help topics page from the user guide's contents file. OnInitPage gets the guide's path
 * from the registry and turns its localized page into the path of a .cnt file. It then adds one
 * book or topic for each line until the end or a line that does not parse. m_aInfo gets one record
 * per added item in the tree's order, so Info(i) describes item i. Opening a topic hands its topic
 * name, with the guide path kept by GetCntPath, to the help guide.
 */
#include "utility/TipsTab.h"

#include <orv/platform/Registry.h>

#include "common/DynOrvReg1.h"
#include "common/HelpGuide.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KUtilSettings.h"
#include "utility/KUtilText.h"

#include <filesystem>
#include <fstream>

namespace {

// The level digit that starts a contents line: a book, or a topic under the latest book.
constexpr char BOOK = '1';
constexpr char TOPIC = '2';
constexpr size_t TITLE_START = 2;   // after the level digit and its blank

} // namespace

CTipsTab::CTipsTab(CKPCUtilDlg& in_sheet) : CKUtilTreeTab(KUtilLoadString(IDS_TIPS_TITLE)), m_dlg(in_sheet) {}

bool CTipsTab::ParseEntry(std::string_view in_svLine, TIPSITEMINFO& out_info)
{
    // An empty line fails, and ReadContents stops reading there.
    if (in_svLine.empty())
        return false;
    // For example, "2 Saving=save.htm" gives the text "Saving=save.htm"; a line of one or two
    // characters gives no text, so "1" alone leaves an empty title, which a book rejects.
    const std::string_view svText = in_svLine.size() > TITLE_START ? in_svLine.substr(TITLE_START) : std::string_view();
    const size_t iEquals = svText.find('=');
    TIPSITEMINFO info;
    info.chType = in_svLine[0];
    // Without an "=", npos takes the whole text as the title and the topic stays empty.
    info.strTitle = svText.substr(0, iEquals);
    if (iEquals != std::string_view::npos)
        info.strTopic = svText.substr(iEquals + 1);
    // A line with any other leading character passes whatever its text, and ReadContents then
    // skips it.
    if (info.chType == BOOK && info.strTitle.empty())
        return false;
    if (info.chType == TOPIC && (info.strTitle.empty() || info.strTopic.empty()))
        return false;
    out_info = std::move(info);
    return true;
}

// Only the file name's extension is replaced: a folder of the path may hold a "." ("~/.local").
HRESULT CTipsTab::CntPathOf(const std::string& in_strGuide, std::string& out_strCnt)
{
    if (in_strGuide.empty()) {
        LogErrorDev("CTipsTab::GetCntPath() - CNT path is empty");
        return ORVERR1_HR_FAILED;
    }
    // For example, "~/.local/help/guide.htm" becomes "~/.local/help/guide.cnt".
    std::filesystem::path path(in_strGuide);
    if (!path.has_extension()) {
        LogErrorDev("CTipsTab::GetCntPath() - CNT path is invalid");
        return HR_INVALID_DATA;
    }
    out_strCnt = path.replace_extension(".cnt").string();
    return S_OK;
}

void CTipsTab::OnInitPage()
{
    std::string strCnt;
    // On failure the tree stays empty and no Changed is called.
    if (FAILED(GetCntPath(strCnt))) {
        LogErrorDev("CTipsTab::OnInitDialog - No CNT file in registry");
        return;
    }
    // Items added before a bad line stay, and Changed shows them.
    ReadContents(strCnt);
    Changed();
}

std::span<const HelpTopic> CTipsTab::HelpTopics() const
{
    static constexpr HelpTopic TOPICS[] = {
        {IDC_TIPS_PICTURE, 16384}, {IDC_TIPS_TEXT, 16384}, {IDC_TIPS_TREE, 16385}, {IDC_TIPS_OPEN, 16386},
    };
    return TOPICS;
}

std::string CTipsTab::TopicPage(const std::string& in_strTopic) const
{
    return HelpGuidePage(m_strUserGuide, in_strTopic);
}

HRESULT CTipsTab::GetCntPath(std::string& out_strCnt)
{
    PFNHELPREGGETSZ pfnHelpRegGetSz = nullptr;
    HRESULT hr = DynOrvReg1Load(nullptr, &pfnHelpRegGetSz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr);
    if (FAILED(hr))
        return LastHrSet(hr);
    const CDynOrvReg1Loaded reg1;
    char szGuide[MAX_PATH] = "";
    // The size is given in bytes of the buffer, and the call may update it.
    DWORD cbGuide = sizeof szGuide;
    hr = pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_HOW_DO_I, "PathToUserGuide", szGuide, &cbGuide, TRUE);
    if (FAILED(hr)) {
        LogErrorDev("CTipsTab::GetCntPath() - procHelpRegGetSz failed");
        return LastHrSet(hr);
    }
    hr = CntPathOf(HelpGuidePage(szGuide, ""), out_strCnt);   // the contents in the programs' language
    // The guide path is kept only when a contents path could be made, because TopicPage builds
    // every topic's page from it.
    if (SUCCEEDED(hr))
        m_strUserGuide = szGuide;
    return LastHrSet(hr);
}

// Books and topics into the tree, line by line, until the end or a line that does not parse.
HRESULT CTipsTab::ReadContents(const std::string& strCnt)
{
    std::ifstream file(strCnt);
    if (!file) {
        LogErrorDev("CTipsTab::OnInitDialog - Unable to open CNT file");
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    std::string strLine;
    while (std::getline(file, strLine)) {
        // Removes the carriage return of a Windows line end, which getline leaves in place.
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        TIPSITEMINFO info;
        if (!ParseEntry(strLine, info)) {
            LogErrorDev("CTipsTab::OnInitDialog - ParseEntry failed");
            return LastHrSet(ORVERR1_HR_FAILED);
        }
        if (info.chType == BOOK) {
            // Topics that follow are added under this book.
            m_iLastBook = AddBook(info.strTitle);
        } else if (info.chType == TOPIC) {
            AddEntry(m_iLastBook, info.strTitle, KUTIL_IMAGE_TOPIC);
        } else {
            // A skipped line adds no info, so m_aInfo stays in step with the tree's items.
            continue;
        }
        m_aInfo.push_back(std::move(info));
    }
    return LastHrSet(S_OK);
}

void CTipsTab::OpenItem(int iItem)
{
    // A failure to open is only logged; the page and the tree are left as they are.
    if (!HelpGuideOpen(m_dlg.SheetWindow(), TopicPage(Info(iItem).strTopic)))
        LogErrorApi("CTipsTab::OpenTopic - HelpShellExecute failed");
}
