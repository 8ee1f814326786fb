#include <orv/ui/Render.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>

bool OrvUiRenderToPng(QWidget* pWidget, const QString& strPath)
{
    const bool bShown = pWidget->isVisible();
    const bool bOffScreen = pWidget->testAttribute(Qt::WA_DontShowOnScreen);
    if (!bShown) {
        // Showing makes the layouts take their sizes; off the screen, nobody sees it happen.
        pWidget->setAttribute(Qt::WA_DontShowOnScreen);
        pWidget->show();
    }
    QApplication::processEvents();
    const bool bWritten = pWidget->grab().save(strPath, "PNG");
    if (!bShown) {
        pWidget->hide();
        pWidget->setAttribute(Qt::WA_DontShowOnScreen, bOffScreen);
    }
    return bWritten;
}
