// Helpers of the window tests: a window whose procedure records what it receives and may answer
// through a handler, and a loop that pumps the calling thread's queue until a condition holds.
#pragma once

#include <orv/platform/LastError.h>
#include <orv/platform/Time.h>
#include <orv/platform/Window.h>

#include <poll.h>

#include <functional>
#include <vector>

namespace orvtest {

using FnHandler = std::function<LRESULT(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)>;

// What a test window received (on its own thread), and how it answers; reached through
// GWLP_USERDATA.
struct CRecorder {
    std::vector<MSG> aReceived;
    FnHandler fnHandler;   // empty: DefWindowProc

    size_t Count(UINT uMsg) const
    {
        size_t n = 0;
        for (const MSG& msg : aReceived)
            n += msg.message == uMsg ? 1 : 0;
        return n;
    }
};

inline LRESULT RecordingProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    auto* pRecorder = reinterpret_cast<CRecorder*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (pRecorder == nullptr)
        return DefWindowProc(hwnd, uMsg, wParam, lParam);
    pRecorder->aReceived.push_back(MSG{hwnd, uMsg, wParam, lParam, GetTickCount()});
    return pRecorder->fnHandler ? pRecorder->fnHandler(hwnd, uMsg, wParam, lParam)
                                : DefWindowProc(hwnd, uMsg, wParam, lParam);
}

// Registers a class of RecordingProc once per process (tests of one binary share the process).
inline bool EnsureRecordingClass(const char* pszClass)
{
    WNDCLASS wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = pszClass;
    return RegisterClass(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// A recording window of the calling thread, destroyed with the object (on the same thread).
class CTestWindow {
public:
    CTestWindow(const char* pszClass, const char* pszTitle, HWND hWndParent = 0)
    {
        if (EnsureRecordingClass(pszClass))
            m_hwnd = CreateWindow(pszClass, pszTitle, hWndParent);
        if (m_hwnd != 0)
            SetWindowLongPtr(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_recorder));
    }
    ~CTestWindow()
    {
        if (IsWindow(m_hwnd))
            DestroyWindow(m_hwnd);
    }
    CTestWindow(const CTestWindow&) = delete;
    CTestWindow& operator=(const CTestWindow&) = delete;

    HWND Hwnd() const { return m_hwnd; }
    CRecorder& Recorder() { return m_recorder; }

private:
    CRecorder m_recorder;
    HWND m_hwnd = 0;
};

// Dispatches the calling thread's messages until fnDone answers true (checked after each one) or
// the time is up; watches the queue's descriptor as a toolkit's loop would.
inline bool PumpUntil(const std::function<bool()>& fnDone, DWORD dwTimeoutMs)
{
    const ULONGLONG ullDeadline = GetTickCount64() + dwTimeoutMs;
    const int fd = OrvGetMessageQueueFd();
    while (!fnDone()) {
        MSG msg;
        if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
            continue;
        }
        const ULONGLONG ullNow = GetTickCount64();
        if (ullNow >= ullDeadline)
            return false;
        pollfd pfd{fd, POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(ullDeadline - ullNow));
    }
    return true;
}

} // namespace orvtest
