/*
 * Builds the save panel's widgets and keeps them in step with the CPlugInUI it owns. Each control
 * gets an id, and Redraw later finds it again by that id. Redraw empties and refills every list
 * and box from m_ui's state whenever m_ui reports a change. The user's clicks and choices go
 * straight to m_ui's handlers and are never applied here. The constructor reads the settings at
 * once and queues the list setup. The destination combo's focus loss reaches m_ui through the
 * event filter.
 */
#include "actions/save/PlugInUIView.h"

#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>

#include "actions/ActionPanel.h"
#include "actions/SaveResource.h"
#include "common/HelpFormat.h"
#include "ocr/OcrLanguages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace save {

namespace {

// Each combo box keeps a width of at least this many characters, however short or empty its items
// are.
constexpr int COMBO_CHARACTERS = 16;

// Pairs control ids with context-help topics for ActionSetContextHelp. Each label shares its
// list's topic, and the group shares the picture's.
constexpr HelpTopic HELP_TOPICS[] = {
    {IDC_SAVE_GROUP, 45057},      {IDC_SAVE_PICTURE, 45057},         {IDC_SAVE_NAME_LABEL, 45058},
    {IDC_SAVE_NAMES, 45058},      {IDC_SAVE_FILE_TYPE_LABEL, 45059}, {IDC_SAVE_FILE_TYPES, 45059},
    {IDC_SAVE_PATHS_LABEL, 45060}, {IDC_SAVE_PATHS, 45060},          {IDC_SAVE_BROWSE, 45061},
};

// The names of the languages of text recognition.
struct NamedLanguage {
    const char* pszLanguage;
    UINT uName;
};
// A code missing from this table is shown as the code itself (see LanguageName).
constexpr NamedLanguage LANGUAGE_NAMES[] = {
    {"eng", IDS_SAVE_LANGUAGE_ENG},
    {"deu", IDS_SAVE_LANGUAGE_DEU},
    {"fra", IDS_SAVE_LANGUAGE_FRA},
};

// Looks the code up in LANGUAGE_NAMES. For example, "deu" gives the loaded IDS_SAVE_LANGUAGE_DEU
// text, and a code not in the table, such as "ita", comes back as "ita".
QString LanguageName(const std::string& strLanguage)
{
    const auto it = std::ranges::find(LANGUAGE_NAMES, strLanguage, &NamedLanguage::pszLanguage);
    return it != std::end(LANGUAGE_NAMES) ? OrvUiLoadString(AfxGetResourceHandle(), it->uName)
                                          : QString::fromStdString(strLanguage);
}

// A line for each language whose data is not installed, naming the package that brings it.
QString MissingLanguagesNote(const std::vector<SearchableLanguage>& aLanguages)
{
    // The format is loaded once and filled for each missing language with its shown name and the
    // package OcrLanguagePackage names for it.
    const std::string strFormat = OrvUiLoadString(AfxGetResourceHandle(), IDS_SAVE_LANGUAGE_MISSING).toStdString();
    QStringList astrLines;
    for (const SearchableLanguage& language : aLanguages) {
        if (!language.bInstalled)
            astrLines << QString::fromStdString(HelpFormat(
                strFormat, {LanguageName(language.strName).toStdString(), OcrLanguagePackage(language.strName)}));
    }
    // An empty string when every language is installed; Redraw then hides the note.
    return astrLines.join('\n');
}

// Bitmap 130: a page going into a folder.
void DrawFolder(QPainter& painter)
{
    // The order of drawing matters: the folder's front is painted last over the page's lower edge
    // (rows 24 to 28), so the page looks as if it sits inside the folder.
    painter.setBrush(QColor(0xe8, 0xb8, 0x30));
    painter.drawRect(4, 18, 40, 26);                       // the folder
    painter.drawRect(4, 14, 14, 4);                        // its tab
    painter.setBrush(Qt::white);
    painter.drawRect(16, 2, 20, 26);                       // the page
    // Four text lines on the page, at y 8, 12, 16 and 20.
    for (int y = 8; y < 24; y += 4)
        painter.drawLine(20, y, 32, y);
    painter.setBrush(QColor(0xd0, 0x98, 0x18));
    painter.drawRect(4, 24, 40, 20);                       // the folder's front
}

// Empties and refills the combo; an iSelected of -1 leaves no entry current. Setting the index
// does not emit activated, so refilling never calls back into m_ui.
void Fill(QComboBox* pCombo, const std::vector<std::string>& astrItems, int iSelected)
{
    pCombo->clear();
    for (const std::string& strItem : astrItems)
        pCombo->addItem(QString::fromStdString(strItem));
    pCombo->setCurrentIndex(iSelected);
}

} // namespace

CPlugInUIView::CPlugInUIView(std::string strOwnFile, DWORD dwLanguage, QWidget* pParent)
    : QWidget(pParent), m_ui(std::move(strOwnFile), dwLanguage)
{
    auto* pGroup = new QGroupBox(this);
    OrvUiSetId(pGroup, IDC_SAVE_GROUP);
    // A generic lambda that tags the control with its id and returns it with its own type, so the
    // caller keeps a QComboBox*, QLabel* and so on.
    const auto fnMake = []<class T>(T* pControl, int iId) {
        OrvUiSetId(pControl, iId);
        return pControl;
    };
    auto* pPicture = fnMake(new QLabel(pGroup), IDC_SAVE_PICTURE);
    pPicture->setPixmap(ActionPicture(DrawFolder));
    auto* pNames = fnMake(new QComboBox(pGroup), IDC_SAVE_NAMES);
    auto* pTypes = fnMake(new QComboBox(pGroup), IDC_SAVE_FILE_TYPES);
    auto* pPaths = fnMake(new QComboBox(pGroup), IDC_SAVE_PATHS);
    for (QComboBox* pCombo : {pNames, pTypes, pPaths}) {
        pCombo->setMinimumContentsLength(COMBO_CHARACTERS);
        pCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    auto* pNameLabel = fnMake(new QLabel(pGroup), IDC_SAVE_NAME_LABEL);
    auto* pTypeLabel = fnMake(new QLabel(pGroup), IDC_SAVE_FILE_TYPE_LABEL);
    auto* pPathLabel = fnMake(new QLabel(pGroup), IDC_SAVE_PATHS_LABEL);
    pNameLabel->setBuddy(pNames);
    pTypeLabel->setBuddy(pTypes);
    pPathLabel->setBuddy(pPaths);
    auto* pBrowse = fnMake(new QPushButton(pGroup), IDC_SAVE_BROWSE);
    // Keeps Browse from becoming the default button when it gets the focus, so Enter is not taken
    // by it.
    pBrowse->setAutoDefault(false);
    auto* pMultiPage = fnMake(new QCheckBox(pGroup), IDC_SAVE_MULTIPAGE);
    auto* pSearchable = fnMake(new QCheckBox(pGroup), IDC_SAVE_SEARCHABLE);
    auto* pLanguagesLabel = fnMake(new QLabel(pGroup), IDC_SAVE_LANGUAGES_LABEL);
    auto* pLanguages = new QHBoxLayout;
    // One box per OCR_LANGUAGES entry, with consecutive ids from IDC_SAVE_LANGUAGE_FIRST. Redraw
    // finds them with the same arithmetic over Searchable().Languages(), which Read fills in
    // OCR_LANGUAGES order. The index i is captured by value, so each box reports its own language.
    for (size_t i = 0; i < OCR_LANGUAGES.size(); ++i) {
        auto* pLanguage = fnMake(new QCheckBox(pGroup), IDC_SAVE_LANGUAGE_FIRST + static_cast<int>(i));
        pLanguages->addWidget(pLanguage);
        connect(pLanguage, &QCheckBox::clicked, this,
                [this, i](bool bChecked) { m_ui.OnSearchableLanguageClicked(i, bChecked); });
    }
    pLanguages->addStretch();
    // The note and the error label start hidden; Redraw shows each one only while it has something
    // to say.
    auto* pMissing = fnMake(new QLabel(pGroup), IDC_SAVE_LANGUAGES_MISSING);
    pMissing->setWordWrap(true);
    pMissing->hide();
    auto* pUpright = fnMake(new QCheckBox(pGroup), IDC_SAVE_UPRIGHT);
    auto* pError = fnMake(new QLabel(pGroup), IDC_SAVE_ERROR);
    pError->setWordWrap(true);
    pError->setStyleSheet("color: #b00000");
    pError->hide();

    // The picture spans rows 0 to 2 in column 0. The destination combo shares row 2 with Browse,
    // and only column 2 stretches, so the combos take the extra width.
    auto* pGrid = new QGridLayout(pGroup);
    pGrid->addWidget(pPicture, 0, 0, 3, 1, Qt::AlignTop);
    pGrid->addWidget(pNameLabel, 0, 1);
    pGrid->addWidget(pNames, 0, 2, 1, 2);
    pGrid->addWidget(pTypeLabel, 1, 1);
    pGrid->addWidget(pTypes, 1, 2, 1, 2);
    pGrid->addWidget(pPathLabel, 2, 1);
    pGrid->addWidget(pPaths, 2, 2);
    pGrid->addWidget(pBrowse, 2, 3);
    pGrid->addWidget(pMultiPage, 3, 1, 1, 3);
    pGrid->addWidget(pSearchable, 4, 1, 1, 3);
    pGrid->addWidget(pLanguagesLabel, 5, 1);
    pGrid->addLayout(pLanguages, 5, 2, 1, 2);
    pGrid->addWidget(pMissing, 6, 1, 1, 3);
    pGrid->addWidget(pUpright, 7, 1, 1, 3);
    pGrid->addWidget(pError, 8, 1, 1, 3);
    pGrid->setColumnStretch(2, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(pGroup);
    pLayout->addStretch();

    // Fixed texts only: the language boxes get their names in Redraw, once the languages are
    // known.
    static const OrvUiText TEXTS[] = {
        {IDC_SAVE_GROUP, IDS_SAVE_GROUP},           {IDC_SAVE_NAME_LABEL, IDS_SAVE_NAME},
        {IDC_SAVE_FILE_TYPE_LABEL, IDS_SAVE_FILE_TYPE}, {IDC_SAVE_PATHS_LABEL, IDS_SAVE_SAVE_TO},
        {IDC_SAVE_BROWSE, IDS_SAVE_BROWSE},         {IDC_SAVE_MULTIPAGE, IDS_SAVE_RETAIN_MULTIPAGE},
        {IDC_SAVE_SEARCHABLE, IDS_SAVE_SEARCHABLE}, {IDC_SAVE_LANGUAGES_LABEL, IDS_SAVE_LANGUAGES},
        {IDC_SAVE_UPRIGHT, IDS_SAVE_UPRIGHT},
    };
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);

    // Uses activated rather than currentIndexChanged, so only the user's choices reach m_ui, never
    // Redraw's refills.
    connect(pNames, &QComboBox::activated, this, [this](int iEntry) { m_ui.OnNameChanged(iEntry); });
    connect(pTypes, &QComboBox::activated, this, [this](int iEntry) { m_ui.OnFileTypeChanged(iEntry); });
    connect(pPaths, &QComboBox::activated, this, [this](int iEntry) { m_ui.OnSavePathChanged(iEntry); });
    connect(pMultiPage, &QCheckBox::clicked, this, [this](bool bChecked) { m_ui.OnMultiPageClicked(bChecked); });
    connect(pSearchable, &QCheckBox::clicked, this, [this](bool bChecked) { m_ui.OnSearchableClicked(bChecked); });
    connect(pUpright, &QCheckBox::clicked, this, [this](bool bChecked) { m_ui.OnUprightClicked(bChecked); });
    connect(pBrowse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // The filter sits on the destination combo alone, so eventFilter sees only that combo's
    // events.
    pPaths->installEventFilter(this);

    // The parent is looked up on every call, so the handle follows the widget once it is placed
    // inside the host's page. Without a parent the handle is 0.
    m_ui.SetParentWindow([this] { return parentWidget() != nullptr ? OrvUiWindowHandle(parentWidget()) : HWND{0}; });
    m_ui.SetChangedCallback([this] { Redraw(); });
    // Only after the settings were read is the list setup queued; it runs once control returns to
    // the event loop. If the read fails, the lists stay empty.
    if (SUCCEEDED(m_ui.OnInitDialog()))
        QMetaObject::invokeMethod(this, [this] { m_ui.OnSetupUI(); }, Qt::QueuedConnection);
    // Follows OnInitDialog because the help file's path comes from the settings it reads.
    ActionSetContextHelp(this, m_ui.HelpFile(), HELP_TOPICS);
    // Shows what OnInitDialog read; later changes arrive through the changed callback set above.
    Redraw();
}

bool CPlugInUIView::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // A focus loss of the destination combo lets m_ui take up the text the user typed there.
    if (pEvent->type() == QEvent::FocusOut)
        m_ui.OnSavePathKillFocus();
    // The event is always passed on and never consumed.
    return QWidget::eventFilter(pWatched, pEvent);
}

// Rebuilds every control from m_ui's current state rather than patching the one that changed.
void CPlugInUIView::Redraw()
{
    std::vector<std::string> astrTypes;
    for (const FileType& type : m_ui.FileTypes())
        astrTypes.push_back(type.strDescription);
    Fill(OrvUiControl<QComboBox>(this, IDC_SAVE_FILE_TYPES), astrTypes, m_ui.SelectedFileType());
    Fill(OrvUiControl<QComboBox>(this, IDC_SAVE_NAMES), m_ui.NameItems(), m_ui.SelectedName());
    Fill(OrvUiControl<QComboBox>(this, IDC_SAVE_PATHS), m_ui.SavePaths(), m_ui.SelectedSavePath());
    auto* pMultiPage = OrvUiControl<QCheckBox>(this, IDC_SAVE_MULTIPAGE);
    pMultiPage->setEnabled(m_ui.IsMultiPageEnabled());
    pMultiPage->setChecked(m_ui.IsMultiPageChecked());
    const CSearchableChoice& searchable = m_ui.Searchable();
    auto* pSearchable = OrvUiControl<QCheckBox>(this, IDC_SAVE_SEARCHABLE);
    pSearchable->setEnabled(searchable.IsOnEnabled());
    pSearchable->setChecked(searchable.IsOn());
    // The languages label is enabled only while the choice can be changed and text recognition is
    // on.
    OrvUiControl<QLabel>(this, IDC_SAVE_LANGUAGES_LABEL)->setEnabled(searchable.IsOnEnabled() && searchable.IsOn());
    for (size_t i = 0; i < searchable.Languages().size(); ++i) {
        auto* pLanguage = OrvUiControl<QCheckBox>(this, IDC_SAVE_LANGUAGE_FIRST + static_cast<int>(i));
        pLanguage->setText(LanguageName(searchable.Languages()[i].strName));
        pLanguage->setEnabled(searchable.IsLanguageEnabled(i));
        pLanguage->setChecked(searchable.Languages()[i].bChosen);
    }
    auto* pMissing = OrvUiControl<QLabel>(this, IDC_SAVE_LANGUAGES_MISSING);
    pMissing->setText(MissingLanguagesNote(searchable.Languages()));
    // The note is shown only while some language lacks its data.
    pMissing->setVisible(!pMissing->text().isEmpty());
    auto* pUpright = OrvUiControl<QCheckBox>(this, IDC_SAVE_UPRIGHT);
    pUpright->setEnabled(searchable.IsUprightEnabled());
    pUpright->setChecked(searchable.IsUpright());
    auto* pError = OrvUiControl<QLabel>(this, IDC_SAVE_ERROR);
    // The error's format string gets Error() in place of its "%s"; the label is hidden again once
    // an apply succeeds.
    pError->setVisible(m_ui.ErrorId() != 0);
    if (m_ui.ErrorId() != 0)
        pError->setText(QString::fromStdString(
            HelpFormat(OrvUiLoadString(AfxGetResourceHandle(), m_ui.ErrorId()).toStdString(), {m_ui.Error()})));
}

// The dialog opens at the selected destination, if there is one. Cancelling returns an empty
// string and changes nothing.
void CPlugInUIView::OnBrowse()
{
    const int iSelected = m_ui.SelectedSavePath();
    const QString strStart =
        iSelected >= 0 ? QString::fromStdString(m_ui.SavePaths()[static_cast<size_t>(iSelected)]) : QString();
    const QString strFolder = QFileDialog::getExistingDirectory(
        this, OrvUiLoadString(AfxGetResourceHandle(), IDS_SAVE_BROWSE_TITLE), strStart, QFileDialog::ShowDirsOnly);
    if (!strFolder.isEmpty())
        m_ui.OnBrowseChosen(strFolder.toStdString());
}

} // namespace save
