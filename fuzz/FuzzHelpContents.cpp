// Fuzzes the reader of the user guide's contents file: each input is the contents file beside the
// guide, read into the help topics page's tree as the page does when first shown. The tree must
// hold only what a line made: books with a title at the root, topics with a title and a topic
// under the book before them (or at the root before any book), one record per item; and its
// books must open and close from the button as they would for a person.
//
// Input: the contents file.
#include "FuzzSupport.h"
#include "common/HelpReg.h"
#include "common/LogClient.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KUtilSettings.h"
#include "utility/TipsTab.h"

#include <fstream>
#include <string>
#include <string_view>

ORV_LOG_MODULE_TEXT("FUZZCNT");

namespace {

class CNoDialogs : public IKUtilDialogs {
public:
    void ShowAbout(HWND, const std::string&) override {}
    int ShowCommCfgErr(HWND, const OrvIoPort*) override { return 1; }
};

CNoDialogs g_dialogs;
CKPCUtilDlg* g_pSheet = nullptr;   // the pages' sheet, never shown
std::string g_strContents;         // the guide's contents file

void Check(bool bHolds)
{
    if (!bHolds)
        std::abort();
}

void CheckTree(CTipsTab& tips, std::string_view svInput)
{
    int iLastBook = CKUtilTreeTab::NO_ITEM;
    for (int i = 0; i < static_cast<int>(tips.Items().size()); ++i) {
        const KUtilTreeItem& item = tips.Items()[static_cast<size_t>(i)];
        const TIPSITEMINFO& info = tips.Info(i);
        Check(!item.strTitle.empty() && item.strTitle == info.strTitle &&
              svInput.find(item.strTitle) != std::string_view::npos && item.strTitle.find('\n') == std::string::npos);
        if (item.bBook) {
            Check(info.chType == '1' && item.iParent == CKUtilTreeTab::NO_ITEM);
            iLastBook = i;
        } else {
            Check(info.chType == '2' && !info.strTopic.empty() && item.iParent == iLastBook);
        }
        tips.OnSelChanged(i);
        if (item.bBook) {
            tips.OnOpenButton();
            Check(item.bExpanded && tips.ButtonText() == IDS_CLOSE_ITEM);
            tips.OnItemExpanded(i, false);
            Check(!item.bExpanded && tips.ButtonText() == IDS_OPEN_ITEM);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string strRoot = FuzzPrivateRoot("FuzzHelpContents");
    FuzzQuietLog();
    FuzzHoldModule("OrvReg1.so");
    const std::string strGuide = strRoot + "/UserGuide.html";
    g_strContents = strRoot + "/UserGuide.cnt";
    if (HelpRegSet(HKEY_LOCAL_MACHINE, KUTIL_KEY_HOW_DO_I, "PathToUserGuide",
                   reinterpret_cast<const BYTE*>(strGuide.c_str()), static_cast<DWORD>(strGuide.size() + 1), REG_SZ,
                   TRUE, "", TRUE) != S_OK)
        std::abort();
    g_pSheet = new CKPCUtilDlg(EKUtilMode::eNormal, g_dialogs);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    const std::string_view svInput(reinterpret_cast<const char*>(pbyData), cbData);
    std::ofstream(g_strContents, std::ios::binary | std::ios::trunc) << svInput;
    CTipsTab tips(*g_pSheet);
    tips.OnInitPage();
    CheckTree(tips, svInput);
    return 0;
}
