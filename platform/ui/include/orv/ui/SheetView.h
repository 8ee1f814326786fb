// The dialog that shows a COrvSheet (Sheet.h): tabs with OK and Cancel for a property sheet; one
// page at a time with Back, Next (or Finish) and Cancel for a wizard. It holds no state of its
// own: every button goes to the sheet, and the dialog redraws from the sheet after each change.
// A page's view is made inside the dialog by the function given for that page, after the page's
// OnInitPage: a property sheet makes every page's view at once (InitAllPages), so that it opens as
// large as its largest page and keeps that size from tab to tab; a wizard makes a page's view
// when the page is first activated. The page's logic tells its own view of its own changes.
//
//     COrvSheet sheet(EOrvSheetMode::eWizard, strTitle);
//     sheet.AddPage(intro);
//     sheet.AddPage(confirm);
//     COrvSheetView view(sheet, {
//         [&](QWidget* pParent) { return new CIntroView(intro, pParent); },
//         [&](QWidget* pParent) { return new CConfirmView(confirm, pParent); },
//     });
//     if (view.exec() == ID_WIZFINISH) ...
//
// The buttons carry their identifiers (IDOK, IDCANCEL, ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH) as
// objectName, with English texts that OrvUiLoadTexts replaces from the program's string table.
// exec() answers the sheet's result; Escape and the window's close button cancel. The sheet and
// its pages must outlive the view.
#pragma once

#include <QDialog>

#include <functional>
#include <vector>

class COrvSheet;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;
class QTabWidget;

class COrvSheetView : public QDialog {
public:
    using FnMakePageView = std::function<QWidget*(QWidget* pParent)>;

    // One function per page of the sheet, in the sheet's order. Starts the sheet.
    COrvSheetView(COrvSheet& sheet, std::vector<FnMakePageView> afnMakePageView, QWidget* pParent = nullptr);
    ~COrvSheetView() override;

    // The page's view, or null while the page has not been activated.
    QWidget* PageView(size_t iPage) const;

    void reject() override;

protected:
    // The row of the sheet's buttons, which a program's sheet may add to on the left (a stretch
    // keeps the buttons on the right).
    QHBoxLayout* ButtonRow() const { return m_pButtonRow; }

private:
    QPushButton* AddButton(int iId, const char* pszText);
    void Redraw();
    void MakePageView(size_t iPage);

    COrvSheet& m_sheet;
    std::vector<FnMakePageView> m_afnMakePageView;
    std::vector<QWidget*> m_apPageViews;   // children; null until made
    std::vector<QWidget*> m_apFrames;      // the frame of each page (a tab, a stacked page)
    QTabWidget* m_pTabs = nullptr;         // property sheet
    QStackedWidget* m_pStack = nullptr;    // wizard
    QHBoxLayout* m_pButtonRow = nullptr;
};
