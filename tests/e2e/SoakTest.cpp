// A hundred sessions in a row, a quarter of them faulted (the link dropped, ABORT, declined by the
// action): nothing of a session stays behind in the broker. Its descriptors, threads and windows,
// read from /proc and the window directory, are back at their level afterwards, within a small
// margin for what settles in the first sessions. Its resident memory stops growing: after the last
// fifty sessions it is within 2 MB of what it was after the first fifty, which 40 KB kept per
// session (less than a page and its document) would exceed. The sanitizer's allocator keeps freed
// blocks aside (up to 256 MB) before it reuses them, and it keeps a record of every global of each
// library loaded, for good, also once the library is unloaded: the broker loads the action and
// its formatter anew for each session. The broker of this test has the allocator reuse freed
// blocks at once and keep no record of globals, and its memory is counted without the sanitizer's
// shadow (which grows for each address a library is loaded at anew and is never given back), so
// that the figure shows what the broker keeps.
#include <orv/platform/Window.h>
#include <orv/testing/OrvTest.h>

#include "EndToEnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr const char* BROKER_CLASS = "OVVelloraIOB-Class";
constexpr const char* RECEIVED_DOCUMENTS_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments";
constexpr int SESSIONS = 100;
constexpr size_t MARGIN_DESCRIPTORS = 2;
constexpr size_t MARGIN_THREADS = 1;
constexpr size_t MARGIN_RESIDENT_KB = 2048;

struct Usage {
    size_t nDescriptors = 0;
    size_t nThreads = 0;
    size_t nWindows = 0;
    size_t cbResidentKB = 0;
};

std::ostream& operator<<(std::ostream& out, const Usage& usage)
{
    return out << usage.nDescriptors << " descriptors, " << usage.nThreads << " threads, " << usage.nWindows
               << " windows, " << usage.cbResidentKB << " KB resident outside the sanitizer's shadow";
}

// The sanitizer's shadow of the application's memory on x86-64; no mapping of a build without it
// lies there.
constexpr unsigned long long SHADOW_BEGIN = 0x7fff8000ULL;
constexpr unsigned long long SHADOW_END = 0x10007fff8000ULL;

// Resident memory of the mappings outside the sanitizer's shadow, from /proc/<pid>/smaps.
size_t ResidentKB(DWORD dwPid)
{
    std::ifstream smaps("/proc/" + std::to_string(dwPid) + "/smaps");
    size_t cbKB = 0;
    bool bCounted = false;
    for (std::string strLine; std::getline(smaps, strLine);) {
        unsigned long long ullStart = 0, ullEnd = 0;
        if (std::sscanf(strLine.c_str(), "%llx-%llx ", &ullStart, &ullEnd) == 2)   // a mapping's first line
            bCounted = ullStart < SHADOW_BEGIN || ullStart >= SHADOW_END;
        else if (bCounted && strLine.starts_with("Rss:"))
            cbKB += std::strtoul(strLine.c_str() + 4, nullptr, 10);
    }
    return cbKB;
}

// A value of /proc/<pid>/status ("Threads:").
size_t StatusValue(DWORD dwPid, const std::string& strName)
{
    std::ifstream status("/proc/" + std::to_string(dwPid) + "/status");
    for (std::string strLine; std::getline(status, strLine);) {
        if (strLine.starts_with(strName))
            return std::strtoul(strLine.c_str() + strName.size(), nullptr, 10);
    }
    return 0;
}

Usage UsageOf(DWORD dwPid)
{
    Usage usage;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(dwPid) + "/fd"))
        ++usage.nDescriptors;
    usage.nThreads = StatusValue(dwPid, "Threads:");
    usage.cbResidentKB = ResidentKB(dwPid);
    struct Count {
        DWORD dwPid;
        size_t n = 0;
    } count{dwPid};
    EnumWindows(
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            auto* pCount = reinterpret_cast<Count*>(lParam);
            DWORD dwOwner = 0;
            GetWindowThreadProcessId(hWnd, &dwOwner);
            pCount->n += dwOwner == pCount->dwPid ? 1 : 0;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    usage.nWindows = count.n;
    return usage;
}

class CSoak : public CEndToEnd {
protected:
    // One session of the appliance, and the broker back at rest. A faulted session ends early by
    // design; any other must succeed.
    void Session(const std::vector<std::string>& astrArgs, bool bFaulted = false)
    {
        std::string strOutput;
        const int iExit = RunAppliance(astrArgs, &strOutput);
        EXPECT_TRUE(bFaulted || iExit == 0) << "session " << testing::PrintToString(astrArgs) << ": " << strOutput;
        ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS)) << strOutput;
    }
};

} // namespace

TEST_F(CSoak, AHundredSessionsAQuarterFaultedLeaveNothingBehind)
{
    UseLine(ELine::Infrared);
    UseFormat(EFormat::Pdf);
    COrvTestEnvironment noQuarantine;
    const char* const pszAsan = std::getenv("ASAN_OPTIONS");
    noQuarantine.Set("ASAN_OPTIONS", std::string(pszAsan != nullptr ? pszAsan : "") + ":quarantine_size_mb=0:report_globals=0");
    StartBroker();
    noQuarantine.Restore();
    DWORD dwPid = 0;
    ASSERT_NE(GetWindowThreadProcessId(FindWindow(BROKER_CLASS, nullptr), &dwPid), 0u);
    const std::vector<std::string> GOOD = {"--generate", "1x1"};
    for (int i = 0; i < 2; ++i)   // what the first sessions load and keep
        Session(GOOD);
    const Usage before = UsageOf(dwPid);

    Usage halfway;
    for (int iSession = 0; iSession < SESSIONS && !HasFatalFailure(); ++iSession) {
        if (iSession == SESSIONS / 2)
            halfway = UsageOf(dwPid);
        switch (iSession % 4 == 3 ? iSession / 4 % 3 : -1) {
        case 0:
            Session({"--generate", "1x2", "--drop-page", "2"}, true);
            break;
        case 1:
            Session({"--generate", "1x2", "--abort-page", "2"}, true);
            break;
        case 2:   // the Pagis action declines while there is no Pagis
            OrvTestWriteSz(HKEY_LOCAL_MACHINE, RECEIVED_DOCUMENTS_KEY, "SelActionPlugin", "OrvPagis.vpi");
            Session({"--generate", "1x1", "--expect-declined"});
            OrvTestWriteSz(HKEY_LOCAL_MACHINE, RECEIVED_DOCUMENTS_KEY, "SelActionPlugin", "OrvKSave.vpi");
            break;
        default:
            Session(GOOD);
            break;
        }
    }
    const Usage after = UsageOf(dwPid);
    SCOPED_TRACE(testing::Message() << "before: " << before << "; halfway: " << halfway << "; after: " << after);
    EXPECT_LE(after.nDescriptors, before.nDescriptors + MARGIN_DESCRIPTORS);
    EXPECT_LE(after.nThreads, before.nThreads + MARGIN_THREADS);
    EXPECT_EQ(after.nWindows, before.nWindows);
    EXPECT_LE(after.cbResidentKB, halfway.cbResidentKB + MARGIN_RESIDENT_KB) << "memory grows with the sessions";
    RecordProperty("resident_kb_before", static_cast<int>(before.cbResidentKB));
    RecordProperty("resident_kb_halfway", static_cast<int>(halfway.cbResidentKB));
    RecordProperty("resident_kb_after", static_cast<int>(after.cbResidentKB));
    EXPECT_EQ(SavedEntries().size(), static_cast<size_t>(2 + SESSIONS * 3 / 4)) << "a document per good session";
    ExpectOnlyWholePdfs();
    StopBroker();
}
