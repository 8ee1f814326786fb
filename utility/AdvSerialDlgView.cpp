#include "utility/AdvSerialDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>

#include "utility/AdvSerialDlg.h"
#include "utility/KUtilResource.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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

CAdvSerialDlgView::CAdvSerialDlgView(CAdvSerialDlg& dlg, QWidget* pParent) : QDialog(pParent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(OrvUiLoadString(AfxGetResourceHandle(), IDS_ADV_CAPTION));

    auto* pHint = MakeLabel(this, IDC_ADV_HINT, Qt::AlignLeft);
    pHint->setWordWrap(true);
    auto* pGroup = new QGroupBox(this);
    OrvUiSetId(pGroup, IDC_ADV_GROUP);
    auto* pRate = new QSlider(Qt::Horizontal, pGroup);
    OrvUiSetId(pRate, IDC_ADV_RATE);
    pRate->setRange(0, CAdvSerialDlg::POSITION_COUNT - 1);
    pRate->setPageStep(1);
    pRate->setTickPosition(QSlider::TicksBelow);
    pRate->setTickInterval(1);
    pRate->setMinimumWidth(SLIDER_WIDTH);
    pRate->setValue(dlg.Position());
    auto* pGrid = new QGridLayout(pGroup);
    pGrid->addWidget(MakeLabel(pGroup, IDC_ADV_115K, Qt::AlignLeft), 0, 0);
    pGrid->addWidget(MakeLabel(pGroup, IDC_ADV_38K, Qt::AlignHCenter), 0, 1);
    pGrid->addWidget(MakeLabel(pGroup, IDC_ADV_9600, Qt::AlignRight), 0, 2);
    pGrid->addWidget(pRate, 1, 0, 1, 3);
    pGrid->addWidget(MakeLabel(pGroup, IDC_ADV_FASTER, Qt::AlignLeft), 2, 0);
    pGrid->addWidget(MakeLabel(pGroup, IDC_ADV_COMPATIBLE, Qt::AlignRight), 2, 1, 1, 2);

    auto* pOk = new QPushButton(this);
    OrvUiSetId(pOk, IDOK);
    pOk->setDefault(true);
    auto* pCancel = new QPushButton(this);
    OrvUiSetId(pCancel, IDCANCEL);
    pCancel->setAutoDefault(false);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pHint);
    pLayout->addWidget(pGroup);
    pLayout->addLayout(pButtons);

    static const OrvUiText TEXTS[] = {
        {IDC_ADV_HINT, IDS_ADV_HINT},
        {IDC_ADV_GROUP, IDS_ADV_GROUP},
        {IDC_ADV_FASTER, IDS_ADV_FASTER},
        {IDC_ADV_COMPATIBLE, IDS_ADV_COMPATIBLE},
        {IDC_ADV_115K, IDS_ADV_115K},
        {IDC_ADV_38K, IDS_ADV_38K},
        {IDC_ADV_9600, IDS_ADV_9600},
        {IDOK, IDS_BUTTON_OK},
        {IDCANCEL, IDS_BUTTON_CANCEL},
    };
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);

    connect(pRate, &QSlider::valueChanged, this, [&dlg](int iPosition) { dlg.SetPosition(iPosition); });
    connect(pOk, &QPushButton::clicked, this, [this] { done(IDOK); });
    connect(pCancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
}

void CAdvSerialDlgView::reject()
{
    done(IDCANCEL);
}
