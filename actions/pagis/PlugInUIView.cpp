#include "actions/pagis/PlugInUIView.h"

#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/Image.h>

#include "actions/pagis/PagisInbox.h"
#include "common/LogClient.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace pagis {

namespace {

const QColor TRANSPARENT_COLOUR(255, 0, 255);

// Bitmap 1004: an inbox tray taking in a page, on magenta, which is transparent.
QImage InboxPicture()
{
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(TRANSPARENT_COLOUR);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.setBrush(Qt::white);
    painter.drawRect(14, 4, 20, 26);                       // the page
    for (int y = 10; y < 26; y += 4)
        painter.drawLine(18, y, 30, y);
    painter.setBrush(QColor(0x2a, 0x6e, 0xb4));
    const QPoint aTray[] = {{4, 26}, {12, 26}, {16, 32}, {32, 32}, {36, 26}, {44, 26}, {44, 44}, {4, 44}};
    painter.drawPolygon(aTray, static_cast<int>(std::size(aTray)));
    return image;
}

} // namespace

CPlugInUIView::CPlugInUIView(QWidget* pParent) : QWidget(pParent)
{
    m_ui.OnInitDialog();

    auto* pGroup = new QGroupBox(this);
    OrvUiSetId(pGroup, IDC_GROUP);
    auto* pPicture = new QLabel(pGroup);
    OrvUiSetId(pPicture, IDC_PICTURE);
    pPicture->setPixmap(QPixmap::fromImage(OrvUiTransparent(InboxPicture(), TRANSPARENT_COLOUR)));
    auto* pText = new QLabel(pGroup);
    OrvUiSetId(pText, IDC_TEXT);
    pText->setWordWrap(true);
    pText->setMinimumWidth(280);
    pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* pOpenInbox = new QPushButton(pGroup);
    OrvUiSetId(pOpenInbox, IDC_OPEN_INBOX);
    pOpenInbox->setEnabled(m_ui.IsOpenInboxEnabled());

    auto* pGrid = new QGridLayout(pGroup);
    pGrid->addWidget(pPicture, 0, 0, Qt::AlignTop);
    pGrid->addWidget(pText, 0, 1);
    pGrid->addWidget(pOpenInbox, 1, 1, Qt::AlignRight);
    pGrid->setColumnStretch(1, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(pGroup);
    pLayout->addStretch();

    static const OrvUiText TEXTS[] = {{IDC_GROUP, IDS_SAVE_TO_PAGIS}, {IDC_OPEN_INBOX, IDS_PANEL_OPEN_INBOX}};
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);
    const OrvUiText text[] = {{IDC_TEXT, m_ui.TextId()}};
    if (!OrvUiLoadTexts(this, AfxGetResourceHandle(), text))
        LogErrorApi("CPlugInUI::OnInitDialog - LoadString %i Failed", static_cast<int>(m_ui.TextId()));

    connect(pOpenInbox, &QPushButton::clicked, this, [this]() noexcept { m_ui.OnOpenInbox(); });
}

} // namespace pagis
