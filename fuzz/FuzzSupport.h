// What the fuzz targets share.
#pragma once

#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>

#include "log/OrvLog1.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// Sends the log to /dev/null: a fuzz run logs millions of refusals.
inline void FuzzQuietLog()
{
    _LogInit("/dev/null", 0, nullptr, nullptr);
}

// A new folder of this run's own in the temporary folder, removed when the run ends; one per run.
inline std::string FuzzTempFolder(const char* pszName)
{
    static std::string s_strFolder;
    std::string strTemplate = std::filesystem::temp_directory_path().string() + "/" + pszName + "-XXXXXX";
    if (mkdtemp(strTemplate.data()) == nullptr)
        std::abort();
    s_strFolder = strTemplate;
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(s_strFolder, error);
    });
    return s_strFolder;
}

// A private installation (ORV_ROOT): its own registry, runtime and temporary folders. Called
// before anything of the layer runs.
inline std::string FuzzPrivateRoot(const char* pszName)
{
    const std::string strRoot = FuzzTempFolder(pszName);
    if (setenv("ORV_ROOT", strRoot.c_str(), 1) != 0)
        std::abort();
    return strRoot;
}

// Loads a module from beside the target for the whole run. The code under test loads and frees
// it again and again; libFuzzer keeps the coverage counters of every module it saw, and would
// write into those of a module that is gone.
inline HMODULE FuzzHoldModule(const char* pszFile)
{
    std::string strFolder;
    if (OrvProgramFolder(strFolder) != ERROR_SUCCESS)
        std::abort();
    const HMODULE hModule = LoadLibrary((strFolder + pszFile).c_str());
    if (hModule == nullptr)
        std::abort();
    return hModule;
}
