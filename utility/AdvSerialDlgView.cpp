/*
 * Builds the dialog's widgets: a wrapping hint, then a group holding the slider with the three
 * rate labels above its stops and the two end labels below, then the OK and Cancel row. The slider
 * starts at the dialog's position and writes every move straight back through SetPosition, so the
 * dialog's Rate() follows it without being read on OK. Texts are loaded from string resources by
 * control id, and context help is forwarded to the dialog's OnHelp.
 */
#include "utility/AdvSerialDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>

#include "utility/AdvSerialDlg.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilViewText.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace {

constexpr int SLIDER_WIDTH = 400;

QLabel* MakeLabel(QWidget* pParent, int iId, Qt::Alignment eAlign)
{
    auto* pLabel = new QLabel(pParent);
    OrvUiSetId(pLabel, iId);
    pLabel->setAlignment(eAlign);
    return pLabel;
}

} // namespace

CAdvSerialDlgView::CAdvSerialDlgView(CAdvSerialDlg& dlg, HWND hParent) : COrvDialogView(hParent)
{
    setWindowTitle(KUtilViewString(IDS_ADV_CAPTION));

    auto* pHint = MakeLabel(this, IDC_ADV_HINT, Qt::AlignLeft);
    pHint->setWordWrap(true);
    auto* pGroup = new QGroupBox(this);
    OrvUiSetId(pGroup, IDC_ADV_GROUP);
    auto* pRate = new QSlider(Qt::Horizontal, pGroup);
    OrvUiSetId(pRate, IDC_ADV_RATE);
    // One stop per position, and a page step of 1, so a click beside the handle moves it a single
    // stop.
    pRate->setRange(0, CAdvSerialDlg::POSITION_COUNT - 1);
    pRate->setPageStep(1);
    pRate->setTickPosition(QSlider::TicksBelow);
    pRate->setTickInterval(1);
    pRate->setMinimumWidth(SLIDER_WIDTH);
    pRate->setValue(dlg.Position());
    auto* pGrid = new QGridLayout(pGroup);
    // Left, centre and right alignment in columns 0 to 2 places each rate label over its stop.
    pGrid->addWidget(MakeLabel(pGroup, IDC_ADV_115K, Qt::AlignLeft), 0, 0);
    pGrid->addWidget(MakeLabel(pGroup, IDC_ADV_38K, Qt::AlignHCenter), 0, 1);
    pGrid->addWidget(MakeLabel(pGroup, IDC_ADV_9600, Qt::AlignRight), 0, 2);
    pGrid->addWidget(pRate, 1, 0, 1, 3);
    pGrid->addWidget(MakeLabel(pGroup, IDC_ADV_FASTER, Qt::AlignLeft), 2, 0);
    // Spans columns 1 and 2 and is right-aligned, so it sits under the 9600 end.
    pGrid->addWidget(MakeLabel(pGroup, IDC_ADV_COMPATIBLE, Qt::AlignRight), 2, 1, 1, 2);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pHint);
    pLayout->addWidget(pGroup);
    pLayout->addLayout(MakeButtonRow({MakeButton(IDOK, KUtilViewString(IDS_BUTTON_OK)),
                                      MakeButton(IDCANCEL, KUtilViewString(IDS_BUTTON_CANCEL))}));

    static const OrvUiText TEXTS[] = {
        {IDC_ADV_HINT, IDS_ADV_HINT},
        {IDC_ADV_GROUP, IDS_ADV_GROUP},
        {IDC_ADV_FASTER, IDS_ADV_FASTER},
        {IDC_ADV_COMPATIBLE, IDS_ADV_COMPATIBLE},
        {IDC_ADV_115K, IDS_ADV_115K},
        {IDC_ADV_38K, IDS_ADV_38K},
        {IDC_ADV_9600, IDS_ADV_9600},
    };
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);
    // Both lambdas capture the dialog by reference, which is why it must outlive the view.
    connect(pRate, &QSlider::valueChanged, this, [&dlg](int iPosition) { dlg.SetPosition(iPosition); });
    SetContextHelp([this, &dlg](int iControlId) { dlg.OnHelp(OrvUiWindowHandle(this), iControlId); });
}
