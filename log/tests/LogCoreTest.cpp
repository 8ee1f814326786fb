/*
 * Checks the logging library's core behaviour through the CLogTest fixture. Most tests run their
 * body in a forked child through InChild. Each sets the log up with SetUpLog or _LogInit, writes
 * with LogStatusDev or the exported _LogMessage, and reads the file back with LogLines,
 * LogSplitLines or LogHas to compare whole lines. Stamp and ProcessText rebuild the date, time and
 * process fields the library writes, so a test can predict a line exactly. Tests that depend on
 * the program's name or environment copy or run the LogNameProbe program with execl in a child and
 * inspect the file it leaves. The last test asks the dynamic loader which symbols the library
 * exposes.
 */
#include "log/OrvLog1.h"

#include <orv/platform/Folders.h>

#include "LogTestSupport.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "log/CrtFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

// Level text for Status lines of the Dev kind, in the padded form that LogHas wraps in two spaces
// on each side.
constexpr const char* STATUS_DEV = "Status   Dev    ";

// Rebuilds the date and time fields of a line from t in local time: month, day and two-digit year,
// then hours, minutes and seconds, each number two digits with leading zeros, and each group
// followed by two spaces, so 9:05:07 prints as "09:05:07  ".
std::string Stamp(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char sz[32];
    // tm_mon counts from 0 and tm_year from 1900, so month index 2 prints as 03 and year 124
    // prints as 24 after the % 100.
    std::snprintf(sz, sizeof sz, "%02d/%02d/%02d  %02d:%02d:%02d  ", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return sz;
}

// Formats a pid as the library's process field: eight upper-case hex digits and an h, so 0x1A2B
// gives "00001A2Bh". The 16-byte buffer holds those nine characters and the terminator.
std::string ProcessText(pid_t pid)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%8.8Xh", static_cast<unsigned>(pid));
    return sz;
}

// Checks existence only: F_OK makes access test for no read or write permission.
bool FileExists(const std::string& strPath)
{
    return access(strPath.c_str(), F_OK) == 0;
}

} // namespace

class LogCore : public CLogTest {};

// Writes one line through the client macro and one through the bare export, then checks each full
// line, the line-feed ending and the absence of carriage returns.
TEST_F(LogCore, LineThroughTheExportsHasTheFixedLayout)
{
    InChild([&] {
        SetUpLog();
        // The stamp is read when the line is written, somewhere between tBefore and tAfter. A
        // second can tick in between, so each line may match either stamp.
        const std::time_t tBefore = std::time(nullptr);
        EXPECT_EQ(LogStatusDev("hello %d", 5), S_OK);
        // A null level and an empty module make the library write its placeholders, seen in the
        // second expected tail.
        EXPECT_EQ(_LogMessage(nullptr, "", "bare export"), S_OK);
        const std::time_t tAfter = std::time(nullptr);

        const std::vector<std::string> aLines = LogLines();
        ASSERT_EQ(aLines.size(), 2u);
        // The process field is the same for both lines, since both come from this child, and is
        // followed by the two spaces before the module.
        const std::string strFields = ProcessText(getpid()) + "  ";
        const std::string astrTails[] = {
            "Status   Dev      " + strFields + "LOGTESTS      : hello 5",
            "Unspecified       " + strFields + "XXXXXXXX.XXX  : bare export",
        };
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(aLines[i]);
            EXPECT_TRUE(aLines[i] == Stamp(tBefore) + astrTails[i] || aLines[i] == Stamp(tAfter) + astrTails[i]);
        }
        // Lines end with a bare line feed: the file ends in one and holds no carriage return.
        EXPECT_EQ(OrvReadFile(TempPath(LOG_FILE)).back(), '\n');
        EXPECT_EQ(OrvReadFile(TempPath(LOG_FILE)).find('\r'), std::string::npos);
    });
}

TEST_F(LogCore, LinesOfFourProcessesArriveWholeAndNoneIsLost)
{
    constexpr int PROCESSES = 4;
    // With 4 processes of 2000 lines each, the file must hold exactly 8000 lines afterwards.
    constexpr int LINES = 2000;
    InChild([&] {
        SetUpLog();
        ASSERT_EQ(LogSetTrimEvalTime(0), S_OK);   // no process trims away what another wrote
        std::vector<pid_t> aPids;
        for (int p = 0; p < PROCESSES; ++p) {
            // Each grandchild writes its numbered lines and exits with 1 at the first failing
            // write, which OrvWaitChild then reports.
            aPids.push_back(OrvRunChild([p] {
                for (int i = 0; i < LINES; ++i) {
                    if (LogStatusDev("LogCoreTest - process %d line %d", p, i) != S_OK)
                        return 1;
                }
                return 0;
            }));
        }
        for (pid_t pid : aPids)
            EXPECT_EQ(OrvWaitChild(pid), 0);

        // Captures the process field, the process index and the line number. regex_match needs the
        // whole line to match, so a torn or merged line fails.
        const std::regex rxLine(R"(\d\d/\d\d/\d\d  \d\d:\d\d:\d\d  Status   Dev      ([0-9A-F]{8}h)  )"
                                R"(LOGTESTS      : LogCoreTest - process (\d) line (\d+))");
        // The next line number expected from each process. A gap or a reordering shows as a
        // mismatch, and each counter must end at LINES.
        std::vector<int> aiNext(PROCESSES, 0);
        const std::vector<std::string> aLines = LogLines();
        EXPECT_EQ(aLines.size(), size_t{PROCESSES * LINES});
        for (const std::string& strLine : aLines) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(strLine, m, rxLine)) << "not a whole line: " << strLine;
            const int p = std::stoi(m[2]);
            ASSERT_LT(p, PROCESSES);
            // The process field must be the pid of the child the text names, so a line cannot
            // carry another writer's field.
            EXPECT_EQ(m[1], ProcessText(aPids[p]));
            EXPECT_EQ(std::stoi(m[3]), aiNext[p]) << "lines of process " << p << " lost or out of order";
            aiNext[p] = std::stoi(m[3]) + 1;
        }
        for (int p = 0; p < PROCESSES; ++p)
            EXPECT_EQ(aiNext[p], LINES);
    });
}

// Each case copies LogNameProbe under a program name, runs it, and expects its single line in a
// file named after it. By the cases, names starting with orv in any letter case keep their name,
// others get an Orv- prefix, and an extension is dropped. So my.tool gives Orv-my.log, and Or,
// which lacks the full prefix, gives Orv-Or.log.
TEST_F(LogCore, EachProgramLogsIntoItsOwnFile)
{
    struct Case { const char* pszProgram; const char* pszLog; };
    const Case aCases[] = {
        {"orvx", "orvx.log"},
        {"notepad", "Orv-notepad.log"},
        {"ORVIOB1", "ORVIOB1.log"},
        {"OrvKUtil.exe", "OrvKUtil.log"},
        {"my.tool", "Orv-my.log"},
        {"Or", "Orv-Or.log"},
    };
    std::string strBin;
    // The folder holding this test program and its libraries; names are appended to it directly.
    ASSERT_EQ(OrvProgramFolder(strBin), ERROR_SUCCESS);
    const std::string strFolder = Root() + "bin/";
    ASSERT_EQ(mkdir(strFolder.c_str(), 0700), 0);
    // Links both libraries into the new folder, so each program copy there has them beside it.
    for (const char* pszLibrary : {"OrvLog1.so", "OrvPlatform.so"})
        ASSERT_EQ(symlink((strBin + pszLibrary).c_str(), (strFolder + pszLibrary).c_str()), 0);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszProgram);
        const std::string strProgram = strFolder + c.pszProgram;
        // A fresh copy per case. copy_file fails if the target exists, so the program names must
        // differ.
        std::filesystem::copy_file(strBin + "LogNameProbe", strProgram);
        const pid_t pid = OrvRunChild([&] {
            // execl returns only when it fails, and the 127 then makes the wait's check fail.
            execl(strProgram.c_str(), strProgram.c_str(), static_cast<char*>(nullptr));
            return 127;
        });
        ASSERT_EQ(OrvWaitChild(pid), 0);
        // The copy's log is expected in the same private temporary folder that this test reads
        // through TempPath.
        const std::vector<std::string> aLines = LogSplitLines(OrvReadFile(TempPath(c.pszLog)));
        ASSERT_EQ(aLines.size(), 1u);
        // The module field is PROBE, which the probe program sets for itself.
        EXPECT_TRUE(aLines[0].ends_with("  PROBE         : LogNameProbe - written")) << aLines[0];
    }
}

// A temporary folder that could not be used ended every program at its start (the library called
// _exit), without a word of which folder or why. The program now logs into a folder of the user's
// own, or, with none to be had, runs without a log file and says once where and why.
TEST_F(LogCore, ProgramRunsWhenItsTemporaryFolderCannotBeUsed)
{
    // Another user's folder or one others may write into is refused alike; the second needs no root.
    const std::string strTmpBase = Root() + "shared";
    // The folder under TMPDIR that the first run is expected to refuse. It is named after the
    // effective user id and made writable by others below.
    const std::string strUnsafe = strTmpBase + "/orvane-" + std::to_string(geteuid());
    // These are handed to the probe as XDG_RUNTIME_DIR and XDG_CACHE_HOME. The expected message
    // lists them after the TMPDIR folder, in that order, as further choices.
    const std::string strRuntime = Root() + "xdg-run";
    const std::string strCache = Root() + "cache";
    for (const std::string& strFolder : {strTmpBase, strUnsafe, strRuntime, strCache})
        ASSERT_EQ(mkdir(strFolder.c_str(), 0700), 0);
    // chmod, unlike mkdir, is not limited by the umask, so the folder really becomes writable by
    // others.
    ASSERT_EQ(chmod(strUnsafe.c_str(), 0777), 0);
    std::string strBin;
    ASSERT_EQ(OrvProgramFolder(strBin), ERROR_SUCCESS);
    const std::string strProbe = strBin + "LogNameProbe";
    const std::string strErrors = Root() + "stderr.txt";
    // Runs the probe in a child with stderr sent to strErrors, emptied on each run, and with the
    // folder variables set. Returns the probe's exit status.
    const auto fnRunProbe = [&] {
        const pid_t pid = OrvRunChild([&] {
            const int fd = open(strErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
                return 1;
            // Without ORV_ROOT, the folder choice rests on TMPDIR and the two XDG variables set
            // next.
            unsetenv("ORV_ROOT");
            setenv("TMPDIR", strTmpBase.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", strRuntime.c_str(), 1);
            setenv("XDG_CACHE_HOME", strCache.c_str(), 1);
            execl(strProbe.c_str(), strProbe.c_str(), static_cast<char*>(nullptr));
            return 1;
        });
        return OrvWaitChild(pid);
    };

    // First run: the TMPDIR folder is refused and the log goes to orvane/tmp under the runtime
    // folder, with nothing on stderr.
    EXPECT_EQ(fnRunProbe(), 0);
    EXPECT_EQ(OrvReadFile(strErrors), "") << "a log of the user's own says nothing";
    EXPECT_FALSE(FileExists(strUnsafe + "/Orv-LogNameProbe.log"));
    EXPECT_EQ(LogSplitLines(OrvReadFile(strRuntime + "/orvane/tmp/Orv-LogNameProbe.log")).size(), 1u)
        << "in the runtime folder";

    // Second run: the runtime folder's orvane/tmp and a pre-made orvane under the cache folder are
    // both made writable by others, so no candidate is left.
    ASSERT_EQ(chmod((strRuntime + "/orvane/tmp").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((strCache + "/orvane").c_str(), 0777), 0);
    ASSERT_EQ(chmod((strCache + "/orvane").c_str(), 0777), 0);
    EXPECT_EQ(fnRunProbe(), 0) << "no folder to be had: the program runs without a log file";
    // A single stderr line lists each refused folder with its reason, in the order they were
    // tried.
    EXPECT_EQ(OrvReadFile(strErrors), "OrvLog1.so: the program runs without a log file: " + strUnsafe +
                                          "/: others may write into it; " + strRuntime +
                                          "/orvane/tmp/: others may write into it; " + strCache +
                                          "/orvane/: others may write into it\n");
    EXPECT_EQ(LogSplitLines(OrvReadFile(strRuntime + "/orvane/tmp/Orv-LogNameProbe.log")).size(), 1u)
        << "the refused folders get no line";
    // Nothing is created inside the refused cache folder.
    EXPECT_TRUE(std::filesystem::is_empty(strCache + "/orvane"));
    EXPECT_FALSE(FileExists(strUnsafe + "/Orv-LogNameProbe.log"));
}

// The library sets itself up when loaded, with OrvLog.log as the common file. _LogInitFromDllMain
// then succeeds without moving a file the process chose itself.
TEST_F(LogCore, LoadTimeSetUpChoosesTheCommonFile)
{
    InChild([&] {
        EXPECT_TRUE(LogGetInitFlag());
        char szPath[MAX_PATH];
        // The buffer size goes in, and the call writes a length back.
        UINT uSize = sizeof szPath;
        ASSERT_NE(LogGetCCrtFile()->GetPathAndFile(szPath, &uSize), nullptr);
        EXPECT_TRUE(std::string(szPath).ends_with("/OrvLog.log")) << szPath;
        EXPECT_EQ(_LogInitFromDllMain(), S_OK);
        SetUpLog();
        EXPECT_EQ(_LogInitFromDllMain(), S_OK);   // the process's own file stays
        // Reset, since the call before overwrote uSize.
        uSize = sizeof szPath;
        ASSERT_NE(LogGetCCrtFile()->GetPathAndFile(szPath, &uSize), nullptr);
        EXPECT_EQ(szPath, TempPath(LOG_FILE));
    });
}

// _LogInit with no file name keeps the file set up first. A name moves the log, and a failing call
// leaves it where it was.
TEST_F(LogCore, LogInitWithoutANameKeepsTheFileSetUpFirst)
{
    const std::string strFirst = Root() + "first";
    ASSERT_EQ(mkdir(strFirst.c_str(), 0700), 0);
    InChild([&] {
        // No name but a folder: the log gets the program's default name, Orv-LogTests.log, in
        // strFirst.
        ASSERT_EQ(_LogInit(nullptr, 1, strFirst.c_str(), nullptr), S_OK);
        ASSERT_EQ(_LogInit(nullptr, 3, nullptr, nullptr), S_OK);
        ASSERT_EQ(LogStatusDev("kept"), S_OK);
        EXPECT_EQ(LogSplitLines(OrvReadFile(strFirst + "/Orv-LogTests.log")).size(), 1u);

        ASSERT_EQ(_LogInit("named.log", 3, nullptr, nullptr), S_OK);   // a name moves it
        // The failing call leaves the log at named.log, where the line written next arrives.
        EXPECT_EQ(_LogInit("bad.log", 6, nullptr, nullptr), ORVERR1_HR_FAILED);
        EXPECT_EQ(LastHrGet(), S_OK) << "the library keeps its failure in its own store";
        ASSERT_EQ(LogStatusDev("moved"), S_OK);
        const std::vector<std::string> aLines = LogSplitLines(OrvReadFile(TempPath("named.log")));
        ASSERT_EQ(aLines.size(), 1u);
        EXPECT_TRUE(aLines[0].ends_with(": moved"));
    });
}

// Registering a callback a second time logs a warning and succeeds. Neither callback runs, since
// callback output is off by default.
TEST_F(LogCore, SecondCallbackIsWarnedAboutAndReplacesTheFirst)
{
    // Static, so the lambdas need no capture and convert to the plain function pointer that
    // _LogInit takes.
    static int s_nCalls = 0;
    InChild([&] {
        ASSERT_EQ(_LogInit(LOG_FILE, 3, nullptr, [](const char*) { ++s_nCalls; }), S_OK);
        // The first registration draws no warning.
        EXPECT_FALSE(LogHas("Warning  Dev    ", "ORVLOG1.DLL ", "Log     --_LogInit - Overwriting g_pLogProc"));
        ASSERT_EQ(_LogInit(nullptr, 3, nullptr, [](const char*) { ++s_nCalls; }), S_OK);
        EXPECT_TRUE(LogHas("Warning  Dev    ", "ORVLOG1.DLL ", "Log     --_LogInit - Overwriting g_pLogProc"));
        EXPECT_EQ(s_nCalls, 0) << "the callback is off until enabled";
    });
}

// Removing the log deletes the file, a second removal also succeeds, and the next line writes a
// new file holding only itself.
TEST_F(LogCore, LogRemoveDeletesTheFileAndTheNextLineStartsItAgain)
{
    InChild([&] {
        SetUpLog();
        ASSERT_EQ(LogStatusDev("old"), S_OK);
        ASSERT_TRUE(FileExists(TempPath(LOG_FILE)));
        EXPECT_EQ(LogRemove(), S_OK);
        EXPECT_FALSE(FileExists(TempPath(LOG_FILE)));
        EXPECT_EQ(LogRemove(), S_OK);   // nothing left to remove
        ASSERT_EQ(LogStatusDev("new"), S_OK);
        const std::vector<std::string> aLines = LogLines();
        ASSERT_EQ(aLines.size(), 1u);
        EXPECT_TRUE(aLines[0].ends_with(": new"));
    });
}

// A log file that is a directory cannot be removed. The failure must not stop the library from
// writing once the log is set up again.
TEST_F(LogCore, FailedLogRemoveLeavesTheLibraryWriting)
{
    InChild([&] {
        // The temporary folder may already exist, so EEXIST is accepted.
        ASSERT_EQ(mkdir(TempPath("").c_str(), 0700) == 0 || errno == EEXIST, true);
        ASSERT_EQ(mkdir(TempPath("folder").c_str(), 0700), 0);
        // Points the log at the directory just made, under TempPath.
        ASSERT_EQ(_LogInit("folder", 3, nullptr, nullptr), S_OK);
        LogGetCCrtFile()->SetTimeout(0);
        EXPECT_EQ(LogRemove(), ORVERR1_HR_FAILED);
        // Points the log back at a regular file, where the next line must arrive.
        SetUpLog();
        EXPECT_EQ(LogStatusDev("still written"), S_OK);
        EXPECT_TRUE(LogHas(STATUS_DEV, "LOGTESTS    ", "still written"));
    });
}

// A 5000-character message yields a 779-byte file: the line is cut to its buffer and still ends in
// a line feed.
TEST_F(LogCore, LongMessageIsCutToTheLineBuffer)
{
    InChild([&] {
        SetUpLog();
        const std::string strLong(5000, 'x');
        EXPECT_EQ(LogStatusDev("%s", strLong.c_str()), S_OK);
        const std::string strContents = OrvReadFile(TempPath(LOG_FILE));
        EXPECT_EQ(strContents.size(), 779u);
        EXPECT_EQ(strContents.back(), '\n');
    });
}

// LogGetDefaultLogName takes a buffer and a size in characters. Each case passes a size and checks
// the return value, the size written back, and any error line logged.
TEST_F(LogCore, DefaultLogNameFollowsTheSizeProtocol)
{
    InChild([&] {
        SetUpLog();
        const std::string strName = "Orv-LogTests.log";   // this test program's own
        // The name's length without the terminator; the call needs cch + 1 to succeed.
        const UINT cch = static_cast<UINT>(strName.size());
        struct Case { const char* pszName; bool bBuffer; UINT uSize; bool bResult; UINT uAfter; const char* pszText; };
        const Case aCases[] = {
            {"size 0 asks for the length", true, 0, false, cch, nullptr},
            {"no room for the terminator", true, cch, false, 0,
             "Log     --LogGetDefaultLogName - Invalid *inout_puDefaultLogName"},
            {"no buffer", false, cch + 1, false, 0, "Log     --LogGetDefaultLogName - Invalid out_pszDefaultLogName"},
            {"exact fit", true, cch + 1, true, cch, nullptr},
        };
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            char szName[64] = {};
            UINT uSize = c.uSize;
            // Success is a non-null return. The buffer is zeroed, so a failed call leaves nothing
            // to read.
            EXPECT_EQ(LogGetDefaultLogName(c.bBuffer ? szName : nullptr, &uSize) != nullptr, c.bResult);
            EXPECT_EQ(uSize, c.uAfter);
            if (c.bResult) {
                EXPECT_EQ(szName, strName);
            }
            if (c.pszText) {
                EXPECT_TRUE(LogHas("Error    Dev    ", "ORVLOG1.DLL ", c.pszText));
            }
        }
        // Without a size pointer, the call returns null and logs an error.
        EXPECT_EQ(LogGetDefaultLogName(nullptr, nullptr), nullptr);
        EXPECT_TRUE(LogHas("Error    Dev    ", "ORVLOG1.DLL ",
                           "Log     --LogGetDefaultLogName - Invalid inout_puDefaultLogName"));
    });
}

// Each module keeps its own state of the helper library: nothing but the entry points leaves it.
TEST_F(LogCore, OnlyTheEntryPointsAreExported)
{
    // RTLD_NOLOAD returns a handle only if the library is already in this process, and adds a
    // reference without loading it again.
    void* hLibrary = dlopen("OrvLog1.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(hLibrary, nullptr);
    for (const char* pszName : {"_LogInit", "_LogInitFromDllMain", "_LogMessage", "_LogMessageVaList", "LogRemove",
                                "LogGetCCrtFile", "LogGetDefaultLogName", "LogGetInitFlag"}) {
        SCOPED_TRACE(pszName);
        EXPECT_NE(dlsym(hLibrary, pszName), nullptr);
    }
    // Mangled C++ names of internal functions and one data name; dlsym must find none of them.
    for (const char* pszName : {"_Z9LastHrSeti", "_Z9LastHrGetv", "_Z11LogErrorDevPKcz", "g_szLogModulePreset",
                                "_Z8LogStatev", "_ZN8CCrtFile4InitEPKchS1_"}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(dlsym(hLibrary, pszName), nullptr);
    }
    // Drops the reference that dlopen added.
    dlclose(hLibrary);
}
