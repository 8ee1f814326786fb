// Broadcasts of a registered message, as the OBEX server announces each of its events, against the
// number of top-level windows open in the user's session. One iteration is one
// PostMessage(HWND_BROADCAST) and its dispatch to the posting program's own window, as the broker
// receives its events; the figure is posts a second. The other windows are either
//   - windows of another program that does not know the message (the utility's, the assistant's),
//     held by this program started again with --hold-windows N; or
//   - more windows of the posting program itself, which all receive the message.
// Not a test: run by hand, from a release build for figures that mean something:
//     OrvBroadcastBench [Google Benchmark options]
#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Process.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Time.h>
#include <orv/platform/Window.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* MESSAGE_NAME = "OrvBench-Broadcast";
constexpr const char* POSTER_CLASS = "OrvBenchPoster";
constexpr const char* HOLDER_CLASS = "OrvBenchHolder";
constexpr DWORD WAIT_MS = 30000;

UINT g_uMessage = 0;
size_t g_nReceived = 0;   // the bench thread's windows only

LRESULT PosterProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    if (uMsg == g_uMessage)
        ++g_nReceived;
    return DefWindowProc(hwnd, uMsg, wParam, lParam);
}

// The holder's windows end the holder on WM_CLOSE.
LRESULT HolderProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    if (uMsg == WM_CLOSE)
        PostQuitMessage(0);
    return DefWindowProc(hwnd, uMsg, wParam, lParam);
}

void Check(bool bOk, const char* pszWhat)
{
    if (!bOk)
        throw std::runtime_error(pszWhat);
}

void RegisterClassOf(const char* pszClass, WNDPROC pfnProc)
{
    WNDCLASS wc;
    wc.lpfnWndProc = pfnProc;
    wc.lpszClassName = pszClass;
    Check(RegisterClass(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS, "RegisterClass failed");
}

// --hold-windows N: N windows until one of them is closed.
int HoldWindows(int nWindows)
{
    RegisterClassOf(HOLDER_CLASS, HolderProc);
    std::vector<HWND> ahwnd;
    for (int i = 0; i < nWindows; ++i)
        ahwnd.push_back(CreateWindow(HOLDER_CLASS, ("holder " + std::to_string(i)).c_str(), 0));
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0) > 0)
        DispatchMessage(&msg);
    for (const HWND hwnd : ahwnd)
        DestroyWindow(hwnd);
    return 0;
}

// Another program's windows, open while the object lives.
class CHolder {
public:
    explicit CHolder(int nWindows)
    {
        if (nWindows == 0)
            return;
        std::string strProgram;
        Check(OrvProgramFile(strProgram) == ERROR_SUCCESS, "no program file");
        m_hProcess.Reset(OrvCreateProcess(strProgram, {"--hold-windows", std::to_string(nWindows)}, nullptr, nullptr));
        Check(static_cast<bool>(m_hProcess), "the holder did not start");
        const std::string strLast = "holder " + std::to_string(nWindows - 1);
        for (DWORD dwWaited = 0; FindWindow(HOLDER_CLASS, strLast.c_str()) == 0; dwWaited += 10) {
            Check(dwWaited < WAIT_MS, "the holder's windows did not come");
            Sleep(10);
        }
    }
    ~CHolder()
    {
        if (!m_hProcess)
            return;
        PostMessage(FindWindow(HOLDER_CLASS, nullptr), WM_CLOSE, 0, 0);
        if (WaitForSingleObject(m_hProcess.Get(), WAIT_MS) != WAIT_OBJECT_0)
            TerminateProcess(m_hProcess.Get(), 1);
    }
    CHolder(const CHolder&) = delete;
    CHolder& operator=(const CHolder&) = delete;

private:
    CUniqueHandle m_hProcess;
};

// Posts and dispatches until every one of nOwn own windows has the message.
void BroadcastOnce(size_t nOwn)
{
    const size_t nExpected = g_nReceived + nOwn;
    Check(PostMessage(HWND_BROADCAST, g_uMessage, 0, 0) != FALSE, "PostMessage failed");
    MSG msg;
    while (g_nReceived < nExpected && PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    Check(g_nReceived == nExpected, "a window missed the broadcast");
}

void RunBroadcasts(benchmark::State& state, int nOwnWindows, int nOtherWindows)
{
    const CHolder holder(nOtherWindows);
    std::vector<HWND> ahwndOwn;
    for (int i = 0; i < nOwnWindows; ++i)
        ahwndOwn.push_back(CreateWindow(POSTER_CLASS, ("poster " + std::to_string(i)).c_str(), 0));
    for (auto _ : state)
        BroadcastOnce(ahwndOwn.size());
    state.counters["posts/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    for (const HWND hwnd : ahwndOwn)
        DestroyWindow(hwnd);
}

// Of the open windows, one is the poster's; the others are another program's.
void BM_BroadcastWithOtherProgramsWindows(benchmark::State& state)
{
    RunBroadcasts(state, 1, static_cast<int>(state.range(0)) - 1);
}
BENCHMARK(BM_BroadcastWithOtherProgramsWindows)->Arg(2)->Arg(50)->UseRealTime();

// Every open window is the poster's.
void BM_BroadcastWithOwnWindows(benchmark::State& state)
{
    RunBroadcasts(state, static_cast<int>(state.range(0)), 0);
}
BENCHMARK(BM_BroadcastWithOwnWindows)->Arg(2)->Arg(50)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::string(argv[1]) == "--hold-windows")
            return HoldWindows(std::atoi(argv[2]));
        char szRoot[] = "/tmp/orvbench-XXXXXX";
        Check(mkdtemp(szRoot) != nullptr, "no temporary folder");
        setenv("ORV_ROOT", szRoot, 1);
        RegisterClassOf(POSTER_CLASS, PosterProc);
        g_uMessage = RegisterWindowMessage(MESSAGE_NAME);
        Check(g_uMessage != 0, "RegisterWindowMessage failed");
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        std::filesystem::remove_all(szRoot);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "OrvBroadcastBench: %s\n", e.what());
        return 1;
    }
}
