/*
 * Builds and tears down an action plug-in's settings panel and supplies its pieces.
 * ActionCreatePanel turns the widget that fnMake returns into a window handle, which goes back to
 * the host in the init record, and ActionDropPanel deletes that widget and clears the handle.
 * ActionPicture renders a fixed-size picture whose key colour becomes transparent, and
 * ActionMakeInfoPanel lays that picture out with a text and a button. ActionSetContextHelp maps a
 * control's id to a guide page when help is asked for on it.
 */
#include "actions/ActionPanel.h"

#include <orv/ui/DialogText.h>
#include <orv/ui/DialogView.h>
#include <orv/ui/Image.h>
#include <orv/ui/WidgetWindow.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// Every picture is filled with this colour before drawing and it is keyed out afterwards, so
// anything fnDraw paints in exactly this colour ends up transparent.
const QColor TRANSPARENT_COLOUR(255, 0, 255);
constexpr int PICTURE_SIZE = 48;
// Keeps the word-wrapped text from being squeezed narrow beside the picture.
constexpr int TEXT_MIN_WIDTH = 280;

} // namespace

void ActionCreatePanel(VpiSdkInitInfo* inout_pInit, const std::function<QWidget*(QWidget* pParent)>& fnMake,
                       QPointer<QWidget>& out_pPanel)
{
    QWidget* pPage = OrvUiWidget(inout_pInit->in_pParentWnd);
    // A null parent handle is allowed and gives a panel without a parent widget; only a non-null
    // handle that maps to no widget is refused.
    if (inout_pInit->in_pParentWnd != 0 && pPage == nullptr) {
        LogErrorDev("VpiCustom--VpiCustomInit - CPlugInUI.Create Failed");   // no window of this process
        ThrowHr(VPI_E_FAILED);
    }
    // out_pPanel holds the widget before the handle check below, so a throw there still leaves it
    // for ActionDropPanel to delete.
    out_pPanel = fnMake(pPage);
    inout_pInit->out_pPanel = OrvUiWindowHandle(out_pPanel);
    if (inout_pInit->out_pPanel == 0) {
        LogErrorDev("VpiCustom--VpiCustomInit - CPlugInUI.Create Failed");
        ThrowHr(VPI_E_FAILED);
    }
}

void ActionDropPanel(VpiSdkInitInfo* inout_pInit, QPointer<QWidget>& inout_pPanel)
{
    // Deleting through the QPointer does nothing when the host's page already deleted the panel,
    // because the pointer is then null.
    delete inout_pPanel;
    inout_pInit->out_pPanel = 0;
}

QPixmap ActionPicture(const std::function<void(QPainter& painter)>& fnDraw)
{
    // RGB32 has no alpha channel, so transparency comes only from the key-colour swap after
    // drawing.
    QImage image(PICTURE_SIZE, PICTURE_SIZE, QImage::Format_RGB32);
    image.fill(TRANSPARENT_COLOUR);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QColor(0x40, 0x40, 0x40));
        fnDraw(painter);
    }
    return QPixmap::fromImage(OrvUiTransparent(image, TRANSPARENT_COLOUR));
}

QPushButton* ActionMakeInfoPanel(QWidget* pPanel, const ActionInfoPanelIds& ids, const QPixmap& picture)
{
    // Each widget is parented to the group or the panel, so Qt deletes them with the panel; the
    // caller gets only the button, to connect.
    auto* pGroup = new QGroupBox(pPanel);
    OrvUiSetId(pGroup, ids.iGroup);
    auto* pPicture = new QLabel(pGroup);
    OrvUiSetId(pPicture, ids.iPicture);
    pPicture->setPixmap(picture);
    auto* pText = new QLabel(pGroup);
    OrvUiSetId(pText, ids.iText);
    pText->setWordWrap(true);
    pText->setMinimumWidth(TEXT_MIN_WIDTH);
    pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* pButton = new QPushButton(pGroup);
    OrvUiSetId(pButton, ids.iButton);
    pButton->setAutoDefault(false);

    auto* pGrid = new QGridLayout(pGroup);
    // Row 0 has the picture top-left and the text beside it, and row 1 has the button
    // right-aligned under the text; stretching column 1 gives the text all spare width.
    pGrid->addWidget(pPicture, 0, 0, Qt::AlignTop);
    pGrid->addWidget(pText, 0, 1);
    pGrid->addWidget(pButton, 1, 1, Qt::AlignRight);
    pGrid->setColumnStretch(1, 1);
    auto* pLayout = new QVBoxLayout(pPanel);
    // The group fills the panel edge to edge, and the stretch after it keeps the group at the top.
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(pGroup);
    pLayout->addStretch();
    return pButton;
}

void ActionSetContextHelp(QWidget* pPanel, const std::string& strHelpFile, std::span<const HelpTopic> aTopics)
{
    // The topics are copied into a vector because the handler runs later, when the caller's span
    // may be gone.
    const auto fnHelp = [pPanel, strHelpFile, aTopics = std::vector(aTopics.begin(), aTopics.end())](int iControlId) {
        const DWORD dwHelpId = HelpTopicOf(aTopics, iControlId);
        const std::string strPage = HelpGuideContextPage(strHelpFile, dwHelpId);
        // An empty page, as for a blank help file, opens nothing and logs nothing.
        if (strPage.empty())
            return;
        LogStatusDev("CPlugInUI::OnHelp - Topic %lu In %s", static_cast<unsigned long>(dwHelpId), strHelpFile.c_str());
        // A page that cannot be opened (no desktop opener, say) is told in a box over the panel.
        HelpGuideOpen(OrvUiWindowHandle(pPanel), strPage);
    };
    OrvUiSetContextHelp(pPanel, fnHelp);
}
