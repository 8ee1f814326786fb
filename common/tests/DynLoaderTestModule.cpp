// A library for the run-time loader's tests. Its attach writes $ORV_ROOT/attached and, while the
// file named by ORV_TEST_ATTACH_WAIT is missing, waits for it (at most 10 s), so that a test can
// hold a load in progress.
#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

extern "C" int OrvModuleAttach() noexcept
{
    std::ofstream(OrvRootFolder() + "/attached") << "attached\n";
    if (const char* pszWait = std::getenv("ORV_TEST_ATTACH_WAIT")) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (access(pszWait, F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 1;
}

extern "C" ORV_EXPORT int DynTestFirst() noexcept
{
    return 1;
}

extern "C" ORV_EXPORT int DynTestSecond() noexcept
{
    return 2;
}
