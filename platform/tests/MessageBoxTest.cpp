/*
 * Tests MessageBox when no user interface is attached. The call records each box and answers with
 * its default button, or with the answers queued by OrvUiScriptAnswer, in order. OrvUiLastBoxes
 * reads the record and OrvUiReset clears it. A back end installed with OrvUiSetBackEnd takes the
 * calls over until it is removed, and the boxes it shows are left out of the record.
 */
#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>

#include <orv/testing/OrvTest.h>

#include <string>
#include <vector>

namespace {

class MessageBoxHeadless : public COrvTest {};

} // namespace

TEST_F(MessageBoxHeadless, AnswersTheDefaultButtonUnlessScripted)
{
    struct Case { const char* pszName; UINT uType; int iAnswer; };
    // The answer is the button that MB_DEFBUTTONn picks. A default past the set's last button
    // falls back to the first, as the Retry and Cancel case shows.
    const Case aCases[] = {
        {"OK", MB_OK | MB_ICONERROR, IDOK},
        {"OK and Cancel", MB_OKCANCEL | MB_ICONEXCLAMATION, IDOK},
        {"OK and Cancel, second by default", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {"Yes and No", MB_YESNO | MB_ICONQUESTION, IDYES},
        {"Yes, No and Cancel, third by default", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {"Abort, Retry and Ignore, second by default", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {"Retry and Cancel with a third default that it lacks", MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(MessageBox(0, "text", "caption", c.uType), c.iAnswer);
    }
    // The record holds exactly one box per case, so it was empty when the test began.
    EXPECT_EQ(OrvUiLastBoxes().size(), std::size(aCases));
}

TEST_F(MessageBoxHeadless, RecordsEveryBoxAndUsesScriptedAnswersInOrder)
{
    OrvUiScriptAnswer(IDCANCEL);
    // A scripted 0 makes the box fail as if it could not be shown, with ERROR_NOT_ENOUGH_MEMORY as
    // the last error; the box is still recorded.
    OrvUiScriptAnswer(0);
    EXPECT_EQ(MessageBox(0x1234, "Unable to complete operation", "OV Vellora I/O Broker",
                         MB_OKCANCEL | MB_ICONEXCLAMATION), IDCANCEL);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MessageBox(0, nullptr, nullptr, MB_OK), 0) << "scripted 0: the box cannot be shown";
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(MessageBox(0, "third", "", MB_YESNO), IDYES) << "script used up: the default";

    const std::vector<OrvUiBox> boxes = OrvUiLastBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].hWnd, 0x1234u);
    EXPECT_EQ(boxes[0].strText, "Unable to complete operation");
    EXPECT_EQ(boxes[0].strCaption, "OV Vellora I/O Broker");
    EXPECT_EQ(boxes[0].uType, MB_OKCANCEL | MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes[0].iAnswer, IDCANCEL);
    EXPECT_EQ(boxes[1].strText, "") << "a NULL text shows as empty";
    EXPECT_EQ(boxes[1].iAnswer, 0);
    EXPECT_EQ(boxes[2].strText, "third");

    OrvUiReset();
    EXPECT_TRUE(OrvUiLastBoxes().empty());
}

TEST_F(MessageBoxHeadless, RefusesAnUnknownSetOfButtons)
{
    SetLastError(ERROR_SUCCESS);
    // 0x7 is beyond the known button sets, so the box is refused before it is recorded.
    EXPECT_EQ(MessageBox(0, "text", "caption", 0x7), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(OrvUiLastBoxes().empty());
}

TEST_F(MessageBoxHeadless, GivesWayToTheBackEndOfTheUserInterface)
{
    // The back end is a plain function pointer, so the lambda cannot capture and stores what it
    // sees in a static vector instead.
    static std::vector<std::string> s_astrShown;
    s_astrShown.clear();
    const OrvMessageBoxBackEnd pfnShown = [](HWND, const char* pszText, const char*, UINT) {
        s_astrShown.push_back(pszText);
        return IDRETRY;
    };
    // OrvUiSetBackEnd returns the back end it replaces, here none.
    EXPECT_EQ(OrvUiSetBackEnd(pfnShown), nullptr);
    EXPECT_EQ(MessageBox(0, "shown", "caption", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(OrvUiSetBackEnd(nullptr), pfnShown);
    EXPECT_EQ(MessageBox(0, "headless", "caption", MB_OK), IDOK);

    EXPECT_EQ(s_astrShown, std::vector<std::string>{"shown"});
    ASSERT_EQ(OrvUiLastBoxes().size(), 1u);
    EXPECT_EQ(OrvUiLastBoxes()[0].strText, "headless");
}
