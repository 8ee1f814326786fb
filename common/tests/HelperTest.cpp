/*
 * Tests the message-box helpers. The set-up calls load an error caption and a status caption from
 * the test module's strings. Each box call then loads its own string by id, fills in a code or a
 * text where the string asks for one, and shows it through the recording UI layer that
 * OrvUiLastBoxes reads. Box calls made without a successful set-up return
 * ORVERR1_HR_NOT_INITIALIZED. A string whose conversions do not fit the argument is refused with
 * ORVERR1_HR_FAILED, and no box is shown.
 */
#include "common/Helper.h"

#include <orv/platform/MessageBox.h>

#include "LogTestSupport.h"
#include "common/LastHr.h"

#include <string>
#include <vector>

namespace {

constexpr const char* MODULE = "COMMONTESTS ";
constexpr const char* ERROR_API = "Error    Api    ";
constexpr const char* ERROR_DEV = "Error    Dev    ";
constexpr HWND OWNER = 0x1234;
// Ids of the caption strings, which the tests expect to read "Error Caption" and "Status Caption".
constexpr UINT IDS_ERROR_CAPTION = 1;
constexpr UINT IDS_STATUS_CAPTION = 2;

} // namespace

// The set-up is module-wide: each test works in a child of its own.
class Helper : public CLogTest {
protected:
    static void SetUpBoxes()
    {
        // The recorded boxes are cleared before the set-up, so each case counts only its own
        // boxes.
        OrvUiReset();
        ASSERT_EQ(HelpErrorMessageBoxSetup(OrvThisModule(), IDS_ERROR_CAPTION), S_OK);
        ASSERT_EQ(HelpStatusMessageBoxSetup(OrvThisModule(), IDS_STATUS_CAPTION), S_OK);
    }
};

TEST_F(Helper, ErrorBoxesShowTheirStringFilledAsAsked)
{
    struct Case { const char* pszName; std::function<HRESULT()> fnShow; std::string strText; };
    // Ids 10 to 13 hold a plain text, an integer conversion, a text conversion, and a short
    // integer conversion alongside a literal percent. For example, code 7 with id 13 gives "Code
    // 7, 100% sure.".
    const Case aCases[] = {
        {"plain", [] { return HelpErrorMessageBox(OWNER, 10); }, "Something went wrong."},
        {"with a code", [] { return HelpErrorMessageBoxWithCode(OWNER, 11, 0x80041005); },
         "Failed with code 0x80041005."},
        {"with a code in a short conversion", [] { return HelpErrorMessageBoxWithCode(OWNER, 13, 7); },
         "Code 7, 100% sure."},
        {"with a text", [] { return HelpErrorMessageBoxWithStr(OWNER, 12, "/tmp/a b;c"); },
         "Could not open /tmp/a b;c."},
        {"with a text that looks like a format", [] { return HelpErrorMessageBoxWithStr(OWNER, 12, "%s%n"); },
         "Could not open %s%n."},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpEmptyLog();
            SetUpBoxes();
            EXPECT_EQ(c.fnShow(), S_OK);
            const std::vector<OrvUiBox> boxes = OrvUiLastBoxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].hWnd, OWNER);
            EXPECT_EQ(boxes[0].strText, c.strText);
            EXPECT_EQ(boxes[0].strCaption, "Error Caption");
            EXPECT_EQ(boxes[0].uType, MB_OK | MB_ICONERROR);
            EXPECT_TRUE(LogLines().empty());
        });
    }
}

TEST_F(Helper, StatusBoxAnswersTheButtonPressed)
{
    InChild([&] {
        SetUpBoxes();
        // Scripts the answer of the next box, which HelpStatusMessageBox writes into iResult.
        OrvUiScriptAnswer(IDCANCEL);
        int iResult = 0;
        EXPECT_EQ(HelpStatusMessageBox(OWNER, 17, MB_OKCANCEL | MB_ICONEXCLAMATION, &iResult), S_OK);
        EXPECT_EQ(iResult, IDCANCEL);
        const std::vector<OrvUiBox> boxes = OrvUiLastBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].strText, "Save the file?");
        EXPECT_EQ(boxes[0].strCaption, "Status Caption");
        // The status box keeps the type passed in, unlike the error box, whose type is fixed.
        EXPECT_EQ(boxes[0].uType, MB_OKCANCEL | MB_ICONEXCLAMATION);
    });
}

TEST_F(Helper, BoxesFailWithoutASetUp)
{
    InChild([&] {
        SetUpEmptyLog();
        OrvUiReset();
        // All three calls are refused and logged under their own names before any set-up.
        EXPECT_EQ(HelpErrorMessageBox(OWNER, 10), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_EQ(HelpErrorMessageBoxWithCode(OWNER, 11, 1), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_EQ(HelpStatusMessageBox(OWNER, 17, MB_OK, nullptr), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "Helper  --HelpErrorMessageBox - Not Initialized"));
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "Helper  --HelpErrorMessageBoxWithCode - Not Initialized"));
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "Helper  --HelpStatusMessageBox - Not Initialized"));

        // A caption that cannot be loaded leaves the boxes without one.
        EXPECT_EQ(HelpErrorMessageBoxSetup(OrvThisModule(), 999), ORVERR1_HR_API_FAILED);
        EXPECT_TRUE(LogHas(ERROR_API, MODULE, "Helper  --HelpErrorMessageBoxSetup - LoadString (999) Failed"));
        EXPECT_EQ(HelpErrorMessageBox(OWNER, 10), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_TRUE(OrvUiLastBoxes().empty());
    });
}

TEST_F(Helper, StringsThatCannotBeLoadedFilledOrShownAreRefused)
{
    struct Case { const char* pszName; std::function<HRESULT()> fnShow; HRESULT hr; const char* pszLevel;
                  const char* pszLog; size_t nBoxes; };
    // Only the last case gets as far as showing a box. Every other case is refused while its
    // string is being loaded or checked.
    const Case aCases[] = {
        {"no such string", [] { return HelpErrorMessageBox(OWNER, 99); }, ORVERR1_HR_API_FAILED, ERROR_API,
         "Helper  --HelpErrorMessageBox - LoadString (99) Failed", 0},
        {"a code for a text conversion", [] { return HelpErrorMessageBoxWithCode(OWNER, 12, 1); }, ORVERR1_HR_FAILED,
         ERROR_DEV, "Helper  --HelpErrorMessageBoxWithCode - Invalid Format String (12)", 0},
        {"a text for an integer conversion", [] { return HelpErrorMessageBoxWithStr(OWNER, 11, "x"); },
         ORVERR1_HR_FAILED, ERROR_DEV, "Helper  --HelpErrorMessageBoxWithStr - Invalid Format String (11)", 0},
        {"two conversions", [] { return HelpErrorMessageBoxWithStr(OWNER, 14, "x"); }, ORVERR1_HR_FAILED, ERROR_DEV,
         "Helper  --HelpErrorMessageBoxWithStr - Invalid Format String (14)", 0},
        {"a %n conversion", [] { return HelpErrorMessageBoxWithCode(OWNER, 15, 1); }, ORVERR1_HR_FAILED, ERROR_DEV,
         "Helper  --HelpErrorMessageBoxWithCode - Invalid Format String (15)", 0},
        {"no conversion", [] { return HelpErrorMessageBoxWithCode(OWNER, 16, 1); }, ORVERR1_HR_FAILED, ERROR_DEV,
         "Helper  --HelpErrorMessageBoxWithCode - Invalid Format String (16)", 0},
        {"a wide text conversion", [] { return HelpErrorMessageBoxWithStr(OWNER, 18, "x"); }, ORVERR1_HR_FAILED,
         ERROR_DEV, "Helper  --HelpErrorMessageBoxWithStr - Invalid Format String (18)", 0},
        {"the box cannot be shown",
         [] {
             // Scripting the answer 0 makes the box fail after it was recorded, so the count is 1
             // while the call reports an API failure.
             OrvUiScriptAnswer(0);
             return HelpStatusMessageBox(OWNER, 17, MB_OK, nullptr);
         },
         ORVERR1_HR_API_FAILED, ERROR_API, "Helper  --HelpStatusMessageBox - MessageBox Failed", 1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpEmptyLog();
            SetUpBoxes();
            EXPECT_EQ(c.fnShow(), c.hr);
            EXPECT_TRUE(LogHas(c.pszLevel, MODULE, c.pszLog));
            EXPECT_EQ(OrvUiLastBoxes().size(), c.nBoxes);
        });
    }
}
