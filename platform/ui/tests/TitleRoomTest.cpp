// Every window shown under the application object is at least as wide as its title needs in a
// title bar: dialogs laid out in a column or a grid, message boxes, and a window whose title grows
// while it is up. (Window managers cut the longer translated titles of narrow boxes: "Verbindung
// beendet - Das Gerät ant...".)
#include <orv/platform/MessageBox.h>
#include <orv/ui/testing/UiTest.h>

#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

using CTitleRoom = COrvUiTest;

constexpr const char* LONG_TITLE = "Verbindung beendet - Datei kann nicht erstellt werden";

// What a title bar needs at the least: the title in bold at 12 points (icewm's size), and room
// for the window's icon and close button.
int TitleBarNeeds(const QWidget& window)
{
    QFont font = window.font();
    font.setBold(true);
    font.setPointSizeF(12);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(window.windowTitle()) + 2 * metrics.height();
}

// A small dialog: a short text and OK, in a column or in a grid, titled before it is laid out.
std::unique_ptr<QDialog> SmallDialog(bool bGrid, const char* pszTitle)
{
    auto pDialog = std::make_unique<QDialog>();
    pDialog->setWindowTitle(pszTitle);
    auto* pText = new QLabel("Disk full.", pDialog.get());
    auto* pOk = new QPushButton("OK", pDialog.get());
    if (bGrid) {
        auto* pGrid = new QGridLayout(pDialog.get());
        pGrid->addWidget(pText, 0, 0);
        pGrid->addWidget(pOk, 1, 1);
    } else {
        auto* pColumn = new QVBoxLayout(pDialog.get());
        pColumn->addWidget(pText);
        pColumn->addWidget(pOk, 0, Qt::AlignRight);
    }
    return pDialog;
}

} // namespace

TEST_F(CTitleRoom, EveryWindowIsAsWideAsItsTitleNeeds)
{
    struct Case { const char* pszName; std::function<void()> fnRun; };
    const Case aCases[] = {
        {"a dialog laid out in a column", [] {
             std::unique_ptr<QDialog> pDialog = SmallDialog(false, LONG_TITLE);
             pDialog->show();
             EXPECT_GE(pDialog->width(), TitleBarNeeds(*pDialog));
             EXPECT_LE(pDialog->height(), pDialog->sizeHint().height()) << "no taller than its contents need";
         }},
        {"a dialog laid out in a grid", [] {
             std::unique_ptr<QDialog> pDialog = SmallDialog(true, LONG_TITLE);
             pDialog->show();
             EXPECT_GE(pDialog->width(), TitleBarNeeds(*pDialog));
         }},
        {"a dialog whose title grows while it is up", [] {
             std::unique_ptr<QDialog> pDialog = SmallDialog(false, "Error");
             pDialog->show();
             const int cxShort = pDialog->width();
             pDialog->setWindowTitle(LONG_TITLE);
             EXPECT_GE(pDialog->width(), TitleBarNeeds(*pDialog));
             EXPECT_GT(pDialog->width(), cxShort);
         }},
        {"a message box", [] {
             int cxBox = 0;
             int cxNeeds = 0;
             OrvUiWhenModal([&](QWidget* pBox) {
                 cxBox = pBox->width();
                 cxNeeds = TitleBarNeeds(*pBox);
                 OrvUiTestPng(pBox, "messagebox-long-title");
                 QTest::keyClick(pBox, Qt::Key_Escape);
             });
             EXPECT_EQ(MessageBox(0, "Disk full.", LONG_TITLE, MB_OK | MB_ICONERROR), IDOK);
             EXPECT_GE(cxBox, cxNeeds);
         }},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        c.fnRun();
    }
}
