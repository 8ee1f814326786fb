// The sample's English texts: the test program's own string table.
#include <orv/platform/StringTable.h>

#include "tests/SampleStrings.h"

// These are the English texts, read by SampleString and OrvUiLoadTexts through
// AfxGetResourceHandle. The German test sets a language library's handle instead and gets that
// library's texts. The ampersand before a letter marks the mnemonic shown on the control.
ORV_STRING_TABLE({
    {IDS_SAMPLE_SHEET, "Sample Settings"},
    {IDS_SAMPLE_GENERAL, "General"},
    {IDS_SAMPLE_ITEMS, "Items"},
    {IDS_SAMPLE_GROUP, "Automatic Save-to-File"},
    {IDS_SAMPLE_NAME, "&Name:"},
    {IDS_SAMPLE_RETAIN, "&Retain multipage groupings"},
    {IDS_SAMPLE_TREE_BOOK, "Getting started"},
    {IDS_SAMPLE_TREE_TOPIC, "Receiving documents"},
    {IDS_SAMPLE_PROGRESS, "Receiving ..."},
    {IDS_SAMPLE_WIZARD, "OV Vellora Setup"},
    {IDS_SAMPLE_INTRO, "This wizard sets up the connection to your OV Vellora appliance.\r\n\r\nClick Next to continue."},
    {IDS_SAMPLE_CHOICE, "How is the appliance connected?"},
    {IDS_SAMPLE_INFRARED, "&Infrared (IR)"},
    {IDS_SAMPLE_SERIAL, "&Serial cable"},
    {IDS_SAMPLE_CONFIRM_TITLE, "To Change Settings Later ..."},
    {IDS_SAMPLE_CONFIRM, "You can change the settings you just made by opening the OV Vellora Utility."},
    {IDS_SAMPLE_BACK, "< &Back"},
    {IDS_SAMPLE_NEXT, "&Next >"},
    {IDS_SAMPLE_FINISH, "Finish"},
    {IDS_SAMPLE_CANCEL, "Cancel"},
});
