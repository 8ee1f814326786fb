// Windows and window messages, within a process and across the processes of the user.
//
// A window is a 32-bit number, unique across the user's processes and never reused while the
// runtime folder lives, with a class, a title, an owning thread and a procedure. There is no
// painting: windows are hidden top-level windows (parent 0), message-only windows (parent
// HWND_MESSAGE) or children of a window (a dialog's controls, each with its identifier). Every
// window is published in the runtime folder, so that another process can post or send to it by its
// number and read its text; FindWindow, EnumWindows and HWND_BROADCAST see top-level windows only.
// A window disappears when it is destroyed, when its thread ends, or when its process dies.
//
// Each thread that uses windows has a message queue: posted messages in order, then WM_QUIT, then
// WM_TIMER for a due timer (generated when due, never queued). Messages sent from another thread
// or process run on the window's thread whenever that thread is in GetMessage, PeekMessage or its
// own SendMessage, so nested loops and mutual sends keep working. Only numbers travel between
// processes (message, wParam, lParam), and only processes of the same user can connect.
//
// The calls keep the Win32 contract (result, last error). Options the system does not use (message
// filters, send flags, timer procedures) must be 0; anything else fails with
// ERROR_INVALID_PARAMETER.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

using ATOM = WORD;
using WNDPROC = LRESULT (*)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);
using WNDENUMPROC = BOOL (*)(HWND hWnd, LPARAM lParam);

struct WNDCLASS {
    WNDPROC lpfnWndProc = nullptr;
    const char* lpszClassName = nullptr;
};

struct MSG {
    HWND hwnd;        // 0 for thread messages and WM_QUIT
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;       // GetTickCount when posted or generated
};

constexpr HWND HWND_BROADCAST = 0xFFFF;
constexpr HWND HWND_MESSAGE = 0xFFFFFFFD;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_ACTIVATE = 0x0006;   // as SetForegroundWindow posts it: come to the user
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr UINT WM_HOTKEY = 0x0312;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM WA_ACTIVE = 1;

// WM_POWERBROADCAST's events (wParam).
constexpr WPARAM PBT_APMSUSPEND = 4;            // the machine is about to sleep
constexpr WPARAM PBT_APMRESUMECRITICAL = 6;     // it woke from a sleep it was not warned of
constexpr WPARAM PBT_APMRESUMESUSPEND = 7;      // it woke from sleep
constexpr WPARAM PBT_APMRESUMESTANDBY = 8;      // it woke from standby

// How a window is shown (ShowWindow, and programs started for the user).
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

constexpr UINT SMTO_NORMAL = 0;

constexpr int GWLP_USERDATA = -21;
constexpr int GWLP_ID = -12;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

// Classes belong to the process; names compare without regard to case.
ORV_PLATFORM_API ATOM RegisterClass(const WNDCLASS* pWndClass) noexcept;

// Creates a window owned by the calling thread: top-level with hWndParent 0, message-only with
// HWND_MESSAGE (reachable by its number, never found or broadcast to), or a child of hWndParent, a
// window of the calling thread (found by GetDlgItem once it has its identifier, GWLP_ID).
// pszWindowName may be null.
ORV_PLATFORM_API HWND CreateWindow(const char* pszClassName, const char* pszWindowName, HWND hWndParent) noexcept;

// Only the owning thread destroys a window: it receives WM_DESTROY, then its children are
// destroyed, then its timers, its waiting messages and its published entry go.
ORV_PLATFORM_API BOOL DestroyWindow(HWND hWnd) noexcept;

// WM_CLOSE destroys the window; every other message answers 0.
ORV_PLATFORM_API LRESULT DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept;

// A new title for a window of the calling thread; FindWindow finds it by the new title from then
// on.
ORV_PLATFORM_API BOOL SetWindowText(HWND hWnd, const char* pszString) noexcept;

// The text (title) of a window of any process of the user, cut to nMaxCount - 1 bytes at the
// start of a character and ended; the bytes copied. 0 with the last error set on failure, 0 with
// ERROR_SUCCESS for an empty text.
ORV_PLATFORM_API int GetWindowText(HWND hWnd, char* lpString, int nMaxCount) noexcept;

// The class of a window of any process of the user, cut and ended as GetWindowText cuts its text.
ORV_PLATFORM_API int GetClassName(HWND hWnd, char* lpClassName, int nMaxCount) noexcept;

// The child of hDlg (a window of any process) whose identifier is nIDDlgItem; 0 with
// ERROR_CONTROL_ID_NOT_FOUND when it has none.
ORV_PLATFORM_API HWND GetDlgItem(HWND hDlg, int nIDDlgItem) noexcept;

// Calls lpEnumFunc with every live top-level window of the user's processes, oldest first, until
// it answers FALSE.
ORV_PLATFORM_API BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) noexcept;

// True for a live window of any process of the user.
ORV_PLATFORM_API BOOL IsWindow(HWND hWnd) noexcept;
// The owning thread's id (0 on failure) and, when pdwProcessId is given, the owning process's id.
ORV_PLATFORM_API DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* pdwProcessId) noexcept;

// The oldest live top-level window of any process whose class (without regard to case) and title
// (exactly) match; a null argument matches any. 0 with ERROR_FILE_NOT_FOUND when none matches.
ORV_PLATFORM_API HWND FindWindow(const char* pszClassName, const char* pszWindowName) noexcept;

// The value a window carries for its owner (GWLP_USERDATA, windows of this process only), or a
// child's identifier (GWLP_ID, windows of the calling thread). SetWindowLongPtr returns the
// previous value; both return 0 with the last error set on failure.
ORV_PLATFORM_API LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR lNewLong) noexcept;
ORV_PLATFORM_API LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex) noexcept;

// The same number, from 0xC000, for the same name (without regard to case) in every process of the
// user while the runtime folder lives; 0 with the last error set on failure. Usable before main().
ORV_PLATFORM_API UINT RegisterWindowMessage(const char* pszString) noexcept;

// The calling thread's queue. GetMessage waits and answers TRUE, FALSE for WM_QUIT, or -1 on
// failure; PeekMessage answers at once. Both first run the messages sent to the thread's windows.
ORV_PLATFORM_API BOOL GetMessage(MSG* pMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) noexcept;
ORV_PLATFORM_API BOOL PeekMessage(MSG* pMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                  UINT wRemoveMsg) noexcept;
// Calls the procedure of the message's window, which must belong to the calling thread.
ORV_PLATFORM_API LRESULT DispatchMessage(const MSG* pMsg) noexcept;
ORV_PLATFORM_API void PostQuitMessage(int nExitCode) noexcept;
// To a thread of this process that has a queue; the message's window is 0.
ORV_PLATFORM_API BOOL PostThreadMessage(DWORD idThread, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept;

// A descriptor that poll() reports readable while the calling thread's queue holds a message, a
// sent message or a due timer: a GUI toolkit's loop watches it and then calls PeekMessage and
// DispatchMessage until PeekMessage answers FALSE. -1 with the last error set on failure.
ORV_PLATFORM_API int OrvGetMessageQueueFd() noexcept;

// Posts to a window of any process, or to every top-level window with HWND_BROADCAST (windows that
// cannot be reached are skipped). A process that does not take the message within a second fails
// the post with ERROR_TIMEOUT; a dead one fails it at once.
ORV_PLATFORM_API BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept;

// Asks a window of any process to come to the user: its thread restores it when minimised and
// raises and activates it, or the pop-up it last had active (its modal dialog). There is no screen
// here to reorder: the request is posted as WM_ACTIVATE (wParam WA_ACTIVE), which widget windows
// carry out (OrvUiDefWindowProc) and other windows may ignore. TRUE once posted, else as
// PostMessage fails; whether the desktop then gives the window the focus is its own choice.
ORV_PLATFORM_API BOOL SetForegroundWindow(HWND hWnd) noexcept;

// Runs the window's procedure on its thread and answers its result; waits without limit, but
// fails as soon as the window or its process goes. With HWND_BROADCAST every top-level window in
// turn, answering 0.
ORV_PLATFORM_API LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept;
// The same within uTimeout milliseconds: nonzero and the result in *pdwResult, or 0 with
// ERROR_TIMEOUT (or the failure) in the last error. With HWND_BROADCAST the limit applies to each
// window.
ORV_PLATFORM_API LRESULT SendMessageTimeout(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                            UINT uTimeout, DWORD_PTR* pdwResult) noexcept;

// Timers belong to a window of the calling thread; setting an id that runs replaces it. WM_TIMER
// (wParam = the id) comes every uElapse milliseconds (at least 10) while the queue is read.
ORV_PLATFORM_API UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) noexcept;
ORV_PLATFORM_API BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) noexcept;
