// What the plug-in framework's tests share: the test plug-ins beside the program, their journal,
// their scripted answers, and records filled as a host fills them.
#pragma once

#include "LogTestSupport.h"
#include "VpiRecords.h"
#include "plugin/VpiImport.h"
#include "plugin/VpiSdk.h"

#include <string>
#include <vector>

constexpr const char* ERROR_DEV = "Error    Dev    ";
constexpr const char* WARNING_DEV = "Warning  Dev    ";
constexpr const char* PLUGIN_MODULE = "VpiTest.vpi ";   // the test plug-in's module text
constexpr const char* HOST_MODULE = "PLUGINTESTS ";     // this program's
constexpr const char* ERROR_API = "Error    Api    ";

// Texts of this program's string table, as a host's caption and prefix.
constexpr int VPI_TEST_CAPTION_ID = 57344;
constexpr int VPI_TEST_PREFIX_ID = 102;

// The file of a deliverable beside the program.
std::string VpiBesideProgram(const char* pszName);

// Whether the library is in the process, whoever loaded it.
bool VpiIsMapped(const std::string& strPath);

class CVpiTest : public CLogTest {
protected:
    // The recording plug-in's journal lines since the last ClearJournal.
    std::vector<std::string> Journal() const;
    void ClearJournal() const;

    // Makes the loaded plug-in's custom call answer hr.
    static void Script(const std::string& strPlugIn, const char* pszCall, HRESULT hr);

    // Loads the recording plug-in into m_vpi; its journal then starts empty.
    void Load();

    CVpiImport m_vpi;
    const std::string m_strPlugIn = VpiBesideProgram("VpiTest.vpi");
};
