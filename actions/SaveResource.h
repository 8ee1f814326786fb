// Numbers of the save action's resources: its strings (the plug-in's own table, or its language
// library's) and the controls of its settings panel (dialog 177).
#pragma once

#include <orv/platform/Types.h>

// Strings.
constexpr UINT IDS_SAVE_DESCRIPTION = 1;
constexpr UINT IDS_SAVE_BROWSE_TITLE = 129;      // "Select a destination for received documents."
constexpr UINT IDS_SAVE_TEMPLATE_CAPTURE = 132;  // "OV Capture ###"
constexpr UINT IDS_SAVE_TEMPLATE_DATE = 133;     // "[Date] ###": the template that asks for the date
constexpr UINT IDS_SAVE_TEMPLATE_SHORT = 134;    // "OVCap###"
constexpr UINT IDS_SAVE_PAGE = 135;              // "Page": the page files of a document's folder
constexpr UINT IDS_SAVE_BAD_TEMPLATE = 136;      // the panel's error for a name template that cannot be used
constexpr UINT IDS_SAVE_GROUP = 10000;           // "Automatic Save-to-File"
constexpr UINT IDS_SAVE_NAME = 10001;            // "&Name:"
constexpr UINT IDS_SAVE_FILE_TYPE = 10002;       // "File &type:"
constexpr UINT IDS_SAVE_SAVE_TO = 10003;         // "Sa&ve to:"
constexpr UINT IDS_SAVE_BROWSE = 10004;          // "Bro&wse..."
constexpr UINT IDS_SAVE_RETAIN_MULTIPAGE = 10005;   // "&Retain multipage groupings"
constexpr UINT IDS_SAVE_SEARCHABLE = 10006;      // "&Make PDF documents searchable (text recognition)"
constexpr UINT IDS_SAVE_LANGUAGES = 10007;       // "Languages:"
constexpr UINT IDS_SAVE_LANGUAGE_ENG = 10008;    // "English": the languages of text recognition
constexpr UINT IDS_SAVE_LANGUAGE_DEU = 10009;    // "German"
constexpr UINT IDS_SAVE_LANGUAGE_FRA = 10010;    // "French"
constexpr UINT IDS_SAVE_LANGUAGE_MISSING = 10011;   // "%s: not installed (package %s)": a language, its data's package
constexpr UINT IDS_SAVE_UPRIGHT = 10012;         // "Turn pages &upright"

// The controls of the settings panel.
constexpr int IDC_SAVE_GROUP = 1000;
constexpr int IDC_SAVE_PICTURE = 1003;       // where bitmap 130 is drawn
constexpr int IDC_SAVE_MULTIPAGE = 1004;     // check box
constexpr int IDC_SAVE_FILE_TYPES = 1016;    // combo box of the formatters
constexpr int IDC_SAVE_BROWSE = 1017;
constexpr int IDC_SAVE_PATHS = 1018;         // combo box of the destinations
constexpr int IDC_SAVE_NAMES = 1019;         // combo box of the name templates
constexpr int IDC_SAVE_NAME_LABEL = 1055;
constexpr int IDC_SAVE_FILE_TYPE_LABEL = 1056;
constexpr int IDC_SAVE_PATHS_LABEL = 1057;
constexpr int IDC_SAVE_UPRIGHT = 1089;       // check box: pages fed in turned shown upright
constexpr int IDC_SAVE_ERROR = 1090;         // the error of the last apply, hidden while there is none
constexpr int IDC_SAVE_SEARCHABLE = 1091;    // check box: searchable PDF documents
constexpr int IDC_SAVE_LANGUAGES_LABEL = 1092;
constexpr int IDC_SAVE_LANGUAGES_MISSING = 1093;   // the languages whose data is not installed; hidden while none
constexpr int IDC_SAVE_LANGUAGE_FIRST = 1094;   // check boxes of the languages, in the order of OCR_LANGUAGES
