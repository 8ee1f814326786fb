#include "actions/store/PlugInUIView.h"

#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/Image.h>

#include "actions/StoreResource.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace store {

namespace {

const QColor TRANSPARENT_COLOUR(255, 0, 255);

// Bitmap 182: a stack of queued pages with the assistant's arrow, on magenta, which is transparent.
QImage QueuePicture()
{
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(TRANSPARENT_COLOUR);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.setBrush(Qt::white);
    for (int i = 2; i >= 0; --i)
        painter.drawRect(6 + 4 * i, 4 + 4 * i, 22, 28);   // the pages, the front one last
    for (int y = 20; y < 36; y += 4)
        painter.drawLine(10, y, 24, y);
    painter.setBrush(QColor(0x2a, 0x8a, 0x3a));
    const QPoint aArrow[] = {{30, 32}, {38, 32}, {38, 26}, {46, 36}, {38, 46}, {38, 40}, {30, 40}};
    painter.drawPolygon(aArrow, static_cast<int>(std::size(aArrow)));
    return image;
}

} // namespace

CPlugInUIView::CPlugInUIView(QWidget* pParent) : QWidget(pParent)
{
    m_ui.OnInitDialog();

    auto* pGroup = new QGroupBox(this);
    OrvUiSetId(pGroup, IDC_STORE_GROUP);
    auto* pPicture = new QLabel(pGroup);
    OrvUiSetId(pPicture, IDC_STORE_PICTURE);
    pPicture->setPixmap(QPixmap::fromImage(OrvUiTransparent(QueuePicture(), TRANSPARENT_COLOUR)));
    auto* pText = new QLabel(pGroup);
    OrvUiSetId(pText, IDC_STORE_TEXT);
    pText->setWordWrap(true);
    pText->setMinimumWidth(280);
    pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* pOpenNow = new QPushButton(pGroup);
    OrvUiSetId(pOpenNow, IDC_STORE_OPEN_NOW);
    pOpenNow->setAutoDefault(false);

    auto* pGrid = new QGridLayout(pGroup);
    pGrid->addWidget(pPicture, 0, 0, Qt::AlignTop);
    pGrid->addWidget(pText, 0, 1);
    pGrid->addWidget(pOpenNow, 1, 1, Qt::AlignRight);
    pGrid->setColumnStretch(1, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(pGroup);
    pLayout->addStretch();

    static const OrvUiText TEXTS[] = {
        {IDC_STORE_GROUP, IDS_STORE_GROUP}, {IDC_STORE_TEXT, IDS_STORE_TEXT}, {IDC_STORE_OPEN_NOW, IDS_STORE_OPEN_NOW}};
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);

    connect(pOpenNow, &QPushButton::clicked, this, [this] { m_ui.OnOpenNow(); });
}

} // namespace store
