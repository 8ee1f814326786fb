// The fixture of tests that start programs: the probe program (ArgsProbe.cpp, beside the test
// binaries) records what it was given in a file of the test's root, and links to it stand in for
// other programs (xdg-open, a program in PATH). PATH and the probe's settings are restored after
// each test.
#pragma once

#include <orv/testing/OrvTest.h>

#include <string>
#include <vector>

class COrvProbeTest : public COrvTest {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& Probe() const { return m_strProbe; }   // the probe's full path
    std::string ProbeOut() const { return Root() + "probe.out"; }

    // A link to the probe, so that it runs under another name.
    void LinkProbe(const std::string& strLink) const;

    // Puts the folder in front of PATH (or makes it the whole PATH).
    void PrependPath(const std::string& strFolder, bool bOnly = false) const;

    // What the probe recorded: its working folder, then argv[0], argv[1] ...; empty when it has
    // not run. AwaitProbeRecord waits up to 10 s for a probe started without being waited for.
    std::vector<std::string> ProbeRecord() const;
    std::vector<std::string> AwaitProbeRecord() const;

private:
    std::string m_strPath;
    std::string m_strProbe;
};
