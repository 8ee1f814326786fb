/*
 * Starts the probe program in place of other programs and reads back what it recorded. SetUp saves
 * PATH, finds the probe beside the test program and points ORV_PROBE_OUT at probe.out in the
 * test's root, which started probes inherit. TearDown puts PATH back and unsets every probe
 * variable before the base fixture deletes the root. The record is split at its NUL bytes.
 * AwaitProbeRecord first waits for the file to appear, and its rename makes it whole once it is
 * there.
 */
#include <orv/testing/ProbeTest.h>

#include <orv/platform/Folders.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

void COrvProbeTest::SetUp()
{
    COrvTest::SetUp();
    const char* pszPath = std::getenv("PATH");
    // An unset PATH is saved as "", and TearDown then sets PATH to "" rather than unsetting it.
    m_strPath = pszPath ? pszPath : "";
    std::string strFolder;
    ASSERT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    m_strProbe = strFolder + "OrvArgsProbe";
    ASSERT_TRUE(std::filesystem::exists(m_strProbe)) << m_strProbe;
    setenv("ORV_PROBE_OUT", ProbeOut().c_str(), 1);
}

void COrvProbeTest::TearDown()
{
    setenv("PATH", m_strPath.c_str(), 1);
    unsetenv("ORV_PROBE_OUT");
    unsetenv("ORV_PROBE_WAIT");
    unsetenv("ORV_PROBE_EXIT");
    COrvTest::TearDown();
}

void COrvProbeTest::LinkProbe(const std::string& strLink) const
{
    ASSERT_EQ(symlink(m_strProbe.c_str(), strLink.c_str()), 0) << strLink;
}

void COrvProbeTest::PrependPath(const std::string& strFolder, bool bOnly) const
{
    // bOnly drops the saved PATH, so only strFolder is searched.
    setenv("PATH", (bOnly ? strFolder : strFolder + ':' + m_strPath).c_str(), 1);
}

std::vector<std::string> COrvProbeTest::ProbeRecord() const
{
    std::vector<std::string> astr;
    if (!std::filesystem::exists(ProbeOut()))
        return astr;
    const std::string strRecord = OrvReadFile(ProbeOut());
    size_t iStart = 0;
    // Each field ends at a NUL, so "dir\0a\0b\0" gives three strings. Any text after the last NUL
    // is dropped.
    for (size_t iEnd; (iEnd = strRecord.find('\0', iStart)) != std::string::npos; iStart = iEnd + 1)
        astr.push_back(strRecord.substr(iStart, iEnd - iStart));
    return astr;
}

std::vector<std::string> COrvProbeTest::AwaitProbeRecord() const
{
    // The probe writes its record under another name and renames it: once there, it is whole.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 2 ms. After 10 s it still reads, and then returns an empty record when nothing
    // came.
    while (!std::filesystem::exists(ProbeOut()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return ProbeRecord();
}
