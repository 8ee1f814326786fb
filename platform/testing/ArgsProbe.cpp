// A program that tests start, to see what a started program receives. Driven by its environment:
//   ORV_PROBE_OUT   file to write: the working folder, then argv[0], argv[1] ..., each ended by a
//                   NUL byte; written under another name and renamed, so it appears complete
//   ORV_PROBE_WAIT  file to wait for before exiting (checked every 5 ms, for at most 60 s)
//   ORV_PROBE_EXIT  exit code (default 0)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (const char* pszOut = std::getenv("ORV_PROBE_OUT")) {
        const std::string strTemp = std::string(pszOut) + ".part";
        {
            std::ofstream file(strTemp, std::ios::binary | std::ios::trunc);
            file << std::filesystem::current_path().string() << '\0';
            for (int i = 0; i < argc; ++i)
                file << argv[i] << '\0';
        }
        std::rename(strTemp.c_str(), pszOut);
    }
    if (const char* pszWait = std::getenv("ORV_PROBE_WAIT")) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (access(pszWait, F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const char* pszExit = std::getenv("ORV_PROBE_EXIT");
    return pszExit ? std::atoi(pszExit) : 0;
}
