// The views of the sample pages (SampleSheet.h): each builds its controls with their identifiers,
// takes its texts from the string table, shows its page's state and hands the user's input to the
// page. Nothing here decides anything.
#pragma once

#include <orv/ui/SheetView.h>

#include "tests/SampleSheet.h"

#include <QImage>
#include <QWidget>

#include <memory>

// Control identifiers, as a dialog template would give them.
constexpr int IDC_SAMPLE_GROUP = 1000;
constexpr int IDC_SAMPLE_PICTURE = 1003;
constexpr int IDC_SAMPLE_RETAIN = 1004;
constexpr int IDC_SAMPLE_PROGRESS_TEXT = 1006;
constexpr int IDC_SAMPLE_PROGRESS = 1007;
constexpr int IDC_SAMPLE_TREE = 1018;
constexpr int IDC_SAMPLE_NAME = 1019;
constexpr int IDC_SAMPLE_THUMBNAILS = 1020;
constexpr int IDC_SAMPLE_NAME_LABEL = 1055;
constexpr int IDC_SAMPLE_INTRO = 1062;
constexpr int IDC_SAMPLE_CHOICE = 1063;
constexpr int IDC_SAMPLE_CONFIRM = 1064;
constexpr int IDC_SAMPLE_INFRARED = 1070;
constexpr int IDC_SAMPLE_SERIAL = 1071;

// The bitmaps a program would carry as resources: a picture on magenta and an image list strip
// (closed book, open book, topic) on white, both colours transparent.
QImage SamplePicture();
QImage SampleImageStrip();

class CSampleGeneralView : public QWidget {
public:
    CSampleGeneralView(CSampleGeneralPage& page, QWidget* pParent);
};

class CSampleItemsView : public QWidget {
public:
    CSampleItemsView(CSampleItemsPage& page, QWidget* pParent);
};

class CSampleChoiceView : public QWidget {
public:
    CSampleChoiceView(CSampleChoicePage& page, QWidget* pParent);
};

// A page that only shows one text.
class CSampleTextView : public QWidget {
public:
    CSampleTextView(int iControlId, UINT uStringId, QWidget* pParent);
};

std::unique_ptr<COrvSheetView> SampleSheetView(CSamplePropertySheet& sheet);
std::unique_ptr<COrvSheetView> SampleWizardView(CSampleWizard& wizard);
