// CTipsTab: the "How Do I ..." page of the property sheet, without any widget (its view is
// KUtilTreeTabView.h). It reads the contents file of the user guide into a tree of books and
// topics and opens a topic's page of the guide with the desktop's program for it.
//
// The user guide: "PathToUserGuide" names its main page; the contents file beside it has the same
// name with ".cnt" for its extension, one entry a line:
//   1 <book title>                  a book at the root
//   2 <topic title>=<topic>         a topic under the last book; its page is <topic>.html in the
//                                   guide's folder
// The guide's contents and pages in the programs' language are read and opened where the guide has
// them (HelpGuide.h). Any other line (":Base ...", "3 ...") is left out. A book or topic line that does not parse
// ends the reading, keeping what was read before it.
//
// User-interface thread only.
#pragma once

#include <orv/platform/Types.h>

#include "utility/KUtilTreeTab.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

class CKPCUtilDlg;

// A line of the contents file.
struct TIPSITEMINFO {
    char chType = '\0';     // the level digit: '1' book, '2' topic
    std::string strTitle;
    std::string strTopic;   // topics only
};

constexpr int KUTIL_IMAGE_TOPIC = 2;

class CTipsTab : public CKUtilTreeTab {
public:
    explicit CTipsTab(CKPCUtilDlg& in_sheet);

    // A line without its line end: its type, then from the third character on its title, and
    // after the first "=" its topic. False for an empty line, a book without a title and a topic
    // without a title or topic.
    static bool ParseEntry(std::string_view in_svLine, TIPSITEMINFO& out_info);
    // The contents file of the guide: the guide's path with ".cnt" in place of its file name's
    // extension. 0x80041001 for an empty path, 0x8007000D for a file name without an extension.
    static HRESULT CntPathOf(const std::string& in_strGuide, std::string& out_strCnt);

    // Reads "PathToUserGuide" and the contents file into the tree; a failing step is logged and
    // leaves the tree as far as it was filled.
    void OnInitPage() override;
    std::span<const HelpTopic> HelpTopics() const override;

    const std::string& UserGuide() const { return m_strUserGuide; }
    const TIPSITEMINFO& Info(int in_iItem) const { return m_aInfo.at(static_cast<size_t>(in_iItem)); }
    // The page of a topic in the guide's folder.
    std::string TopicPage(const std::string& in_strTopic) const;

private:
    HRESULT GetCntPath(std::string& out_strCnt);
    HRESULT ReadContents(const std::string& strCnt);
    void OpenItem(int iItem) override;

    CKPCUtilDlg& m_dlg;
    std::string m_strUserGuide;        // "PathToUserGuide"
    std::vector<TIPSITEMINFO> m_aInfo;  // per item of the tree
    int m_iLastBook = NO_ITEM;         // the parent of the topics that follow
};
