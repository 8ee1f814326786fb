/*
 * Runs the assistant's main dialog without widgets: it reads its settings at start, lists the
 * queued documents on a worker thread, keeps the current position and the shown thumbnail, and
 * carries out the commands and the exit question through IKAssistDialogs. A refresh message starts
 * StartReading. The worker reports through WM_READ_PROGRESS and hands its result to OnReadDone
 * through m_readQueue under m_mutexRead, and OnReadDone then applies the list. The busy flag
 * (CBusy) and m_bRefreshPending defer refreshes while a modal dialog is up or a read runs, and
 * PostPendingRefresh reposts one of them afterwards. Each visible change ends in Changed, which
 * calls the view's callback.
 */
#include "assistant/KAssistDlg.h"

#include <orv/platform/File.h>
#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "assistant/AssistHelp.h"
#include "assistant/AssistResource.h"
#include "assistant/AssistSettings.h"
#include "assistant/AssistText.h"
#include "assistant/UnprocessedDlg.h"
#include "common/DynOrvReg1.h"
#include "common/HelpFormat.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

namespace {

constexpr UINT WM_READ_PROGRESS = WM_USER + 1;   // the worker read some more documents
constexpr UINT WM_READ_DONE = WM_USER + 2;       // the worker has read the queue
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(50);   // between two WM_READ_PROGRESS

constexpr LONG DEFAULT_PLACE = 40;               // the window's place when its own is off the desktop
constexpr DWORD SETTING_CCH = MAX_PATH + 1;      // a string setting and its terminator
constexpr size_t NUMBER_DIGITS = 3;              // a queued document's name: "017.KTF"

// The thumbnail's place below the frame's top, the room its outline and the marker take.
constexpr LONG THUMBNAIL_TOP = 25;
constexpr LONG OUTLINE_WIDTH = 2;
constexpr LONG OUTLINE_HEIGHT = 6;

// Fills the IDS_POSITION text with the 1-based position and the count; ShowPosition passes 0 and 0
// for an empty list.
std::string FormatPosition(int iPosition, int iCount)
{
    return HelpFormat(AssistString(IDS_POSITION), {iPosition, iCount});
}

// Each control's help topic for OnHelp; the frame, its scroll bar and the position indicator share
// one topic.
const HelpTopic HELP_IDS[] = {
    {IDC_THUMB_FRAME, 0xA001}, {IDC_THUMB_SCROLL, 0xA001}, {IDC_POSITION_INDICATOR, 0xA001},
    {IDC_SAVE_TO, 0xA002},     {IDC_INFO, 0xA003},         {IDC_DELETE, 0xA004},
    {IDC_CLOSE, 0xA005},
};

// Whether a queued file that could not be read (hr) holds a document that is damaged. A document
// another program holds to itself, one deleted since the folder was listed, and an empty file (a
// name a writer has taken and not yet begun to write) are not. (The store action writes under a
// working name that is never listed.)
bool IsDamaged(HRESULT hr, const std::string& strPath)
{
    // These two codes are compared as bare Win32 numbers cast to HRESULT.
    if (hr == static_cast<HRESULT>(ERROR_SHARING_VIOLATION) || hr == static_cast<HRESULT>(ERROR_FILE_NOT_FOUND))
        return false;
    std::error_code ec;
    // A size that cannot be read sets ec, so that file counts as not damaged. Only a readable
    // nonzero size counts: a 0-byte file gives false, and a 2 KB file that failed to open gives
    // true.
    return std::filesystem::file_size(strPath, ec) != 0 && !ec;
}

// Whether the name is one the store action gives a queued document: three digits, a dot and the
// queue's extension (in any case).
bool IsQueuedName(std::string_view svName, std::string_view svExtension)
{
    // With extension "KTF" the name must be 7 characters long with a dot at index 3, as in
    // "017.KTF"; "17.KTF" and "0170.KTF" fail here.
    if (svName.size() != NUMBER_DIGITS + 1 + svExtension.size() || svName[NUMBER_DIGITS] != '.')
        return false;
    for (size_t i = 0; i < NUMBER_DIGITS; ++i) {
        // The value is cast to unsigned char because isdigit is undefined for negative char
        // values.
        if (!std::isdigit(static_cast<unsigned char>(svName[i])))
            return false;
    }
    // Compares only the extension's length, which the size check above makes the rest of the name,
    // so "017.ktf" matches "KTF".
    return strncasecmp(svName.data() + NUMBER_DIGITS + 1, svExtension.data(), svExtension.size()) == 0;
}

bool LessIgnoringCase(const std::string& strLeft, const std::string& strRight)
{
    // This is the strict ordering std::sort uses over the listed names, ignoring letter case.
    return strcasecmp(strLeft.c_str(), strRight.c_str()) < 0;
}

// Deletes a queued file while holding it to itself, so that a document another program holds (a
// second assistant saving it, say) stays. 0, or the Win32 error.
DWORD DeleteQueuedFile(const std::string& strPath)
{
    // Opened with share mode 0, so the open fails while another handle holds the file.
    CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
    // The first step that fails stops the chain and its GetLastError code is returned; the file is
    // deleted only after both the open and the lock succeed.
    if (!hFile || !OrvLockFileExclusive(hFile.Get()) || !DeleteFileA(strPath.c_str()))
        return GetLastError();
    return ERROR_SUCCESS;
}

std::string QueuedPath(const CKTFDoc& doc)
{
    // Joins the folder and the file name with '/', the same form ReadQueue uses when it calls
    // IsDamaged.
    return doc.GetFolder() + '/' + doc.GetFileName();
}

RECT Union(const RECT& rcLeft, const RECT& rcRight)
{
    // An empty rectangle adds nothing, so Drawing can start from RECT{} and fold in absent pages.
    if (rcLeft.IsEmpty())
        return rcRight;
    if (rcRight.IsEmpty())
        return rcLeft;
    return {std::min(rcLeft.left, rcRight.left), std::min(rcLeft.top, rcRight.top),
            std::max(rcLeft.right, rcRight.right), std::max(rcLeft.bottom, rcRight.bottom)};
}

// How much of the two rectangles overlaps, in square pixels.
int64_t OverlapArea(const RECT& rcA, const RECT& rcB)
{
    // Widened to 64 bits before subtracting, so far-apart coordinates cannot overflow the product.
    // A 0..100 square and a rectangle 50..300 by 80..200 give cx 50, cy 20 and an area of 1000.
    const int64_t cx = int64_t{std::min(rcA.right, rcB.right)} - std::max(rcA.left, rcB.left);
    const int64_t cy = int64_t{std::min(rcA.bottom, rcB.bottom)} - std::max(rcA.top, rcB.top);
    return cx > 0 && cy > 0 ? cx * cy : 0;
}

// The square of the gap between the two rectangles: 0 when they touch or overlap.
int64_t GapSquared(const RECT& rcA, const RECT& rcB)
{
    // On each axis this is the distance from one edge to the other rectangle's opposite edge, or 0
    // when the spans meet. With A's right at 100 and B's left at 130, dx is 30; with dy 40 the
    // result is 2500.
    const int64_t dx = std::max({int64_t{0}, int64_t{rcB.left} - rcA.right, int64_t{rcA.left} - rcB.right});
    const int64_t dy = std::max({int64_t{0}, int64_t{rcB.top} - rcA.bottom, int64_t{rcA.top} - rcB.bottom});
    return dx * dx + dy * dy;
}

// The start of a span of that length moved the least way to lie within [lLow, lHigh); lLow when
// the span is longer.
LONG Within(LONG lStart, LONG lLength, LONG lLow, LONG lHigh)
{
    // Start 1900, length 400, range 0..1920: min(1900, 1520) gives 1520. With length 2000, high
    // minus length is -80 and the result is 0.
    return std::max(lLow, std::min(lStart, lHigh - lLength));
}

} // namespace

// Holds the busy flag while a command's dialog is up; afterwards, a refresh that arrived meanwhile
// is posted, showing the newest document.
class CKAssistDlg::CBusy {
public:
    explicit CBusy(CKAssistDlg& dlg) : m_dlg(dlg) { m_dlg.m_bBusy = true; }
    ~CBusy()
    {
        m_dlg.m_bBusy = false;
        // Once OnOk has ended the dialog, a pending refresh is dropped instead of posted.
        if (!m_dlg.m_bEnded)
            m_dlg.PostPendingRefresh();
    }
    CBusy(const CBusy&) = delete;
    CBusy& operator=(const CBusy&) = delete;

private:
    CKAssistDlg& m_dlg;
};

std::string KAssistUnreadableText(size_t nUnreadable, const std::string& strQueue)
{
    // One document gets its own wording with only the folder; several get the count and the
    // folder.
    if (nUnreadable == 1)
        return HelpFormat(AssistString(IDS_UNREADABLE_ONE), {strQueue});
    // Three digits and the extension's letter case name no more than a few thousand files.
    return HelpFormat(AssistString(IDS_UNREADABLE_MANY), {static_cast<int>(nUnreadable), strQueue});
}

POINT KAssistWindowPlace(POINT in_ptTopLeft, const RECT& in_rcDesktop)
{
    // This is a half-open test: a corner exactly on the right or bottom edge, such as x 1920 on a
    // desktop 0..1920, counts as off the desktop.
    const bool bOnDesktop = in_ptTopLeft.x >= in_rcDesktop.left && in_ptTopLeft.x < in_rcDesktop.right &&
                            in_ptTopLeft.y >= in_rcDesktop.top && in_ptTopLeft.y < in_rcDesktop.bottom;
    return bOnDesktop ? in_ptTopLeft : POINT{DEFAULT_PLACE, DEFAULT_PLACE};
}

POINT KAssistOnScreen(const RECT& in_rcWindow, std::span<const RECT> in_arcScreens)
{
    // Each screen's key is the negated overlap, then the squared gap. So min_element picks the
    // largest overlap and, among screens with no overlap, the nearest; on a tie the earlier screen
    // is kept.
    const auto itScreen = std::ranges::min_element(in_arcScreens, {}, [&](const RECT& rcScreen) {
        return std::pair(-OverlapArea(in_rcWindow, rcScreen), GapSquared(in_rcWindow, rcScreen));
    });
    // With no screens, the window's own corner is returned unchanged.
    if (itScreen == in_arcScreens.end())
        return {in_rcWindow.left, in_rcWindow.top};
    // Each axis is clamped on its own with Within.
    return {Within(in_rcWindow.left, in_rcWindow.right - in_rcWindow.left, itScreen->left, itScreen->right),
            Within(in_rcWindow.top, in_rcWindow.bottom - in_rcWindow.top, itScreen->top, itScreen->bottom)};
}

CKAssistDlg::CKAssistDlg(IKAssistDialogs& in_dialogs, bool in_bViewMostRecent)
    : m_dialogs(in_dialogs), m_bViewMostRecent(in_bViewMostRecent)
{
}

CKAssistDlg::~CKAssistDlg()
{
    StopReading();
}

HRESULT CKAssistDlg::OnInitDialog(HWND in_hWnd)
{
    // Stored first so that the error box and the posted WM_CLOSE below have a window.
    m_hWnd = in_hWnd;
    try {
        if (FAILED(GetRegSettings())) {
            LogErrorDev("CKAssistDlg::OnInitDialog - GetRegSettings failed");
            ThrowHr(LastHrGet());
        }
        // Registering a name gives every process that registers the same name the same message
        // number.
        m_uRefreshMessage = RegisterWindowMessage(m_settings.strRefreshMessage.c_str());
        if (m_uRefreshMessage == 0) {
            LogErrorApi("CKAssistDlg::OnInitDialog - RegisterWindowMessage failed");
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // LastThumbPos is passed as given; ApplyList turns a position beyond the list into the
        // first document.
        const LPARAM lPosition = m_bViewMostRecent ? KASSIST_SHOW_NEWEST : LPARAM{m_settings.dwLastThumbPos};
        // Posted rather than called, so the first read starts from the message loop after
        // OnInitDialog returns.
        if (!PostMessage(m_hWnd, m_uRefreshMessage, 0, lPosition)) {
            LogErrorApi("CKAssistDlg::OnInitDialog - PostMessage Failed = %lu", UL(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        // The same text serves as both caption and message; the error code is the HRESULT's bits
        // as a DWORD.
        const std::string strUnable = AssistString(IDS_UNABLE_TO_START);
        m_dialogs.ShowError(m_hWnd, strUnable, strUnable, static_cast<DWORD>(e.hr));
        PostMessage(m_hWnd, WM_CLOSE, 0, 0);
        return LastHrSet(e.hr);
    }
}

// Each value is read quietly (the caller logs the failure) and the first that cannot be read ends
// the reading.
HRESULT CKAssistDlg::GetRegSettings()
{
    LogStatusDev("CKAssistDlg    --GetRegSettings");
    PFNHELPREGGETDWORD pfnGetDword = nullptr;
    PFNHELPREGGETSZ pfnGetSz = nullptr;
    // Only the two getter slots are requested; every other slot is passed as null.
    const HRESULT hrLoad = DynOrvReg1Load(&pfnGetDword, &pfnGetSz, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
    if (FAILED(hrLoad))
        return LastHrSet(hrLoad);
    const CDynOrvReg1Loaded loaded;
    const auto fnGetSz = [&](const char* pszKey, const char* pszValue, std::string& out_str) {
        // Each string is read into a buffer of MAX_PATH + 1 bytes, and cbValue starts as that size
        // in bytes.
        char szValue[SETTING_CCH] = "";
        DWORD cbValue = sizeof szValue;
        ThrowIfFailed(pfnGetSz(HKEY_LOCAL_MACHINE, pszKey, pszValue, szValue, &cbValue, FALSE));
        out_str = szValue;
    };
    const auto fnGetDword = [&](const char* pszValue, DWORD& out_dw) {
        // All four numbers come from ASSIST_KEY, while the queue and extension strings come from
        // ASSIST_STORE_KEY.
        ThrowIfFailed(pfnGetDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, pszValue, &out_dw, FALSE));
    };
    try {
        // Filled in a local copy, so m_settings changes only when all eight values were read. A
        // failing read throws into the catch below and leaves m_settings as it was.
        KAssistSettings settings;
        fnGetSz(ASSIST_STORE_KEY, ASSIST_STORE_SEL_SAVE_PATH, settings.strQueue);
        fnGetSz(ASSIST_STORE_KEY, ASSIST_STORE_EXTENSION, settings.strExtension);
        fnGetSz(ASSIST_KEY, ASSIST_PATH_TO_HELP, settings.strHelpFile);
        fnGetSz(ASSIST_KEY, ASSIST_REFRESH_DOC_LIST_MSG, settings.strRefreshMessage);
        fnGetDword(ASSIST_LAST_THUMB_POS, settings.dwLastThumbPos);
        fnGetDword(ASSIST_WND_TOP, settings.dwWndTop);
        fnGetDword(ASSIST_WND_LEFT, settings.dwWndLeft);
        fnGetDword(ASSIST_PROMPT_ON_EXIT, settings.dwPromptOnExit);
        m_settings = std::move(settings);
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

bool CKAssistDlg::OnWindowMessage(UINT in_uMsg, WPARAM in_wParam, LPARAM in_lParam)
{
    // m_uRefreshMessage stays 0 until OnInitDialog registers it, and the second test keeps message
    // 0 from being taken for a refresh before then.
    if (in_uMsg == m_uRefreshMessage && m_uRefreshMessage != 0) {
        OnRefreshDocList(in_lParam);
        return true;
    }
    switch (in_uMsg) {
    case WM_READ_PROGRESS:
        // Cleared before the view is told, so the worker may post the next progress message; the
        // exchange in StartReading keeps at most one queued.
        m_bProgressPosted.store(false);
        Changed();
        return true;
    case WM_READ_DONE:
        OnReadDone();
        return true;
    case WM_TIMER:
        OnTimer(in_wParam);
        // Only the indicator's timer counts as handled; other timers go to the default handling.
        return in_wParam == IDT_POSITION;
    default:
        return false;
    }
}

void CKAssistDlg::OnRefreshDocList(LPARAM in_lParam)
{
    // After OnOk has ended the dialog, refreshes are dropped.
    if (m_bEnded)
        return;
    if (m_bBusy || IsReading()) {
        // Refreshes that arrive meanwhile collapse into one flag, and the later post shows the
        // newest document rather than this lParam.
        m_bRefreshPending = true;
        return;
    }
    StartReading(in_lParam);
    // Lets the view show the read's progress; the old list stays until OnReadDone replaces it.
    Changed();
}

void CKAssistDlg::StartReading(LPARAM lParam)
{
    // Kept on the user-interface thread for OnReadDone; the worker never reads it.
    m_lReadPosition = lParam;
    m_bStopRead = false;
    // Reset before the thread starts, so the view never shows the previous read's counts.
    m_nReadTotal = 0;
    m_nReadDone = 0;
    // The queue folder and the extension are copied into the lambda, so the worker does not touch
    // m_settings.
    m_reader = std::thread([this, strQueue = m_settings.strQueue, strExtension = m_settings.strExtension] {
        std::chrono::steady_clock::time_point tLastPost;
        KAssistQueue queue = ReadQueue(strQueue, strExtension, [&](size_t nDone, size_t nTotal) {
            m_nReadTotal.store(nTotal, std::memory_order_relaxed);
            m_nReadDone.store(nDone, std::memory_order_relaxed);
            // Now and then: a stream of messages would keep the window from painting.
            const auto tNow = std::chrono::steady_clock::now();
            // A post needs both conditions: at least 50 ms since this worker's last post, and no
            // earlier post still unhandled, which exchange(true) claims atomically.
            if (tNow - tLastPost >= PROGRESS_INTERVAL && !m_bProgressPosted.exchange(true)) {
                tLastPost = tNow;
                PostMessage(m_hWnd, WM_READ_PROGRESS, 0, 0);
            }
            // Becomes false once StopReading sets the flag; ReadQueue then returns an empty queue.
            return !m_bStopRead.load();
        });
        {
            // Stored under the mutex before WM_READ_DONE is posted, so OnReadDone finds the
            // result.
            const std::lock_guard lock(m_mutexRead);
            m_readQueue = std::move(queue);
        }
        // A stopped read posts nothing, because StopReading joins the thread itself and clears
        // what it stored.
        if (!m_bStopRead.load() && !PostMessage(m_hWnd, WM_READ_DONE, 0, 0))
            LogErrorApi("CKAssistDlg::OnRefreshDocList - PostMessage Failed = %lu", UL(GetLastError()));
    });
}

// A read that is stopped leaves the list as it was; a refresh follows when the dialog goes on.
void CKAssistDlg::StopReading()
{
    // m_reader stays joinable from StartReading until it is joined, either here or in OnReadDone.
    if (!IsReading())
        return;
    m_bStopRead = true;
    m_reader.join();
    // Marks the abandoned read to be redone; PostPendingRefresh posts it later, from CBusy or
    // OnReadDone.
    m_bRefreshPending = true;
    const std::lock_guard lock(m_mutexRead);
    // Drops whatever the worker stored before it saw the stop.
    m_readQueue = {};
}

void CKAssistDlg::OnReadDone()
{
    // A WM_READ_DONE posted before StopReading joined the worker arrives with no thread left and
    // is ignored here.
    if (!IsReading())
        return;
    // The worker posts only after storing its result, so this join only waits for the thread to
    // return.
    m_reader.join();
    KAssistQueue queue;
    {
        const std::lock_guard lock(m_mutexRead);
        // Swapped out under the lock, leaving m_readQueue empty for the next read.
        std::swap(queue, m_readQueue);
    }
    ApplyList(std::move(queue.aDocs), m_lReadPosition);
    Changed();
    // Comes after the view has been told of the new list, so the count refers to the read just
    // applied.
    TellUnreadable(queue.nUnreadable);
    // Posts one refresh for those deferred during the read. TellUnreadable's CBusy may already
    // have posted it, and the cleared flag then makes this call do nothing.
    PostPendingRefresh();
}

// Once per refresh, over the list just read: the files stay in the queue, for the user to look at.
void CKAssistDlg::TellUnreadable(size_t nUnreadable)
{
    // No message and no busy state when every listed file was read or skipped.
    if (nUnreadable == 0)
        return;
    LogErrorDev("CKAssistDlg::OnRefreshDocList - %lu Documents Unreadable", static_cast<unsigned long>(nUnreadable));
    const CBusy busy(*this);   // a refresh meanwhile follows the message
    m_dialogs.TellUnreadable(m_hWnd, KAssistUnreadableText(nUnreadable, m_settings.strQueue));
}

KAssistQueue CKAssistDlg::ReadQueue(const std::string& in_strQueue, const std::string& in_strExtension,
                                    const std::function<bool(size_t nDone, size_t nTotal)>& in_fnProgress)
{
    // Only a queue of the user's alone: what another user's folder holds, that user may have put
    // there or changed.
    if (const DWORD dwError = OrvKeepUserFolderPrivate(in_strQueue); dwError == ERROR_ACCESS_DENIED) {
        // Returns an empty queue: nothing is listed and nothing is counted as unreadable. Any
        // other result from OrvKeepUserFolderPrivate lets the read go on.
        LogErrorDev("CKAssistDlg::OnRefreshDocList - SelSavePath %s Not The User's - Not Read", in_strQueue.c_str());
        return {};
    }
    // Names are collected first so that the total is known before the first progress call.
    std::vector<std::string> astrNames;
    std::error_code ec;
    // An error opening or stepping through the folder sets ec and ends the loop; the names found
    // so far are still read.
    for (const auto& entry : std::filesystem::directory_iterator(in_strQueue, ec)) {
        std::string strName = entry.path().filename().string();
        // Only files: a pipe or a device of that name would hold the reader up.
        std::error_code ecType;
        // is_regular_file gets its own error code, so an entry whose type cannot be read is
        // skipped without ending the loop.
        if (IsQueuedName(strName, in_strExtension) && entry.is_regular_file(ecType))
            astrNames.push_back(std::move(strName));
    }
    if (ec)
        LogErrorApi("CKAssistDlg::OnRefreshDocList - FindFirstFile Failed = %s", ec.message().c_str());
    // Sorted so that positions, and the stored last position, follow the names in order, 000
    // first.
    std::sort(astrNames.begin(), astrNames.end(), LessIgnoringCase);
    KAssistQueue queue;
    for (size_t i = 0; i < astrNames.size(); ++i) {
        // Called before each document with the count done so far, for example 0 of 12 before the
        // first; false drops everything read so far.
        if (!in_fnProgress(i, astrNames.size()))
            return {};
        CKTFDoc doc;
        // A document that cannot be read is left out, and left as it is.
        const HRESULT hr = doc.Initialize(in_strQueue.c_str(), astrNames[i].c_str());
        if (hr == 0)
            queue.aDocs.push_back(std::move(doc));
        else if (IsDamaged(hr, in_strQueue + '/' + astrNames[i]))
            ++queue.nUnreadable;
    }
    // The final call reports 12 of 12; its answer is not checked, since nothing is left to stop.
    in_fnProgress(astrNames.size(), astrNames.size());
    return queue;
}

void CKAssistDlg::ApplyList(std::vector<CKTFDoc> aDocs, LPARAM lParam)
{
    try {
        // Replaces the list even when the new one is shorter; the position is chosen anew below.
        m_aDocs = std::move(aDocs);
        LogStatusDev("CKAssistDlg::OnRefreshDocList - Listed %lu Documents",
                     static_cast<unsigned long>(m_aDocs.size()));
        SetDocumentsPresent();
        const auto uPosition = static_cast<UINT_PTR>(lParam);
        // With five documents ScrollMax is 4: KASSIST_SHOW_NEWEST gives 4, lParam 7 gives 0, and
        // lParam 2 gives 2. The newest case is tested first because 0xFFFF would otherwise fall
        // into the beyond-the-end case.
        if (lParam == KASSIST_SHOW_NEWEST)
            m_iPosition = m_iScrollMax;
        else if (uPosition > static_cast<UINT_PTR>(m_iScrollMax))
            m_iPosition = 0;
        else
            m_iPosition = static_cast<int>(uPosition);
        // With an empty list the position is 0 and no thumbnail is shown.
        UpdateThumbnail();
        ShowPosition(KASSIST_SHOW_AFTER_REFRESH_MS);
    } catch (const std::exception&) {
        LogErrorDev("CKAssistDlg::OnRefreshDocList - Unexpected Exception - Probably CArray");
    }
}

void CKAssistDlg::SetDocumentsPresent()
{
    // Five documents give 4, while both none and one give 0; callers tell those two apart by
    // m_aDocs.empty().
    m_iScrollMax = m_aDocs.empty() ? 0 : static_cast<int>(m_aDocs.size()) - 1;
}

void CKAssistDlg::UpdateThumbnail()
{
    // The shown document follows the position only here, so scrolling changes the thumbnail at the
    // end of the scroll, not while the thumb moves.
    m_iShown = m_aDocs.empty() ? -1 : m_iPosition;
}

void CKAssistDlg::ShowPosition(UINT uDurationMs)
{
    const int iCount = static_cast<int>(m_aDocs.size());
    // One-based for the user, so position 1 of 5 reads as 2 of 5; an empty list reads as 0 of 0.
    m_strIndicator = FormatPosition(iCount == 0 ? 0 : m_iPosition + 1, iCount);
    m_bIndicatorShown = true;
    m_uIndicatorMs = uDurationMs;
    // OnTimer hides the indicator when this timer fires; if the timer cannot be set, the failure
    // is only logged.
    if (SetTimer(m_hWnd, IDT_POSITION, uDurationMs, nullptr) == 0)
        LogErrorApi("CKAssistDlg::ShowPosition - SetTimer Failed = %lu", UL(GetLastError()));
}

void CKAssistDlg::PostPendingRefresh()
{
    if (!m_bRefreshPending)
        return;
    // Cleared before posting, so nested callers post at most one refresh.
    m_bRefreshPending = false;
    // Always asks for the newest document, whatever position the deferred refreshes requested.
    if (!PostMessage(m_hWnd, m_uRefreshMessage, 0, KASSIST_SHOW_NEWEST))
        LogErrorApi("CKAssistDlg::OnRefreshDocList - PostMessage Failed = %lu", UL(GetLastError()));
}

void CKAssistDlg::OnHScroll(EKAssistScroll in_eCode, int in_iThumbPosition)
{
    switch (in_eCode) {
    case EKAssistScroll::eLineLeft:
    case EKAssistScroll::ePageLeft:
        // Line and page steps both move one document, and stop at 0 and at ScrollMax.
        if (m_iPosition > 0)
            --m_iPosition;
        break;
    case EKAssistScroll::eLineRight:
    case EKAssistScroll::ePageRight:
        if (m_iPosition < m_iScrollMax)
            ++m_iPosition;
        break;
    case EKAssistScroll::eThumbPosition:
        // A thumb position outside 0..ScrollMax is clamped; with four documents, 9 becomes 3.
        m_iPosition = std::clamp(in_iThumbPosition, 0, m_iScrollMax);
        break;
    case EKAssistScroll::eEndScroll:
        // Only the end of a scroll updates the thumbnail and shows the position.
        UpdateThumbnail();
        ShowPosition(KASSIST_SHOW_AFTER_SCROLL_MS);
        break;
    case EKAssistScroll::eThumbTrack:
    // Ignored here: the tracking thumb, the left end and the right end change nothing.
    case EKAssistScroll::eLeft:
    case EKAssistScroll::eRight:
        break;
    }
    Changed();
}

void CKAssistDlg::OnFrameClick()
{
    // Shows the indicator again without moving the position.
    ShowPosition(KASSIST_SHOW_AFTER_SCROLL_MS);
    Changed();
}

void CKAssistDlg::OnTimer(UINT_PTR in_nIDEvent)
{
    if (in_nIDEvent != IDT_POSITION)
        return;
    // Killed here, so each ShowPosition fires this handler at most once.
    KillTimer(m_hWnd, IDT_POSITION);
    m_bIndicatorShown = false;
    Changed();
}

void CKAssistDlg::OnSysCommand(UINT in_nID)
{
    // Masked, so an ID that carries flags in its low four bits still matches.
    switch (in_nID & 0xFFF0) {
    case IDM_ABOUTBOX:
        m_dialogs.ShowAbout(m_hWnd);
        break;
    case IDM_REFRESH:
        // lParam 0 shows the first document, and this refresh is deferred like any other while
        // busy or reading.
        OnRefreshDocList(0);
        break;
    default:
        break;
    }
}

void CKAssistDlg::OnSaveTo()
{
    // This check also covers the m_aDocs[m_iPosition] access below: a list is present and no read
    // will replace it.
    if (!AreCommandsEnabled())
        return;
    {
        // Refreshes wait while the save-as dialog is up, so m_aDocs and m_iPosition stay as they
        // were.
        const CBusy busy(*this);
        // Only S_OK removes the document from the queue. The removal happens inside the busy
        // scope, so the deferred refresh comes after the deletion.
        if (m_dialogs.SaveAs(m_hWnd, m_aDocs[m_iPosition]) == S_OK)
            OnButtonDelete();
    }
    Changed();
}

void CKAssistDlg::OnInfo()
{
    if (!AreCommandsEnabled())
        return;
    {
        const CBusy busy(*this);
        // The position is passed 0-based, together with the count.
        m_dialogs.ShowInfo(m_hWnd, m_aDocs[m_iPosition], static_cast<int>(m_aDocs.size()), m_iPosition);
    }
    Changed();
}

void CKAssistDlg::OnDelete()
{
    if (!AreCommandsEnabled())
        return;
    {
        const CBusy busy(*this);
        // Cancel leaves the document; OK deletes it through OnButtonDelete.
        if (m_dialogs.ConfirmDelete(m_hWnd))
            OnButtonDelete();
    }
    Changed();
}

void CKAssistDlg::OnButtonDelete()
{
    // Callers reach this only with a non-empty list and m_iPosition within it.
    const DWORD dwError = DeleteQueuedFile(QueuedPath(m_aDocs[m_iPosition]));
    if (dwError != ERROR_SUCCESS) {
        LogErrorApi("CKAssistDlg::OnButtonDelete - DeleteFile failed, %lu", UL(dwError));
        m_dialogs.ShowError(m_hWnd, AssistString(IDS_DELETE_FAILED_CAPTION), AssistString(IDS_DELETE_FAILED_TEXT),
                            dwError);
    } else {
        // The document leaves the list only on success; a failure keeps both it and the position.
        m_aDocs.erase(m_aDocs.begin() + m_iPosition);
        SetDocumentsPresent();
        // Three documents at position 2 leave two at position 1, the new last. Deleting at
        // position 0 keeps position 0, which now holds the former second document.
        if (m_iPosition > 0)
            --m_iPosition;
    }
    // Runs on both paths, so the indicator shows the position after either outcome.
    UpdateThumbnail();
    ShowPosition(KASSIST_SHOW_AFTER_REFRESH_MS);
}

void CKAssistDlg::OnHelp(int in_iControlId) const
{
    AssistContextHelp(m_hWnd, HELP_IDS, in_iControlId);
}

bool CKAssistDlg::OnOk(POINT in_ptTopLeft, const RECT& in_rcDesktop)
{
    // A second close after the end does nothing more and still ends.
    if (m_bEnded)
        return true;
    // Stopped before the question, so the list it asks about cannot change while it is open.
    StopReading();
    // If saving the place fails, the dialog ends without asking the question.
    if (SUCCEEDED(SavePlacement(KAssistWindowPlace(in_ptTopLeft, in_rcDesktop))) && m_settings.dwPromptOnExit != 0 &&
        !m_aDocs.empty()) {
        int iAnswer = IDCANCEL;
        {
            const CBusy busy(*this);
            iAnswer = m_dialogs.AskUnprocessed(m_hWnd);
            // Set inside the busy scope so that CBusy's destructor posts no refresh after any
            // answer other than Cancel.
            if (iAnswer != IDCANCEL)
                m_bEnded = true;   // no refresh follows the question
        }
        // Cancel keeps the dialog open; CBusy has already posted any pending refresh, including
        // the one StopReading marked.
        if (iAnswer == IDCANCEL) {
            Changed();
            return false;
        }
        // The documents listed when the question opened: refreshes waited for its answer.
        if (iAnswer == UNPROCESSED_DELETE) {
            for (const CKTFDoc& doc : m_aDocs) {
                // A failed delete is logged and the loop goes on to the next document;
                // UNPROCESSED_KEEP deletes nothing.
                if (const DWORD dwError = DeleteQueuedFile(QueuedPath(doc)))
                    LogErrorApi("CKAssistDlg::OnOk - DeleteFile failed, %lu", UL(dwError));
            }
        }
    }
    m_bEnded = true;
    // Cleared so the view shows no documents and no thumbnail from here on.
    m_aDocs.clear();
    m_iShown = -1;
    Changed();
    return true;
}

// Writes the window's place and the position into the assistant's key.
HRESULT CKAssistDlg::SavePlacement(POINT ptTopLeft) const
{
    PFNUTILREGCLOSEKEY pfnCloseKey = nullptr;
    PFNUTILREGCREATEKEYEX pfnCreateKey = nullptr;
    PFNUTILREGSETVALUEEX pfnSetValue = nullptr;
    const HRESULT hrLoad = DynOrvReg1Load(nullptr, nullptr, nullptr, nullptr, &pfnCloseKey, &pfnCreateKey, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, &pfnSetValue);
    if (FAILED(hrLoad)) {
        LogErrorApi("CKAssistDlg::OnOk - DynOrvReg1Load Failed");
        return LastHrSet(hrLoad);
    }
    const CDynOrvReg1Loaded loaded;
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    HRESULT hr = pfnCreateKey(HKEY_LOCAL_MACHINE, ASSIST_KEY, 0, "", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &hKey, &dwDisposition, TRUE);
    if (FAILED(hr))
        return LastHrSet(hr);
    // Negative coordinates are stored as their DWORD bits, so -8 becomes 0xFFFFFFF8; the order
    // matches apszNames.
    const DWORD adwValues[] = {static_cast<DWORD>(ptTopLeft.y), static_cast<DWORD>(ptTopLeft.x),
                               static_cast<DWORD>(m_iPosition)};
    const char* const apszNames[] = {ASSIST_WND_TOP, ASSIST_WND_LEFT, ASSIST_LAST_THUMB_POS};
    // Stops at the first failing write; values written before it stay written.
    for (size_t i = 0; i < std::size(adwValues) && SUCCEEDED(hr); ++i)
        hr = pfnSetValue(hKey, apszNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&adwValues[i]), sizeof(DWORD),
                         TRUE);
    // The key is closed whatever the writes did, and a write's failure is returned ahead of the
    // close's result.
    const HRESULT hrClose = pfnCloseKey(hKey, TRUE);
    return LastHrSet(FAILED(hr) ? hr : hrClose);
}

const CKTFDoc* CKAssistDlg::Shown() const
{
    // An index of -1 or one past the list gives null.
    return m_iShown >= 0 && m_iShown < static_cast<int>(m_aDocs.size()) ? &m_aDocs[m_iShown] : nullptr;
}

KAssistDrawing CKAssistDlg::Drawing(const RECT& in_rcFrame) const
{
    KAssistDrawing drawing;
    const CKTFDoc* pDoc = Shown();
    // Without a header or rows there is nothing to draw, and bThumbnail stays false.
    if (pDoc == nullptr || !pDoc->GetBitmapHeader() || !pDoc->GetBitmapRows())
        return drawing;
    drawing.bThumbnail = true;
    drawing.bMultiPage = pDoc->GetPageCount() > 1;
    RECT rcUnion{};
    // The union of all page frames sets the width, and empty frames add nothing through Union.
    for (DWORD dwPage = 1; dwPage <= CKTFDoc::FRAME_PAGES; ++dwPage)
        rcUnion = Union(rcUnion, pDoc->GetPageFrame(dwPage));
    const LONG cxDrawn = rcUnion.right - rcUnion.left + OUTLINE_WIDTH;
    // Centred in the frame: a frame 200 wide and a union 98 wide give cxDrawn 100 and left 50.
    const LONG left = in_rcFrame.left + (in_rcFrame.right - in_rcFrame.left) / 2 - cxDrawn / 2;
    const LONG top = in_rcFrame.top + THUMBNAIL_TOP;
    for (DWORD dwPage = 1; dwPage <= CKTFDoc::FRAME_PAGES; ++dwPage) {
        const RECT rcPage = pDoc->GetPageFrame(dwPage);
        // Every outline starts at the same corner, 4 below top, and takes its own page's size plus
        // the outline room; an absent page keeps an empty rectangle.
        if (!rcPage.IsEmpty())
            drawing.arcPages[dwPage - 1] = {left, top + 4, left + rcPage.right - rcPage.left + OUTLINE_WIDTH,
                                            top + rcPage.bottom - rcPage.top + OUTLINE_HEIGHT};
    }
    // The thumbnail sits one pixel inside the outlines' corner; the marker sits at top, two pixels
    // in.
    drawing.ptThumbnail = {left + 1, top + 5};
    drawing.ptMarker = {left + 2, top};
    return drawing;
}

void CKAssistDlg::Changed() const
{
    // Nothing happens until SetChangedCallback has set a callback.
    if (m_fnChanged)
        m_fnChanged();
}
