/*
 * Builds the widgets for the wizards' first and last pages from their logic pages. Every view goes
 * through LayOut: the bitmap sits on the left, the text to its right, and an optional icon above
 * and widget below the text. The reset intro view adds two radio buttons whose clicks write the
 * choice straight back into its CResetIntroTab. The lambdas hold that page by reference, so the
 * page has to live at least as long as the view. Views only read the pages' identifiers and
 * strings; nothing here applies or validates settings.
 */
#include "utility/WizardTabsView.h"

#include <orv/ui/DialogText.h>
#include <orv/ui/Image.h>

#include "utility/KUtilIcons.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilViewText.h"
#include "utility/WizardTabs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int TEXT_WIDTH = 420;
constexpr int ICON_SIZE = 32;
constexpr int CHOICE_SPACING = 12;   // between a page's text and the choice below it

// The page's picture on the left, its text beside it, and below the text pBelow; the picture's
// label carries iPictureId (none for 0).
void LayOut(QWidget* pPage, const QPixmap& picture, int iPictureId, int iTextId, UINT uText, QLabel* pIcon = nullptr,
            QWidget* pBelow = nullptr)
{
    // Every widget here is created with pPage as its parent, or is added to the layout installed
    // on pPage, so Qt's parent chain owns them and nothing is deleted by hand.
    auto* pPicture = new QLabel(pPage);
    if (iPictureId != 0)
        OrvUiSetId(pPicture, iPictureId);
    pPicture->setPixmap(picture);
    auto* pText = new QLabel(KUtilViewString(uText), pPage);
    OrvUiSetId(pText, iTextId);
    pText->setWordWrap(true);
    pText->setMinimumWidth(TEXT_WIDTH);
    pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* pRight = new QVBoxLayout;
    if (pIcon != nullptr)
        pRight->addWidget(pIcon);
    // Stretch 1 gives the text all the spare height, which keeps an icon at the top of the column
    // and pBelow at its bottom.
    pRight->addWidget(pText, 1);
    if (pBelow != nullptr)
        pRight->addWidget(pBelow);
    auto* pLayout = new QHBoxLayout(pPage);
    pLayout->addWidget(pPicture, 0, Qt::AlignTop);
    // A fixed 12-pixel gap between the picture and the right-hand column.
    pLayout->addSpacing(12);
    pLayout->addLayout(pRight, 1);
}

QPixmap Bitmap(UINT uId)
{
    // The bitmap goes to OrvUiTransparent with magenta, QColor(255, 0, 255), as its colour
    // argument before it becomes a pixmap.
    return QPixmap::fromImage(OrvUiTransparent(KUtilBitmap(uId), QColor(255, 0, 255)));
}

} // namespace

CWizardIntroTabView::CWizardIntroTabView(const CWizardIntroTab& page, QWidget* pParent) : QWidget(pParent)
{
    LayOut(this, Bitmap(page.Picture()), 0, page.TextId(), page.Text());
}

CResetIntroTabView::CResetIntroTabView(CResetIntroTab& page, QWidget* pParent) : QWidget(pParent)
{
    auto* pChoice = new QWidget(this);
    auto* pAskAgain = new QRadioButton(KUtilViewString(IDS_RESET_ASK_AGAIN), pChoice);
    OrvUiSetId(pAskAgain, IDC_RESET_ASK_AGAIN);
    auto* pNoAutostart = new QRadioButton(KUtilViewString(IDS_RESET_NO_AUTOSTART), pChoice);
    OrvUiSetId(pNoAutostart, IDC_RESET_NO_AUTOSTART);
    (page.AtNextLogin() == EAtNextLogin::eAskAgain ? pAskAgain : pNoAutostart)->setChecked(true);
    auto* pNote = new QLabel(KUtilViewString(IDS_RESET_AUTOSTART_NOTE), pChoice);
    pNote->setWordWrap(true);
    auto* pLayout = new QVBoxLayout(pChoice);
    // Zero margins let the choice line up with the page text above it in the same column.
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addSpacing(CHOICE_SPACING);
    pLayout->addWidget(new QLabel(KUtilViewString(IDS_RESET_IF_CANCELLED), pChoice));
    pLayout->addWidget(pAskAgain);
    pLayout->addWidget(pNoAutostart);
    pLayout->addWidget(pNote);
    // QRadioButton::clicked fires only on user clicks, not on the setChecked call above, so
    // showing the saved choice does not write it back.
    connect(pAskAgain, &QRadioButton::clicked, this, [&page] { page.SetAtNextLogin(EAtNextLogin::eAskAgain); });
    connect(pNoAutostart, &QRadioButton::clicked, this, [&page] { page.SetAtNextLogin(EAtNextLogin::eDoNotStart); });
    // The choice widget goes in as pBelow with no icon, and the picture gets no identifier (0).
    LayOut(this, Bitmap(page.Picture()), 0, page.TextId(), page.Text(), nullptr, pChoice);
}

CInitConfirmTabView::CInitConfirmTabView(QWidget* pParent) : QWidget(pParent)
{
    auto* pIcon = new QLabel(this);
    pIcon->setPixmap(KUtilIcon(IDI_KUTIL, ICON_SIZE));
    // This is the only view that passes an icon and a picture identifier. The picture uses
    // IDB_WIZARD, the same bitmap the reset intro page is built with.
    LayOut(this, Bitmap(IDB_WIZARD), IDC_CONFIRM_PICTURE, IDC_CONFIRM_TEXT, IDS_CONFIRM_TEXT, pIcon);
}
