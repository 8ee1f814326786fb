// Sets up the per-program log of whatever name this program runs under, and writes one line.
// With "--replaced" it first renames a copy of its own file over it, as an upgrade does.
#include "common/LogClient.h"
#include "log/OrvLog1.h"

#include <cstdio>
#include <filesystem>
#include <string>

ORV_LOG_MODULE_TEXT("PROBE");

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--replaced") {
        const std::string strNew = std::string(argv[0]) + ".new";
        std::filesystem::copy_file(argv[0], strNew);
        if (std::rename(strNew.c_str(), argv[0]) != 0)
            return 3;
    }
    if (FAILED(_LogInit(nullptr, 3, nullptr, nullptr)))
        return 1;
    return FAILED(LogStatusDev("LogNameProbe - written")) ? 2 : 0;
}
