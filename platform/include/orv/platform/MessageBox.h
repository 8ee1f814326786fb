// Message boxes, for code that may run with or without a user interface.
//
// MessageBox goes to one back end: the user interface installs its own when it has an application
// object; until then the headless back end answers. The headless back end shows and logs nothing:
// it records each box where a test can read it and answers what the test scripted, or, when
// nothing is scripted, the box's default button (what Enter would press). The back end is the
// process's, as the layer is: the user interface of a host also shows its plug-ins' boxes.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <string>
#include <vector>

// Buttons (the low four bits of the type).
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;

// Icons.
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;

// The default button.
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;

// Modality and placement.
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

// The button pressed.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a box owned by hWnd (0: none) and answers the button pressed; 0 with the last error set
// when it cannot be shown (ERROR_INVALID_PARAMETER for an unknown set of buttons). A NULL text or
// caption shows as empty.
ORV_PLATFORM_API int MessageBox(HWND hWnd, const char* pszText, const char* pszCaption, UINT uType) noexcept;

// The buttons of a box type in their order on the box (empty for an unknown set), and the one that
// Enter presses: the type's default button, the first when the box lacks the one it names. Every
// back end follows them.
ORV_PLATFORM_API std::vector<int> OrvUiButtonsOf(UINT uType);
ORV_PLATFORM_API int OrvUiDefaultButton(UINT uType);

// The seam for the user interface: its function shows the box and answers as MessageBox does.
// NULL returns to the headless back end. Answers the function installed before.
using OrvMessageBoxBackEnd = int (*)(HWND hWnd, const char* pszText, const char* pszCaption, UINT uType);
ORV_PLATFORM_API OrvMessageBoxBackEnd OrvUiSetBackEnd(OrvMessageBoxBackEnd pfnBackEnd) noexcept;

// The headless back end, for tests.
struct OrvUiBox {
    HWND hWnd;
    std::string strText;
    std::string strCaption;
    UINT uType;
    int iAnswer;   // what MessageBox answered
};

// Answers the next box shown headlessly; answers queue up, one per box, in order. Answer 0 makes
// that box fail as one that cannot be shown (ERROR_NOT_ENOUGH_MEMORY).
ORV_PLATFORM_API void OrvUiScriptAnswer(int iAnswer);

// The boxes shown headlessly since the last OrvUiReset, oldest first.
ORV_PLATFORM_API std::vector<OrvUiBox> OrvUiLastBoxes();

// Forgets the boxes shown and the answers not yet used.
ORV_PLATFORM_API void OrvUiReset();
