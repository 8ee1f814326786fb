#include "utility/WizardTabsView.h"

#include <orv/ui/DialogText.h>
#include <orv/ui/Image.h>

#include "utility/KUtilIcons.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilViewText.h"
#include "utility/WizardTabs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int TEXT_WIDTH = 420;
constexpr int ICON_SIZE = 32;

// The page's picture on the left, its text beside it; the picture's label carries iPictureId
// (none for 0).
void LayOut(QWidget* pPage, const QPixmap& picture, int iPictureId, int iTextId, UINT uText, QLabel* pIcon = nullptr)
{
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
    pRight->addWidget(pText, 1);
    auto* pLayout = new QHBoxLayout(pPage);
    pLayout->addWidget(pPicture, 0, Qt::AlignTop);
    pLayout->addSpacing(12);
    pLayout->addLayout(pRight, 1);
}

QPixmap Bitmap(UINT uId)
{
    return QPixmap::fromImage(OrvUiTransparent(KUtilBitmap(uId), QColor(255, 0, 255)));
}

} // namespace

CWizardIntroTabView::CWizardIntroTabView(const CWizardIntroTab& page, QWidget* pParent) : QWidget(pParent)
{
    LayOut(this, Bitmap(page.Picture()), 0, page.TextId(), page.Text());
}

CInitConfirmTabView::CInitConfirmTabView(QWidget* pParent) : QWidget(pParent)
{
    auto* pIcon = new QLabel(this);
    pIcon->setPixmap(KUtilIcon(IDI_KUTIL, ICON_SIZE));
    LayOut(this, Bitmap(IDB_WIZARD), IDC_CONFIRM_PICTURE, IDC_CONFIRM_TEXT, IDS_CONFIRM_TEXT, pIcon);
}
