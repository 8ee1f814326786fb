/*
 * Shows a CPropPage in Qt: a fixed picture on the left, and a column with the step text, the port
 * row and the outcome row. Each of these is shown or hidden by Redraw from the page's state
 * whenever the page calls back. The only input going back to the page is the port the user
 * activates in the combo box. KUpdateDlgView wraps this view in the sheet's dialog and loads the
 * wizard buttons' texts from the updater's resources.
 */
#include "updater/PropPageView.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>

#include "updater/PropPage.h"
#include "updater/UpdaterPictures.h"
#include "updater/UpdaterResource.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int TEXT_WIDTH = 360;
constexpr int ICON_SIZE = 32;
constexpr int ICON_GAP = 8;
// Set as the port row's top margin.
constexpr int PORT_ROW_GAP = 8;   // between the step's text and the port

// A text of the page's with Windows line ends as Qt's.
QString ViewText(const std::string& strText)
{
    // Turns "\r\n" into "\n" so wrapped labels do not show stray carriage returns.
    return QString::fromStdString(strText).replace("\r\n", "\n");
}

} // namespace

CPropPageView::CPropPageView(CPropPage& page, QWidget* pParent)
    : QWidget(pParent), m_page(page), m_pStepText(new QLabel(this)), m_pPortLabel(new QLabel(this)),
      m_pPorts(new QComboBox(this)), m_pOutcomeIcon(new QLabel(this)), m_pOutcomeText(new QLabel(this))
{
    auto* pPicture = new QLabel(this);
    OrvUiSetId(pPicture, IDC_WIZARD_PICTURE);
    pPicture->setPixmap(QPixmap::fromImage(UpdaterWizardPicture()));
    pPicture->setAlignment(Qt::AlignTop);
    OrvUiSetId(m_pStepText, IDC_STEP_TEXT);
    OrvUiSetId(m_pPortLabel, IDC_PORT_LABEL);
    OrvUiSetId(m_pPorts, IDC_PORT_COMBO);
    OrvUiSetId(m_pOutcomeIcon, IDC_OUTCOME_ICON);
    OrvUiSetId(m_pOutcomeText, IDC_OUTCOME_TEXT);
    for (QLabel* pText : {m_pStepText, m_pOutcomeText}) {
        pText->setWordWrap(true);
        pText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    }
    // The outcome's icon takes its place beside the text: the page keeps its width.
    m_pStepText->setMinimumWidth(TEXT_WIDTH);
    // 360 − 32 − 8 = 320: the icon, the gap and the text together take the step text's width.
    m_pOutcomeText->setMinimumWidth(TEXT_WIDTH - ICON_SIZE - ICON_GAP);
    m_pOutcomeIcon->setAlignment(Qt::AlignTop);
    m_pPortLabel->setBuddy(m_pPorts);
    // The combo box is filled only here, so ports the page lists later are not added.
    for (const std::string& strPort : page.Ports())
        m_pPorts->addItem(QString::fromStdString(strPort));
    // activated fires only on the user's choice, not on Redraw's setCurrentIndex, so redraws do
    // not feed back into SelectPort.
    connect(m_pPorts, &QComboBox::activated, this, [this](int iPort) { m_page.SelectPort(iPort); });

    auto* pPortRow = new QHBoxLayout;
    pPortRow->setContentsMargins(0, PORT_ROW_GAP, 0, 0);
    pPortRow->addWidget(m_pPortLabel);
    pPortRow->addWidget(m_pPorts, 1);
    pPortRow->addStretch(1);
    auto* pOutcomeRow = new QHBoxLayout;
    pOutcomeRow->setSpacing(ICON_GAP);
    pOutcomeRow->addWidget(m_pOutcomeIcon);
    pOutcomeRow->addWidget(m_pOutcomeText, 1);
    auto* pColumn = new QVBoxLayout;
    pColumn->addWidget(m_pStepText);
    pColumn->addLayout(pPortRow);
    pColumn->addLayout(pOutcomeRow);
    pColumn->addStretch();
    auto* pLayout = new QHBoxLayout(this);
    pLayout->addWidget(pPicture);
    pLayout->addSpacing(8);
    pLayout->addLayout(pColumn, 1);

    static const OrvUiText TEXTS[] = {{IDC_PORT_LABEL, IDS_PORT_LABEL}};
    // Loads the port label's text from the resource string table.
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);
    // The callback captures this; the destructor clears it.
    page.SetChangedCallback([this] { Redraw(); });
    Redraw();
}

CPropPageView::~CPropPageView()
{
    m_page.SetChangedCallback(nullptr);
}

void CPropPageView::Redraw()
{
    const bool bOutcome = m_page.IsOutcomeShown();
    m_pStepText->setVisible(!bOutcome);
    if (!bOutcome)
        m_pStepText->setText(OrvUiLoadString(AfxGetResourceHandle(), m_page.StepTextId()));
    const bool bPorts = m_page.ArePortControlsShown();
    m_pPortLabel->setVisible(bPorts);
    m_pPorts->setVisible(bPorts);
    // SelectedPort -1 leaves the combo box with no current item.
    m_pPorts->setCurrentIndex(m_page.SelectedPort());
    m_pOutcomeIcon->setVisible(bOutcome);
    m_pOutcomeText->setVisible(bOutcome);
    if (!bOutcome)
        return;
    const CPropPage::Outcome& outcome = m_page.OutcomeShown();
    // eError and eNone both fall to the critical icon.
    switch (outcome.eIcon) {
    case CPropPage::EIcon::eProgram: m_pOutcomeIcon->setPixmap(UpdaterIcon(ICON_SIZE)); break;
    case CPropPage::EIcon::eExclamation:
        m_pOutcomeIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(ICON_SIZE));
        break;
    default: m_pOutcomeIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(ICON_SIZE)); break;
    }
    m_pOutcomeText->setText(ViewText(outcome.strText));
    // The beep sounds once per view, though Redraw keeps running while the outcome is shown.
    if (!m_bBeeped) {
        m_bBeeped = true;
        QApplication::beep();
    }
}

std::unique_ptr<COrvSheetView> KUpdateDlgView(CKUpdateDlg& dlg)
{
    // The factory captures dlg by reference, so dlg must outlive the returned view.
    auto pView = std::make_unique<COrvSheetView>(
        dlg.Sheet(), std::vector<COrvSheetView::FnMakePageView>{
                         [&dlg](QWidget* pParent) { return new CPropPageView(dlg.Page(), pParent); },
                     });
    static const OrvUiText BUTTON_TEXTS[] = {{ID_WIZBACK, IDS_BACK}, {ID_WIZNEXT, IDS_NEXT}};
    OrvUiLoadTexts(pView.get(), AfxGetResourceHandle(), BUTTON_TEXTS);
    // Finish and Cancel read "Done" and "Close" once the update has run (the direct form's runs
    // before the view is made).
    if (dlg.Sheet().FinishText().empty()) {
        static const OrvUiText FINISH_TEXTS[] = {{ID_WIZFINISH, IDS_FINISH}, {IDCANCEL, IDS_CANCEL}};
        OrvUiLoadTexts(pView.get(), AfxGetResourceHandle(), FINISH_TEXTS);
    }
    return pView;
}
