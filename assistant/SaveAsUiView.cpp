#include "assistant/SaveAsUiView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>

#include "assistant/AssistDialogView.h"
#include "assistant/AssistResource.h"
#include "assistant/ErrorBox.h"
#include "assistant/ErrorBoxView.h"
#include "assistant/MultiPageWarnDlg.h"
#include "assistant/MultiPageWarnDlgView.h"
#include "assistant/SavingDlg.h"
#include "assistant/SavingDlgView.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <unistd.h>

namespace {

// A type's filter: its description, and its extension in either case, as Linux names compare
// with case; the description alone is shown.
QString FilterOf(const SaveAsFileType& type)
{
    const QString strExtension = QString::fromStdString(type.strExtension);
    return QString("%1 (*.%2 *.%3)")
        .arg(QString::fromStdString(type.strDescription), strExtension.toUpper(), strExtension.toLower());
}

// Whether a name typed in the dialog is longer than its folder's file system takes (in bytes, as
// Linux counts; the dialog greys Save out once it is longer in characters).
bool NameTooLong(const QDir& folder, const QString& strTyped)
{
    const QFileInfo file(folder.absoluteFilePath(strTyped));
    const long cbMax = pathconf(QFile::encodeName(file.absolutePath()).constData(), _PC_NAME_MAX);
    return cbMax >= 0 && QFile::encodeName(file.fileName()).size() > cbMax;
}

// The save dialog with its hook: a type chosen is told at once, and Save on a file name asks the
// hook, which may keep the dialog open. A name too long to save is refused, and a line under the
// name says why.
class CSaveFileDialog : public QFileDialog {
public:
    CSaveFileDialog(QWidget* pParent, const SaveDialogSetup& setup, ISaveDialogHook& hook)
        : QFileDialog(pParent), m_setup(setup), m_hook(hook)
    {
        connect(this, &QFileDialog::filterSelected, this, [this] { m_hook.OnTypeChange(ChosenType()); });
    }

    // Once the dialog has its controls: Qt's own name field and grid.
    void AddNameTooLongLine()
    {
        m_pName = findChild<QLineEdit*>("fileNameEdit");
        auto* pGrid = qobject_cast<QGridLayout*>(layout());
        if (m_pName == nullptr || pGrid == nullptr)
            return;
        auto* pLine = new QLabel(AssistViewString(IDS_NAME_TOO_LONG), this);
        pLine->setObjectName(CSaveAsUiView::NAME_TOO_LONG_NAME);
        pLine->setWordWrap(true);
        pLine->hide();
        pGrid->addWidget(pLine, pGrid->rowCount(), 0, 1, pGrid->columnCount());
        connect(m_pName, &QLineEdit::textChanged, this,
                [this, pLine](const QString& strTyped) { pLine->setVisible(NameTooLong(directory(), strTyped)); });
    }

    // The file type (from 1) chosen. The dialog names it by the text it shows, the description
    // without the patterns.
    size_t ChosenType() const
    {
        const std::string strShown = selectedNameFilter().trimmed().toStdString();
        for (size_t i = 0; i < m_setup.aTypes.size(); ++i) {
            if (m_setup.aTypes[i].strDescription == strShown || FilterOf(m_setup.aTypes[i]).toStdString() == strShown)
                return i + 1;
        }
        return 0;
    }

    void accept() override
    {
        if (m_pName != nullptr && NameTooLong(directory(), m_pName->text()))
            return;
        const QStringList astrFiles = selectedFiles();
        // A folder typed in is opened by the dialog itself.
        if (!astrFiles.isEmpty() && !QFileInfo(astrFiles.front()).isDir() && !m_hook.OnFileOk())
            return;
        QFileDialog::accept();
    }

private:
    const SaveDialogSetup& m_setup;
    ISaveDialogHook& m_hook;
    QLineEdit* m_pName = nullptr;   // Qt's name field, the dialog's
};

} // namespace

bool CSaveAsUiView::RunSaveDialog(const SaveDialogSetup& setup, ISaveDialogHook& hook, std::string& out_strPath,
                                  size_t& out_iType)
{
    CSaveFileDialog dialog(OrvUiWidget(m_hOwner), setup, hook);
    dialog.setObjectName(SAVE_DIALOG_NAME);
    dialog.setWindowTitle(QString::fromStdString(setup.strTitle));
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite |
                      QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList astrFilters;
    for (const SaveAsFileType& type : setup.aTypes)
        astrFilters << FilterOf(type);
    dialog.setNameFilters(astrFilters);
    if (setup.iType >= 1 && setup.iType <= static_cast<size_t>(astrFilters.size()))
        dialog.selectNameFilter(astrFilters[static_cast<qsizetype>(setup.iType - 1)]);
    dialog.setDirectory(QString::fromStdString(setup.strFolder));
    dialog.AddNameTooLongLine();
    dialog.selectFile(QString::fromStdString(setup.strFileName));
    m_pSaveDialog = &dialog;
    const int iResult = dialog.exec();
    m_pSaveDialog = nullptr;
    if (iResult != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    out_strPath = dialog.selectedFiles().front().toStdString();
    out_iType = dialog.ChosenType();
    return true;
}

int CSaveAsUiView::MultiPageWarning()
{
    CMultiPageWarnDlg dlg(m_pSaveDialog != nullptr ? OrvUiWindowHandle(m_pSaveDialog) : m_hOwner);
    return CMultiPageWarnDlgView(dlg).exec();
}

void CSaveAsUiView::ErrorBox(const std::string& strCaption, const std::string& strMessage, DWORD dwCode)
{
    CErrorBox box(m_hOwner, strCaption, strMessage, dwCode);
    CErrorBoxView(box).exec();
}

void CSaveAsUiView::SavingProgress()
{
    QPoint ptCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    if (const QWidget* pOwner = OrvUiWidget(m_hOwner)) {
        const QWidget* pIndicator = OrvUiControl(pOwner, IDC_POSITION_INDICATOR);
        const QWidget* pAround = pIndicator != nullptr ? pIndicator : pOwner;
        ptCentre = pAround->mapToGlobal(pAround->rect().center());
    }
    CSavingDlg dlg(m_hOwner);
    CSavingDlgView(dlg, ptCentre).exec();
}
