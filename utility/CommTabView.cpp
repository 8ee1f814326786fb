/*
 * Builds the communication page's widgets, gives each one its control identifier and lays them
 * out: a top row, then the port group, the activation group and the status group. Redraw reads all
 * state from the page and sets it on the widgets, finding each control by its identifier. Each
 * user action goes straight to a page handler. The page calls Redraw through the changed callback,
 * which the constructor registers and the destructor clears. The Advanced button runs a modal
 * dialog and hands its rate to the page only when that dialog ends with OK.
 */
#include "utility/CommTabView.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/Image.h>
#include <orv/ui/WidgetWindow.h>

#include "utility/AdvSerialDlg.h"
#include "utility/AdvSerialDlgView.h"
#include "utility/CommTab.h"
#include "utility/KUtilIcons.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilViewText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int PICTURE_SIZE = 32;
constexpr int TEXT_ROWS = 11;      // the height of the two descriptions, in lines
constexpr int PAGE_WIDTH = 480;    // at least, so that the descriptions wrap at a readable width

// Creates a control owned by its parent and tags it with its identifier. Redraw and the text table
// find the control again by that identifier, so no two controls in this view share one.
template <class T>
T* Make(QWidget* pParent, int iId)
{
    auto* pControl = new T(pParent);
    OrvUiSetId(pControl, iId);
    return pControl;
}

QPlainTextEdit* MakeDescription(QWidget* pParent, int iId)
{
    auto* pEdit = Make<QPlainTextEdit>(pParent, iId);
    pEdit->setReadOnly(true);
    // The height fits TEXT_ROWS lines, both frame edges and 8 more pixels. With a line spacing of
    // 15 and a frame of 1, that gives 15 × 11 + 2 + 8 = 175 pixels.
    pEdit->setFixedHeight(pEdit->fontMetrics().lineSpacing() * TEXT_ROWS + 2 * pEdit->frameWidth() + 8);
    return pEdit;
}

} // namespace

CCommTabView::CCommTabView(CCommTab& page, QWidget* pParent) : QWidget(pParent), m_page(page)
{
    auto* pPagePicture = Make<QLabel>(this, IDC_COMM_PAGE_PICTURE);
    pPagePicture->setPixmap(QPixmap::fromImage(OrvUiTransparent(KUtilBitmap(IDB_COMM), QColor(255, 0, 255))));
    auto* pIntro = Make<QLabel>(this, IDC_COMM_INTRO);
    pIntro->setWordWrap(true);

    auto* pPortGroup = Make<QGroupBox>(this, IDC_COMM_PORT_GROUP);
    auto* pPicture = Make<QLabel>(pPortGroup, IDC_COMM_PICTURE);
    pPicture->setFixedSize(PICTURE_SIZE, PICTURE_SIZE);
    auto* pInfrared = Make<QRadioButton>(pPortGroup, IDC_COMM_INFRARED);
    auto* pInfraredReason = Make<QLabel>(pPortGroup, IDC_COMM_INFRARED_REASON);
    pInfraredReason->setWordWrap(true);
    auto* pSerial = Make<QRadioButton>(pPortGroup, IDC_COMM_SERIAL);
    // The page decides which is checked, none included.
    pInfrared->setAutoExclusive(false);
    pSerial->setAutoExclusive(false);
    auto* pPorts = Make<QComboBox>(pPortGroup, IDC_COMM_PORTS);
    pPorts->setMinimumContentsLength(12);
    // The entries are added once, in the page's order, so an entry's index is the number the page
    // uses in SelectedSerial and OnSerialSelected. This list is not refilled later.
    for (size_t i = 0; i < page.SerialCount(); ++i)
        pPorts->addItem(QString::fromStdString(page.SerialName(i)));
    auto* pAdvanced = Make<QPushButton>(pPortGroup, IDC_COMM_ADVANCED);
    pAdvanced->setAutoDefault(false);
    auto* pPortGrid = new QGridLayout(pPortGroup);
    // The picture spans both rows of the first column. The reason label sits beside the infrared
    // button and spans the columns of the combo box and the Advanced button. Only the combo box's
    // column stretches.
    pPortGrid->addWidget(pPicture, 0, 0, 2, 1, Qt::AlignTop);
    pPortGrid->addWidget(pInfrared, 0, 1);
    pPortGrid->addWidget(pInfraredReason, 0, 2, 1, 2);
    pPortGrid->addWidget(pSerial, 1, 1);
    pPortGrid->addWidget(pPorts, 1, 2);
    pPortGrid->addWidget(pAdvanced, 1, 3);
    pPortGrid->setColumnStretch(2, 1);

    auto* pActivationGroup = Make<QGroupBox>(this, IDC_COMM_ACTIVATION_GROUP);
    auto* pEnable = Make<QCheckBox>(pActivationGroup, IDC_COMM_ENABLE);
    (new QVBoxLayout(pActivationGroup))->addWidget(pEnable);

    auto* pStatusGroup = Make<QGroupBox>(this, IDC_COMM_STATUS_GROUP);
    auto* pStateIcon = Make<QLabel>(pStatusGroup, IDC_COMM_STATE_ICON);
    pStateIcon->setFixedSize(PICTURE_SIZE, PICTURE_SIZE);
    auto* pStateLine = Make<QLabel>(pStatusGroup, IDC_COMM_STATE_LINE);
    auto* pStatusGrid = new QGridLayout(pStatusGroup);
    pStatusGrid->addWidget(pStateIcon, 0, 0);
    pStatusGrid->addWidget(pStateLine, 0, 1);
    pStatusGrid->addWidget(MakeDescription(pStatusGroup, IDC_COMM_DESCRIPTION), 1, 0, 1, 2);
    pStatusGrid->addWidget(MakeDescription(pStatusGroup, IDC_COMM_BENEFITS), 2, 0, 1, 2);
    pStatusGrid->setColumnStretch(1, 1);

    auto* pTop = new QHBoxLayout;
    pTop->addWidget(pPagePicture, 0, Qt::AlignTop);
    pTop->addWidget(pIntro, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pTop);
    pLayout->addWidget(pPortGroup);
    pLayout->addWidget(pActivationGroup);
    pLayout->addWidget(pStatusGroup);
    pLayout->addStretch();
    setMinimumWidth(PAGE_WIDTH);

    // Only texts that never change are loaded here, once. The introduction, the status group's
    // title, the state line and the description take their text from the page in each Redraw.
    static const OrvUiText TEXTS[] = {
        {IDC_COMM_INFRARED, IDS_COMM_INFRARED},
        {IDC_COMM_SERIAL, IDS_COMM_SERIAL},
        {IDC_COMM_ADVANCED, IDS_COMM_ADVANCED},
        {IDC_COMM_ENABLE, IDS_COMM_ENABLE},
        {IDC_COMM_PORT_GROUP, IDS_COMM_PORT_GROUP},
        {IDC_COMM_ACTIVATION_GROUP, IDS_COMM_ACTIVATION_GROUP},
        {IDC_COMM_BENEFITS, IDS_PORT_BENEFITS},
    };
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);

    // clicked and activated are emitted only for the user's own input, not for the setChecked and
    // setCurrentIndex calls in Redraw, so redrawing never feeds back into the page.
    connect(pInfrared, &QRadioButton::clicked, this, [this] { m_page.OnInfraredClicked(); });
    connect(pSerial, &QRadioButton::clicked, this, [this] { m_page.OnSerialClicked(); });
    connect(pPorts, &QComboBox::activated, this, [this](int iEntry) { m_page.OnSerialSelected(iEntry); });
    connect(pAdvanced, &QPushButton::clicked, this, [this] { OnAdvanced(); });
    connect(pEnable, &QCheckBox::clicked, this, [this](bool bChecked) { m_page.OnEnableClicked(bChecked); });
    m_page.SetChangedCallback([this] { Redraw(); });
    Redraw();
}

CCommTabView::~CCommTabView()
{
    // Cleared because the page outlives the view; otherwise the page could call Redraw on a
    // destroyed widget.
    m_page.SetChangedCallback(nullptr);
}

void CCommTabView::Redraw()
{
    // Only these eight controls follow the page's enabled set. The introduction, the reason label
    // and the status group stay enabled whatever the page holds.
    for (const int iId : {IDC_COMM_PORT_GROUP, IDC_COMM_ACTIVATION_GROUP, IDC_COMM_PICTURE, IDC_COMM_INFRARED,
                          IDC_COMM_SERIAL, IDC_COMM_PORTS, IDC_COMM_ADVANCED, IDC_COMM_ENABLE})
        OrvUiControl(this, iId)->setEnabled(m_page.IsEnabled(iId));
    // Both buttons are set from the single value Checked(), so at most one shows checked, and
    // eNone clears both.
    OrvUiControl<QRadioButton>(this, IDC_COMM_INFRARED)->setChecked(m_page.Checked() == ECommPortKind::eInfrared);
    OrvUiControl<QRadioButton>(this, IDC_COMM_SERIAL)->setChecked(m_page.Checked() == ECommPortKind::eSerial);
    auto* pInfraredReason = OrvUiControl<QLabel>(this, IDC_COMM_INFRARED_REASON);
    // A reason of 0 means the infrared port is usable, so the label is emptied and hidden.
    pInfraredReason->setText(m_page.InfraredReason() != 0 ? KUtilViewString(m_page.InfraredReason()) : QString());
    pInfraredReason->setVisible(m_page.InfraredReason() != 0);
    // An index of -1 leaves the combo box showing no entry.
    OrvUiControl<QComboBox>(this, IDC_COMM_PORTS)->setCurrentIndex(m_page.SelectedSerial());
    OrvUiControl<QCheckBox>(this, IDC_COMM_ENABLE)->setChecked(m_page.IsEnableChecked());
    OrvUiControl<QLabel>(this, IDC_COMM_PICTURE)->setPixmap(KUtilIcon(m_page.Picture(), PICTURE_SIZE));
    OrvUiControl<QLabel>(this, IDC_COMM_INTRO)->setText(KUtilViewString(m_page.Intro()));
    OrvUiControl<QGroupBox>(this, IDC_COMM_STATUS_GROUP)->setTitle(KUtilViewString(m_page.StatusCaption()));

    auto* pStateIcon = OrvUiControl<QLabel>(this, IDC_COMM_STATE_ICON);
    pStateIcon->setPixmap(KUtilIcon(m_page.StateIcon(), PICTURE_SIZE));
    pStateIcon->setVisible(m_page.IsStateShown());
    auto* pStateLine = OrvUiControl<QLabel>(this, IDC_COMM_STATE_LINE);
    pStateLine->setText(KUtilViewText(m_page.StateLine()));
    pStateLine->setVisible(m_page.IsStateShown());
    auto* pDescription = OrvUiControl<QPlainTextEdit>(this, IDC_COMM_DESCRIPTION);
    pDescription->setPlainText(KUtilViewText(m_page.Description()));
    pDescription->setVisible(m_page.IsDescriptionShown());
    // The benefits keep the text loaded at construction; only their visibility follows the page.
    OrvUiControl(this, IDC_COMM_BENEFITS)->setVisible(m_page.IsBenefitsShown());
}

void CCommTabView::OnAdvanced()
{
    // The dialog starts from the page's current rate. A cancelled dialog changes nothing on the
    // page.
    CAdvSerialDlg dlg(m_page.Rate(), m_page.HelpFile());
    CAdvSerialDlgView view(dlg, OrvUiWindowHandle(window()));
    if (view.exec() == IDOK)
        m_page.OnAdvancedChosen(dlg.Rate());
}
