// The port status dialog with the port checker: this program runs in a folder with links to
// OrvIo1.so and the still-image emulation the checker's own tests use. Pseudo-terminals are the
// machine's serial ports, beside the infrared stand-in.
#include "broker/dialogs/IOCheckDlg.h"
#include "broker/views/IOCheckDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>
#include <orv/testing/OrvPty.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/testing/UiTest.h>

#include "LoggedTest.h"
#include "PortCheckerMachine.h"
#include "broker/BrokerResource.h"
#include "iocheck/OrvIoPort.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tree as text: one line per item, indented by its depth, "+" before an expanded item with
// children and "-" before a collapsed one.
void TreeLines(const std::vector<IOCheckItem>& aItems, const std::string& strIndent,
               std::vector<std::string>& astrLines)
{
    for (const IOCheckItem& item : aItems) {
        const char* pszMark = item.aChildren.empty() ? "  " : item.bExpanded ? "+ " : "- ";
        astrLines.push_back(strIndent + pszMark + item.strText);
        TreeLines(item.aChildren, strIndent + "  ", astrLines);
    }
}

std::vector<std::string> TreeLines(const std::vector<IOCheckItem>& aItems)
{
    std::vector<std::string> astrLines;
    TreeLines(aItems, "", astrLines);
    return astrLines;
}

// The same of the view's tree.
void WidgetLines(const QTreeWidgetItem* pItem, const std::string& strIndent, std::vector<std::string>& astrLines)
{
    for (int i = 0; i < pItem->childCount(); ++i) {
        const QTreeWidgetItem* pChild = pItem->child(i);
        const char* pszMark = pChild->childCount() == 0 ? "  " : pChild->isExpanded() ? "+ " : "- ";
        astrLines.push_back(strIndent + pszMark + pChild->text(0).toStdString());
        WidgetLines(pChild, strIndent + "  ", astrLines);
    }
}

std::vector<std::string> WidgetLines(const QWidget* pView)
{
    std::vector<std::string> astrLines;
    WidgetLines(OrvUiControl<QTreeWidget>(pView, IDC_IOCHECK_TREE)->invisibleRootItem(), "", astrLines);
    return astrLines;
}

// The open port status dialogs.
std::vector<CIOCheckDlgView*> OpenViews()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<CIOCheckDlgView*> apViews;
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (auto* pView = dynamic_cast<CIOCheckDlgView*>(pWidget))
            apViews.push_back(pView);
    }
    return apViews;
}

} // namespace

class IOCheckDlgPortChecker : public COrvUiTest {
protected:
    void SetUp() override
    {
        COrvUiTest::SetUp();
        LoggedTestSetUpLog();
    }

    bool LogHas(const std::string& strText) const { return LoggedTestHas(Root(), strText); }
};

// Two serial ports, one of them held by another program, and the infrared port: three branches
// numbered 1 to 3, each time the dialog is opened; the view shows the tree as the dialog holds it.
TEST_F(IOCheckDlgPortChecker, ListsThePortsOfTheChecker)
{
    const COrvPty pty3("ttyUSB3");
    const COrvPty pty4("ttyUSB4");
    const CMachine machine(EMachine::eHeld);
    const std::vector<std::string> astrExpected = {
        "+ Enumerated Port 1",
        "  + Hardware",
        "      Name:          ttyUSB3",
        "      Type:           Serial",
        "      Status:         SerOpenByOther",
        "  - STI",
        "      CreateName:      ttyUSB3",
        "      DeviceName:     Image\\0000",
        "      Status:                YesStiPort",
        "+ Enumerated Port 2",
        "  + Hardware",
        "      Name:          ttyUSB4",
        "      Type:           Serial",
        "      Status:         SerAvailable",
        "  - STI",
        "      CreateName:      ttyUSB4",
        "      DeviceName:     Image\\0001",
        "      Status:                YesStiPort",
        "+ Enumerated Port 3",
        "  + Hardware",
        "      Name:          IR",
        "      Type:           InfraRed",
        "      Status:         IrYesComYesSock",
        "  - STI",
        "      CreateName:      IR",
        "      DeviceName:     Image\\0002",
        "      Status:                YesStiPort",
    };
    for (int iOpening = 1; iOpening <= 2; ++iOpening) {
        SCOPED_TRACE(iOpening);
        CIOCheckDlg dlg;
        dlg.OnInitDialog();
        EXPECT_EQ(TreeLines(dlg.Ports()), astrExpected);
    }
    CIOCheckDlgView view;
    EXPECT_EQ(WidgetLines(&view), astrExpected);
}

// Each code's text, and the texts of a record the checker could hand out; a text field without
// its terminator is cut at the field's end.
TEST_F(IOCheckDlgPortChecker, NamesEachCodeOfTheRecord)
{
    struct Case { DWORD dwCode; const char* pszType; const char* pszHw; const char* pszSti; };
    const Case aCases[] = {
        {0, "Reserved", "Reserved", "Reserved"},
        {1, "Invalid Entry", "Invalid Entry", "YesStiPort"},
        {2, "Invalid Entry", "Invalid Entry", "NoStiPort"},
        {3, "Invalid Entry", "Invalid Entry", "NoSti"},
        {4, "Invalid Entry", "Invalid Entry", "Invalid Entry"},
        {0x1000, "Serial", "Invalid Entry", "Invalid Entry"},
        {0x1001, "Invalid Entry", "SerAvailable", "Invalid Entry"},
        {0x1002, "Invalid Entry", "SerOpenByUs", "Invalid Entry"},
        {0x1003, "Invalid Entry", "SerOpenByOther", "Invalid Entry"},
        {0x1FFF, "Invalid Entry", "SerUnknown", "Invalid Entry"},
        {0x2000, "InfraRed", "Invalid Entry", "Invalid Entry"},
        {0x2001, "Invalid Entry", "IrYesComYesSock", "Invalid Entry"},
        {0x2002, "Invalid Entry", "IrYesComDisabled", "Invalid Entry"},
        {0x2003, "Invalid Entry", "IrYesComNoSock", "Invalid Entry"},
        {0x2004, "Invalid Entry", "IrNoComYesSock", "Invalid Entry"},
        {0x2005, "Invalid Entry", "IrNoComDisabled", "Invalid Entry"},
        {0x2006, "Invalid Entry", "IrNoComNoSock", "Invalid Entry"},
        {0x2FFF, "Invalid Entry", "IrUnknown", "Invalid Entry"},
        {0x3000, "Invalid Entry", "Invalid Entry", "Invalid Entry"},
        {0xFFFF, "Unknown", "Unknown", "Unknown"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.dwCode);
        EXPECT_STREQ(CIOCheckDlg::PortTypeText(c.dwCode), c.pszType);
        EXPECT_STREQ(CIOCheckDlg::HwStatusText(c.dwCode), c.pszHw);
        EXPECT_STREQ(CIOCheckDlg::StiStatusText(c.dwCode), c.pszSti);
    }

    OrvIoPort port{};
    port.dwType = 0x3000;
    std::memset(port.szHwName, 'n', sizeof port.szHwName);
    std::strcpy(port.szStiCreateFileName, "ttyUSB3");
    std::strcpy(port.szStiDeviceName, "Image\\0003");
    port.HwStatus = OrvIoHwSerAvailable;
    port.StiStatus = OrvIoStiYesStiPort;
    EXPECT_EQ(TreeLines({CIOCheckDlg::PortItem(7, port)}),
              (std::vector<std::string>{
                  "+ Enumerated Port 7",
                  "  + Hardware",
                  "      Name:          " + std::string(MAX_PATH, 'n'),
                  "      Type:           Invalid Entry",
                  "      Status:         SerAvailable",
                  "  - STI",
                  "      CreateName:      ttyUSB3",
                  "      DeviceName:     Image\\0003",
                  "      Status:                YesStiPort",
              }));
}

// A checker busy with another caller fails at once: the dialog shows without ports.
TEST_F(IOCheckDlgPortChecker, AnEnumerationThatFailsEndsTheList)
{
    const COrvPty pty("ttyUSB3");
    const CMachine machine(EMachine::eCheckerBusy);
    CIOCheckDlg dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.Ports(), std::vector<IOCheckItem>{});
    EXPECT_TRUE(LogHas("CCommTab::EnumIOPorts() - IoEnumPorts Failed"));
}

// Close and Escape end the dialog and the view goes with it; the next opening lists the ports
// anew. The pictures, in each language.
TEST_F(IOCheckDlgPortChecker, ClosesWithCloseOrEscapeAndShowsInEachLanguage)
{
    const COrvPty pty3("ttyUSB3");
    const COrvPty pty4("ttyUSB4");
    const CMachine machine(EMachine::eFree);
    struct Case { const char* pszName; const char* pszCaption; const char* pszClose; const char* pszFirstPort; bool bEscape; };
    const Case aCases[] = {
        {"en", "I/O Port Status", "Close", "Enumerated Port 1", false},
        {"de", "Status der E/A-Anschlüsse", "Schließen", "Gefundener Anschluss 1", true},
        {"fr", "État des ports d'E/S", "Fermer", "Port détecté 1", false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const COrvUiTestLanguage texts("OrvIOB1", c.pszName);
        const HWND hDlg = CIOCheckDlgView::Open();
        ASSERT_TRUE(IsWindow(hDlg));
        ASSERT_EQ(OpenViews().size(), 1u);
        CIOCheckDlgView* const pView = OpenViews()[0];
        EXPECT_TRUE(pView->isVisible());
        EXPECT_EQ(pView->windowTitle(), c.pszCaption);
        auto* pTree = OrvUiControl<QTreeWidget>(pView, IDC_IOCHECK_TREE);
        ASSERT_EQ(pTree->topLevelItemCount(), 3);
        EXPECT_EQ(pTree->topLevelItem(0)->text(0), c.pszFirstPort);
        auto* pClose = OrvUiControl<QPushButton>(pView, IDOK);
        EXPECT_EQ(pClose->text(), c.pszClose);
        OrvUiTestPng(pView, std::string("port-status-") + c.pszName);
        if (c.bEscape)
            QTest::keyClick(pView, Qt::Key_Escape);
        else
            QTest::mouseClick(pClose, Qt::LeftButton);
        EXPECT_EQ(OpenViews().size(), 0u);
        EXPECT_FALSE(IsWindow(hDlg));
    }
}
