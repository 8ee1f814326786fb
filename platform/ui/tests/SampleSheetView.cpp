/*
 * Builds the Qt widgets for the sample pages and the two COrvSheetView windows from them. Each
 * view constructor creates its controls, tags them with the IDC_ identifiers, and fills them from
 * its page's current state. It then loads their texts through the current resource module and
 * connects the controls' signals to the page's setters. The page keeps the state; the view only
 * shows it and forwards input. SampleSheetView and SampleWizardView give COrvSheetView one factory
 * per page, in the order the pages were added, and label the sheet's own buttons from the string
 * table. The picture, the image strip and the thumbnails are drawn in code.
 */
#include "tests/SampleSheetView.h"

#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/Image.h>

#include "tests/SampleStrings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

QImage SamplePicture()
{
    QImage image(48, 48, QImage::Format_RGB32);
    // Magenta is the colour that the General view clears at 637.
    image.fill(QColor(255, 0, 255));
    QPainter painter(&image);
    // Without antialiasing every pixel is exactly magenta, blue or white. A blended edge pixel
    // would not match magenta and would stay opaque.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 90, 160));
    painter.drawEllipse(4, 4, 40, 40);
    painter.setBrush(Qt::white);
    painter.drawRect(16, 14, 16, 20);
    return image;
}

QImage SampleImageStrip()
{
    // The 48 columns are three 16-pixel cells in EImage order: 0–15 closed book, 16–31 open book,
    // 32–47 topic. Each shape is drawn inside its own cell. Only the white background becomes
    // transparent.
    QImage strip(48, 16, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(150, 60, 30));
    painter.drawRect(2, 2, 11, 12);                // closed book
    painter.setBrush(QColor(250, 240, 200));
    painter.drawRect(17, 3, 6, 10);                // open book: two pages
    painter.drawRect(24, 3, 6, 10);
    painter.setBrush(QColor(255, 255, 180));
    painter.drawRect(35, 1, 10, 14);               // topic: a page with lines
    painter.drawLine(37, 5, 43, 5);
    painter.drawLine(37, 8, 43, 8);
    painter.drawLine(37, 11, 41, 11);
    return strip;
}

namespace {

QImage SampleThumbnail(int iPage)
{
    QImage image(48, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(0x70, 0x70, 0x70));
    painter.drawRect(0, 0, 47, 63);
    painter.setPen(Qt::black);
    for (int y = 8; y < 56; y += 6)
        painter.drawLine(6, y, 41 - (y * iPage) % 17, y);
    return image;
}

} // namespace

CSampleGeneralView::CSampleGeneralView(CSampleGeneralPage& page, QWidget* pParent) : QWidget(pParent)
{
    auto* pGroup = new QGroupBox(this);
    OrvUiSetId(pGroup, IDC_SAMPLE_GROUP);
    auto* pLabel = new QLabel(pGroup);
    OrvUiSetId(pLabel, IDC_SAMPLE_NAME_LABEL);
    auto* pName = new QLineEdit(QString::fromStdString(page.Name()), pGroup);
    OrvUiSetId(pName, IDC_SAMPLE_NAME);
    // The buddy lets the mnemonic in the label's text move focus to the name field.
    pLabel->setBuddy(pName);
    auto* pRetain = new QCheckBox(pGroup);
    OrvUiSetId(pRetain, IDC_SAMPLE_RETAIN);
    pRetain->setChecked(page.Retain());
    auto* pPicture = new QLabel(pGroup);
    OrvUiSetId(pPicture, IDC_SAMPLE_PICTURE);
    pPicture->setPixmap(QPixmap::fromImage(OrvUiTransparent(SamplePicture(), QColor(255, 0, 255))));

    auto* pGrid = new QGridLayout(pGroup);
    pGrid->addWidget(pLabel, 0, 0);
    pGrid->addWidget(pName, 0, 1);
    // The picture spans both rows in column 2. The check box spans columns 0–1 under the label and
    // the field.
    pGrid->addWidget(pPicture, 0, 2, 2, 1, Qt::AlignTop);
    pGrid->addWidget(pRetain, 1, 0, 1, 2);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pGroup);
    pLayout->addStretch();

    static const OrvUiText TEXTS[] = {
        {IDC_SAMPLE_GROUP, IDS_SAMPLE_GROUP},
        {IDC_SAMPLE_NAME_LABEL, IDS_SAMPLE_NAME},
        {IDC_SAMPLE_RETAIN, IDS_SAMPLE_RETAIN},
    };
    // The table pairs control identifiers with string numbers, so the OrvUiSetId calls above must
    // come first.
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);

    // textEdited fires only for the user's edits, not for text set in code, so only typing reaches
    // the page.
    connect(pName, &QLineEdit::textEdited, this, [&page](const QString& strName) { page.SetName(strName.toStdString()); });
    connect(pRetain, &QCheckBox::toggled, this, [&page](bool bChecked) { page.SetRetain(bChecked); });
}

CSampleItemsView::CSampleItemsView(CSampleItemsPage& page, QWidget* pParent) : QWidget(pParent)
{
    // The three icons are indexed by CSampleItemsPage::EImage.
    const QList<QIcon> aIcons = OrvUiImageList(SampleImageStrip(), 16, Qt::white);
    auto* pTree = new QTreeWidget(this);
    OrvUiSetId(pTree, IDC_SAMPLE_TREE);
    pTree->setHeaderHidden(true);
    for (size_t iBook = 0; iBook < page.BookCount(); ++iBook) {
        // Each book gets one topic child, so it has something to expand.
        auto* pBook = new QTreeWidgetItem(pTree, {OrvUiLoadString(AfxGetResourceHandle(), IDS_SAMPLE_TREE_BOOK)});
        pBook->setIcon(0, aIcons[page.BookImage(iBook)]);
        auto* pTopic = new QTreeWidgetItem(pBook, {OrvUiLoadString(AfxGetResourceHandle(), IDS_SAMPLE_TREE_TOPIC)});
        pTopic->setIcon(0, aIcons[CSampleItemsPage::eTopic]);
        // The initial state is set before the signals are connected at 678. The item's own expand
        // signal therefore does not call back into the page.
        pBook->setExpanded(page.IsExpanded(iBook));
    }
    // The book's picture follows its state, which the page keeps.
    const auto fnToggled = [&page, aIcons, pTree](QTreeWidgetItem* pItem, bool bExpanded) {
        // Topic items have no children, so only books expand. Their top-level index is the page's
        // book index.
        const auto iBook = static_cast<size_t>(pTree->indexOfTopLevelItem(pItem));
        page.SetExpanded(iBook, bExpanded);
        pItem->setIcon(0, aIcons[page.BookImage(iBook)]);
    };
    connect(pTree, &QTreeWidget::itemExpanded, this, [fnToggled](QTreeWidgetItem* pItem) { fnToggled(pItem, true); });
    connect(pTree, &QTreeWidget::itemCollapsed, this, [fnToggled](QTreeWidgetItem* pItem) { fnToggled(pItem, false); });

    auto* pThumbnails = new QListWidget(this);
    OrvUiSetId(pThumbnails, IDC_SAMPLE_THUMBNAILS);
    pThumbnails->setViewMode(QListView::IconMode);
    pThumbnails->setIconSize(QSize(48, 64));
    pThumbnails->setFlow(QListView::LeftToRight);
    // The fixed height of 96 leaves room for the 64-pixel-high thumbnails and their captions in
    // one row.
    pThumbnails->setFixedHeight(96);
    // The items are numbered from 1 to ThumbnailCount (3). The number also varies each thumbnail's
    // lines.
    for (int i = 1; i <= page.ThumbnailCount(); ++i)
        new QListWidgetItem(QIcon(QPixmap::fromImage(SampleThumbnail(i))), QString::number(i), pThumbnails);

    auto* pProgressText = new QLabel(this);
    OrvUiSetId(pProgressText, IDC_SAMPLE_PROGRESS_TEXT);
    auto* pProgress = new QProgressBar(this);
    OrvUiSetId(pProgress, IDC_SAMPLE_PROGRESS);
    // A range of 0–100 matches Progress in percent, so 40 fills 40% of the bar.
    pProgress->setRange(0, 100);
    pProgress->setValue(page.Progress());

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pTree);
    pLayout->addWidget(pThumbnails);
    pLayout->addWidget(pProgressText);
    pLayout->addWidget(pProgress);
    static const OrvUiText TEXTS[] = {{IDC_SAMPLE_PROGRESS_TEXT, IDS_SAMPLE_PROGRESS}};
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);
}

CSampleChoiceView::CSampleChoiceView(CSampleChoicePage& page, QWidget* pParent) : QWidget(pParent)
{
    auto* pText = new QLabel(this);
    OrvUiSetId(pText, IDC_SAMPLE_CHOICE);
    auto* pInfrared = new QRadioButton(this);
    OrvUiSetId(pInfrared, IDC_SAMPLE_INFRARED);
    // When the page holds eNone, neither button starts checked.
    pInfrared->setChecked(page.Connection() == ESampleConnection::eInfrared);
    auto* pSerial = new QRadioButton(this);
    OrvUiSetId(pSerial, IDC_SAMPLE_SERIAL);
    pSerial->setChecked(page.Connection() == ESampleConnection::eSerial);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pText);
    pLayout->addWidget(pInfrared);
    pLayout->addWidget(pSerial);
    pLayout->addStretch();
    static const OrvUiText TEXTS[] = {
        {IDC_SAMPLE_CHOICE, IDS_SAMPLE_CHOICE},
        {IDC_SAMPLE_INFRARED, IDS_SAMPLE_INFRARED},
        {IDC_SAMPLE_SERIAL, IDS_SAMPLE_SERIAL},
    };
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);
    // clicked, unlike toggled, fires only for the button the user presses, so each click calls
    // Choose once.
    connect(pInfrared, &QRadioButton::clicked, this, [&page] { page.Choose(ESampleConnection::eInfrared); });
    connect(pSerial, &QRadioButton::clicked, this, [&page] { page.Choose(ESampleConnection::eSerial); });
}

CSampleTextView::CSampleTextView(int iControlId, UINT uStringId, QWidget* pParent) : QWidget(pParent)
{
    auto* pText = new QLabel(this);
    OrvUiSetId(pText, iControlId);
    pText->setWordWrap(true);
    // Word wrap with a minimum width of 360 keeps long texts from making the page narrow and tall.
    pText->setMinimumWidth(360);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pText);
    pLayout->addStretch();
    // This array is not static, because its identifiers differ on each call.
    const OrvUiText aTexts[] = {{iControlId, uStringId}};
    OrvUiLoadTexts(this, AfxGetResourceHandle(), aTexts);
}

std::unique_ptr<COrvSheetView> SampleSheetView(CSamplePropertySheet& sheet)
{
    // The factories follow the AddPage order, general then items. They capture the holder by
    // reference, so it must outlive the view.
    auto pView = std::make_unique<COrvSheetView>(
        sheet.sheet, std::vector<COrvSheetView::FnMakePageView>{
                         [&](QWidget* pParent) { return new CSampleGeneralView(sheet.general, pParent); },
                         [&](QWidget* pParent) { return new CSampleItemsView(sheet.items, pParent); },
                     });
    // Cancel's label comes from the string table, so a language library changes it too.
    static const OrvUiText TEXTS[] = {{IDCANCEL, IDS_SAMPLE_CANCEL}};
    OrvUiLoadTexts(pView.get(), AfxGetResourceHandle(), TEXTS);
    return pView;
}

std::unique_ptr<COrvSheetView> SampleWizardView(CSampleWizard& wizard)
{
    // The text pages need no page object; only the choice view is tied to a page.
    auto pView = std::make_unique<COrvSheetView>(
        wizard.sheet, std::vector<COrvSheetView::FnMakePageView>{
                          [](QWidget* pParent) { return new CSampleTextView(IDC_SAMPLE_INTRO, IDS_SAMPLE_INTRO, pParent); },
                          [&](QWidget* pParent) { return new CSampleChoiceView(wizard.choice, pParent); },
                          [](QWidget* pParent) { return new CSampleTextView(IDC_SAMPLE_CONFIRM, IDS_SAMPLE_CONFIRM, pParent); },
                      });
    static const OrvUiText TEXTS[] = {
        {ID_WIZBACK, IDS_SAMPLE_BACK},
        {ID_WIZNEXT, IDS_SAMPLE_NEXT},
        {ID_WIZFINISH, IDS_SAMPLE_FINISH},
        {IDCANCEL, IDS_SAMPLE_CANCEL},
    };
    OrvUiLoadTexts(pView.get(), AfxGetResourceHandle(), TEXTS);
    return pView;
}
