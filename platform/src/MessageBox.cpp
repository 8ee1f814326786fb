/*
 * Sends MessageBox calls to an installed back end, or else to a headless implementation that shows
 * nothing. The headless one records each box and returns either a scripted answer or the box's
 * default button. Callers queue answers with OrvUiScriptAnswer, read the boxes with OrvUiLastBoxes
 * and clear both lists with OrvUiReset. All of this state sits behind one mutex, and the back-end
 * pointer is atomic, so any thread may take part.
 */
#include <orv/platform/MessageBox.h>

#include <orv/platform/LastError.h>

#include "OutOfMemory.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace {

// The low four bits of uType choose the button set, from MB_OK to MB_RETRYCANCEL.
constexpr UINT MB_TYPEMASK = 0xF;
// Bits 8 to 11 hold the default button's index; for example, 0x100 selects the second button.
constexpr UINT MB_DEFMASK = 0xF00;

// Boxes may be shown from any thread (a worker asks the user too).
struct CHeadless {
    std::mutex mutex;
    std::deque<int> aiAnswers;     // scripted, not yet used; mutex
    std::vector<OrvUiBox> boxes;   // shown since the last reset; mutex
};

CHeadless& Headless()
{
    static auto* pHeadless = new CHeadless;   // boxes may still be shown by static destructors
    return *pHeadless;
}

// Null means no back end is installed, and the headless path answers.
std::atomic<OrvMessageBoxBackEnd> g_pfnBackEnd{nullptr};

int HeadlessMessageBox(HWND hWnd, const char* pszText, const char* pszCaption, UINT uType)
{
    // An unknown button set fails before any scripted answer is used or any box is recorded.
    if (OrvUiButtonsOf(uType).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    CHeadless& headless = Headless();
    std::lock_guard lock(headless.mutex);
    int iAnswer = OrvUiDefaultButton(uType);
    // Scripted answers are used in first-in, first-out order, one per box, ahead of the default
    // button.
    if (!headless.aiAnswers.empty()) {
        iAnswer = headless.aiAnswers.front();
        headless.aiAnswers.pop_front();
    }
    headless.boxes.push_back({hWnd, pszText ? pszText : "", pszCaption ? pszCaption : "", uType, iAnswer});
    // A scripted 0 makes the call fail, just as a real box that could not be shown would.
    if (iAnswer == 0)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return iAnswer;
}

} // namespace

std::vector<int> OrvUiButtonsOf(UINT uType)
{
    switch (uType & MB_TYPEMASK) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {};
    }
}

int OrvUiDefaultButton(UINT uType)
{
    const std::vector<int> aiButtons = OrvUiButtonsOf(uType);
    const size_t iDefault = (uType & MB_DEFMASK) >> 8;
    // For MB_YESNOCANCEL with index 2, the result is IDCANCEL. For MB_OK with index 1, it falls
    // back to IDOK. An unknown set gives 0.
    return iDefault < aiButtons.size() ? aiButtons[iDefault] : aiButtons.empty() ? 0 : aiButtons.front();
}

int MessageBox(HWND hWnd, const char* pszText, const char* pszCaption, UINT uType) noexcept
{
    return RunOrOutOfMemory(0, [&]() -> int {
        // The back end is loaded once per call, so a concurrent OrvUiSetBackEnd only affects later
        // calls.
        const OrvMessageBoxBackEnd pfnBackEnd = g_pfnBackEnd.load();
        return pfnBackEnd ? pfnBackEnd(hWnd, pszText, pszCaption, uType)
                          : HeadlessMessageBox(hWnd, pszText, pszCaption, uType);
    });
}

OrvMessageBoxBackEnd OrvUiSetBackEnd(OrvMessageBoxBackEnd pfnBackEnd) noexcept
{
    // Returns the previous back end, so a caller can put it back afterwards.
    return g_pfnBackEnd.exchange(pfnBackEnd);
}

void OrvUiScriptAnswer(int iAnswer)
{
    CHeadless& headless = Headless();
    std::lock_guard lock(headless.mutex);
    headless.aiAnswers.push_back(iAnswer);
}

std::vector<OrvUiBox> OrvUiLastBoxes()
{
    CHeadless& headless = Headless();
    std::lock_guard lock(headless.mutex);
    // Returns a copy taken under the lock, so callers never touch the live list.
    return headless.boxes;
}

void OrvUiReset()
{
    CHeadless& headless = Headless();
    std::lock_guard lock(headless.mutex);
    headless.aiAnswers.clear();
    headless.boxes.clear();
}
