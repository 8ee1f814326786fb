/*
 * Checks trimming, in which the library replaces a log with a marker line followed by its newest
 * whole lines. ModelTrim computes the expected result from a file and a TrimSize. MakeLines builds
 * test files with line feeds at varied offsets, and SetTrim sets both trim sizes without the
 * setters adjusting each other. Most tests write a file directly with OrvWriteFile, then call
 * LogTrim or write a line and compare the file. The others cover files past 2 GiB, lines other
 * processes append during trims, and the trim outcome on stderr.
 */
#include "log/OrvLog1.h"

#include <orv/platform/Time.h>

#include "LogTestSupport.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr char MARKER[] = "********** LogTrim **********\n";
constexpr char OVERLAP_MARKER[] = "********** LogTrim - Read/Write Offset Overlap Corrected **********\n";
// Lengths without the terminator that sizeof counts: the first marker is 30 bytes, and
// MARKERS_SIZE is both markers together.
constexpr long MARKER_SIZE = sizeof MARKER - 1;
constexpr long MARKERS_SIZE = MARKER_SIZE + sizeof OVERLAP_MARKER - 1;

// Sets TrimSize and TrimEvalSize without either adjusting the other (and so without a log line).
void SetTrim(LONG lTrimSize, LONG lTrimEvalSize)
{
    // Raising TrimEvalSize to its maximum first keeps the next TrimSize below it, so nothing
    // doubles. A final TrimEvalSize at or below lTrimSize would halve TrimSize and fail the check
    // after, except at 0.
    ASSERT_EQ(LogSetTrimEvalSize(INT32_MAX), S_OK);
    ASSERT_EQ(LogSetTrimSize(lTrimSize), S_OK);
    ASSERT_EQ(LogSetTrimEvalSize(lTrimEvalSize), S_OK);
    ASSERT_EQ(LogGetTrimSize(), lTrimSize);
}

// Lines of 8 to 150 characters, and every 40th one of 6000, so that line feeds fall anywhere
// relative to the 5000-byte chunks of the copy.
std::string MakeLines(size_t cbAtLeast)
{
    std::string strFile;
    // A fixed seed for a linear congruential step, so every run builds the same file.
    uint32_t uSeed = 12345;
    for (int i = 0; strFile.size() < cbAtLeast; ++i) {
        uSeed = uSeed * 1103515245 + 12345;
        // Line lengths include the line feed: 8 plus 0 to 142 taken from the seed's upper bits, or
        // 6000 for each i that is 39 modulo 40.
        const size_t cchLine = i % 40 == 39 ? 6000 : 8 + (uSeed >> 16) % 143;
        std::string strLine = "L" + std::to_string(100000 + i) + " ";
        // The padding letter cycles from a to z with i, and the number prefix keeps lines
        // distinct.
        strLine.resize(cchLine - 1, static_cast<char>('a' + i % 26));
        strFile += strLine + '\n';
    }
    return strFile;
}

// The model of a trim: the marker, then the file from its first line that starts at or after
// size - TrimSize. When that cut lies within the marker's own length, a second marker follows and
// the kept part starts after the first line feed beyond both markers.
std::string ModelTrim(const std::string& strFile, long lTrimSize)
{
    // The offset where the kept part may start: a 110-byte file with TrimSize 10 gives 100.
    const long lCut = static_cast<long>(strFile.size()) - lTrimSize;
    std::string strResult = MARKER;
    long lFirstStart = lCut;
    // With the 30-byte marker, any cut of 30 or less takes this branch; a cut of 10, say, keeps
    // lines only from past both markers.
    if (lCut <= MARKER_SIZE) {
        strResult += OVERLAP_MARKER;
        lFirstStart = MARKERS_SIZE + 1;
    }
    // A line starts at l when byte l - 1 is a line feed, so a line starting exactly at the cut is
    // kept. Starting at 1 keeps the index valid. With no such line, only the markers remain.
    for (long l = std::max(lFirstStart, 1L); l < static_cast<long>(strFile.size()); ++l) {
        if (strFile[l - 1] == '\n')
            return strResult + strFile.substr(l);
    }
    return strResult;
}

// The offset of the first line feed at or after lFrom.
long LineFeedAfter(const std::string& strFile, long lFrom)
{
    // npos becomes -1 here, so a caller's + 1 gives 0.
    return static_cast<long>(strFile.find('\n', lFrom));
}

} // namespace

class LogTrimTest : public CLogTest {};

TEST_F(LogTrimTest, TrimKeepsTheNewestWholeLinesThatFitAfterTheMarker)
{
    const std::string strLines = MakeLines(60000);
    const long lSize = static_cast<long>(strLines.size());
    // The start of the first line after the file's middle, so the cut can be placed exactly on it,
    // just before it, or just after it.
    const long lLineStart = LineFeedAfter(strLines, lSize / 2) + 1;
    // A line of 6000 characters whose line feed lies well inside the tail.
    const long lLongLineEnd = LineFeedAfter(strLines, static_cast<long>(strLines.find(std::string(5000, 'n'))));
    const std::string strNoLineFeed(30000, 'x');
    const std::string strDefaultSize = MakeLines(100001).substr(0, 100001);
    // TrimEvalSize -1: just above TrimSize.
    struct Case { const char* pszName; const std::string* pstrFile; long lTrimSize, lTrimEvalSize; bool bTrimmed; };
    // TrimSize is the file size minus the cut, so each case picks the cut offset directly; lSize -
    // lLineStart cuts right at a line start.
    const Case aCases[] = {
        {"a line that starts exactly at the cut is kept", &strLines, lSize - lLineStart, -1, true},
        {"a cut on the line feed before it keeps it too", &strLines, lSize - lLineStart + 1, -1, true},
        {"a cut one byte into it drops it", &strLines, lSize - lLineStart - 1, -1, true},
        {"line feed on the last byte of the first chunk", &strLines, lSize - (lLongLineEnd - 4998), -1, true},
        {"line feed on the first byte of the second chunk", &strLines, lSize - (lLongLineEnd - 4999), -1, true},
        {"a tail shorter than one chunk", &strLines, 700, -1, true},
        {"a tail of many chunks", &strLines, lSize - 100, -1, true},
        {"cut just past the marker's length", &strLines, lSize - (MARKER_SIZE + 1), -1, true},
        {"cut at the marker's length: overlap corrected", &strLines, lSize - MARKER_SIZE, -1, true},
        {"cut within the marker: overlap corrected", &strLines, lSize - 10, -1, true},
        {"nothing kept at TrimSize 0", &strLines, 0, 0, true},
        {"a tail without a line feed leaves the marker", &strNoLineFeed, 20000, -1, true},
        {"a file of exactly TrimEvalSize is left alone", &strLines, 1000, lSize, false},
        {"a file one byte longer is trimmed", &strLines, 1000, lSize - 1, true},
        {"one byte over the default TrimEvalSize", &strDefaultSize, 50000, 100000, true},
    };
    InChild([&] {
        SetUpLog();
        ASSERT_EQ(LogSetTrimEvalTime(0), S_OK);
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            // -1 in the table means a TrimEvalSize one above TrimSize, so any file longer than
            // TrimSize + 1 is trimmed.
            SetTrim(c.lTrimSize, c.lTrimEvalSize < 0 ? c.lTrimSize + 1 : c.lTrimEvalSize);
            OrvWriteFile(TempPath(LOG_FILE), *c.pstrFile);
            // The cases with a file of exactly TrimEvalSize and one byte more show that the trim
            // runs only when the file exceeds TrimEvalSize.
            EXPECT_EQ(LogTrim(), S_OK);
            const std::string strExpected = c.bTrimmed ? ModelTrim(*c.pstrFile, c.lTrimSize) : *c.pstrFile;
            const std::string strTrimmed = OrvReadFile(TempPath(LOG_FILE));
            EXPECT_EQ(strTrimmed.size(), strExpected.size());
            EXPECT_TRUE(strTrimmed == strExpected);
            if (c.bTrimmed) {
                // A trimmed file is expected to hold at most TrimSize plus both markers.
                EXPECT_LE(static_cast<long>(strTrimmed.size()), c.lTrimSize + MARKERS_SIZE);
            }
        }
    });
}

// Before, a line that started exactly at size - TrimSize was dropped with the cut line before it.
TEST_F(LogTrimTest, LineStartingAtTheCutIsKept)
{
    // 110 bytes with a line feed at offset 99. TrimSize 10 cuts at 100, where the kept line
    // starts, and 110 exceeds TrimEvalSize 50.
    const std::string strFile = std::string(99, 'a') + '\n' + "kept line\n";   // "kept" starts at 100
    InChild([&] {
        SetUpLog();
        ASSERT_EQ(LogSetTrimEvalTime(0), S_OK);
        SetTrim(10, 50);
        OrvWriteFile(TempPath(LOG_FILE), strFile);
        ASSERT_EQ(LogTrim(), S_OK);
        EXPECT_EQ(OrvReadFile(TempPath(LOG_FILE)), std::string(MARKER) + "kept line\n");
    });
}

// Offsets in 32 bits: past 2 GiB every line was dropped and every trim failed.
TEST_F(LogTrimTest, AFileBeyond2GiBTakesLinesAndIsTrimmed)
{
    // 2^31, the first offset past a signed 32-bit value.
    constexpr off_t BEYOND_2GIB = off_t{1} << 31;
    InChild([&] {
        SetUpLog();
        ASSERT_EQ(LogSetTrimEvalTime(0), S_OK);
        SetTrim(1000, 2000);
        // A sparse file: 2 GiB of nothing, then a line.
        OrvWriteFile(TempPath(LOG_FILE), "");
        // Extends the empty file with a hole up to the offset, so 2 GiB are never actually
        // written.
        ASSERT_EQ(truncate(TempPath(LOG_FILE).c_str(), BEYOND_2GIB), 0);
        std::ofstream(TempPath(LOG_FILE), std::ios::app) << "older line\n";
        ASSERT_EQ(LogStatusDev("beyond 2 GiB"), S_OK);
        std::ifstream file(TempPath(LOG_FILE), std::ios::binary);
        // Reads only from the offset onward.
        file.seekg(BEYOND_2GIB);
        const std::string strTail((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(strTail.starts_with("older line\n"));
        EXPECT_TRUE(strTail.ends_with("LOGTESTS      : beyond 2 GiB\n")) << "appended after it";

        ASSERT_EQ(LogTrim(), S_OK);
        const std::string strTrimmed = OrvReadFile(TempPath(LOG_FILE));
        EXPECT_TRUE(strTrimmed.starts_with(MARKER));
        EXPECT_TRUE(strTrimmed.ends_with("LOGTESTS      : beyond 2 GiB\n"));
        // TrimSize 1000 leaves just the marker and the few short lines at the end.
        EXPECT_LT(strTrimmed.size(), 200u);
    });
}

// With the default TrimEvalTime of 60, the first message trims the oversized file. A message
// within that interval does not, even though the file is again over TrimEvalSize.
TEST_F(LogTrimTest, MessagePathTrimsAtTheFirstLineThenOncePerInterval)
{
    const std::string strOld = MakeLines(3000);
    InChild([&] {
        SetUpLog();
        SetTrim(100, 200);
        OrvWriteFile(TempPath(LOG_FILE), strOld);
        ASSERT_EQ(LogStatusDev("first"), S_OK);
        std::string strContents = OrvReadFile(TempPath(LOG_FILE));
        EXPECT_TRUE(strContents.starts_with(MARKER));
        // The 30-byte marker, at most TrimSize 100 of kept lines, and the new line.
        EXPECT_LT(strContents.size(), 400u);
        EXPECT_TRUE(strContents.ends_with(": first\n"));

        std::ofstream(TempPath(LOG_FILE), std::ios::app) << strOld;
        ASSERT_EQ(LogStatusDev("second"), S_OK);   // within TrimEvalTime: no trim
        strContents = OrvReadFile(TempPath(LOG_FILE));
        EXPECT_GT(strContents.size(), strOld.size());
        EXPECT_TRUE(strContents.ends_with(": second\n"));
    });
}

// TrimEvalTime 0 turns off the trim on the message path, while LogTrim still trims on request.
TEST_F(LogTrimTest, NoAutomaticTrimAtTrimEvalTimeZeroButLogTrimWorks)
{
    const std::string strOld = MakeLines(3000);
    InChild([&] {
        SetUpLog();
        ASSERT_EQ(LogSetTrimEvalTime(0), S_OK);
        SetTrim(100, 200);
        OrvWriteFile(TempPath(LOG_FILE), strOld);
        ASSERT_EQ(LogStatusDev("first"), S_OK);
        EXPECT_TRUE(OrvReadFile(TempPath(LOG_FILE)).starts_with(strOld));
        ASSERT_EQ(LogTrim(), S_OK);
        EXPECT_TRUE(OrvReadFile(TempPath(LOG_FILE)).starts_with(MARKER));
    });
}

TEST_F(LogTrimTest, LinesAppendedMeanwhileByOtherProcessesSurviveTheTrims)
{
    constexpr int WRITERS = 2;
    constexpr int LINES = 3000;   // written while this process keeps trimming
    constexpr int AFTER = 20;     // written after the last trim
    InChild([&] {
        SetUpLog();
        ASSERT_EQ(LogSetTrimEvalTime(0), S_OK);   // only this process trims
        SetTrim(3000, 6000);
        // aiDone tells this process that a writer reached LINES; aiGo lets the writers continue
        // once the last trim is done.
        int aiDone[2], aiGo[2];
        // Non-blocking, so the trim loop polls for done signals between trims.
        ASSERT_EQ(pipe2(aiDone, O_NONBLOCK), 0);
        ASSERT_EQ(pipe(aiGo), 0);
        std::vector<pid_t> aPids;
        for (int w = 0; w < WRITERS; ++w) {
            aPids.push_back(OrvRunChild([&, w] {
                char c = 'w';
                for (int i = 0; i < LINES + AFTER; ++i) {
                    // At line LINES, a writer signals done, then blocks on the go pipe until the
                    // final trim has run.
                    if (i == LINES && (write(aiDone[1], &c, 1) != 1 || read(aiGo[0], &c, 1) != 1))
                        return 2;
                    if (LogStatusDev("LogTrimTest - writer %d line %d", w, i) != S_OK)
                        return 1;
                }
                return 0;
            }));
        }
        int nTrims = 0;
        for (int nDone = 0; nDone < WRITERS;) {
            EXPECT_EQ(LogTrim(), S_OK);
            ++nTrims;
            char c = 0;
            nDone += read(aiDone[0], &c, 1) == 1;
        }
        // One last trim after both writers have paused, so the AFTER lines follow every trim.
        EXPECT_EQ(LogTrim(), S_OK);
        EXPECT_GT(nTrims, 1);
        // One byte per writer on the go pipe.
        EXPECT_EQ(write(aiGo[1], "gg", WRITERS), WRITERS);
        for (pid_t pid : aPids)
            EXPECT_EQ(OrvWaitChild(pid), 0);
        for (int fd : {aiDone[0], aiDone[1], aiGo[0], aiGo[1]})
            close(fd);

        // After the marker, every line is whole, and each writer's lines run without a gap to its
        // last one; all it wrote after the last trim is there.
        const std::regex rxLine(R"(\d\d/\d\d/\d\d  \d\d:\d\d:\d\d  Status   Dev      [0-9A-F]{8}h  )"
                                R"(LOGTESTS      : LogTrimTest - writer (\d) line (\d+))");
        // The first and next line numbers seen for each writer; both stay -1 until the writer's
        // first kept line appears.
        std::vector<int> aiFirst(WRITERS, -1), aiNext(WRITERS, -1);
        const std::vector<std::string> aLines = LogLines();
        ASSERT_FALSE(aLines.empty());
        EXPECT_EQ(aLines[0] + '\n', MARKER);
        for (size_t i = 1; i < aLines.size(); ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(aLines[i], m, rxLine)) << "not a whole line: " << aLines[i];
            const int w = std::stoi(m[1]);
            const int iLine = std::stoi(m[2]);
            // After a writer's first kept line, each following line must come without a gap.
            if (aiNext[w] >= 0) {
                EXPECT_EQ(iLine, aiNext[w]) << "writer " << w << " lost a line";
            } else {
                aiFirst[w] = iLine;
            }
            aiNext[w] = iLine + 1;
        }
        for (int w = 0; w < WRITERS; ++w) {
            SCOPED_TRACE(w);
            EXPECT_EQ(aiNext[w], LINES + AFTER);
            // The AFTER lines come after the last trim, so each writer's kept run starts no later
            // than line LINES.
            EXPECT_LE(aiFirst[w], LINES);
        }
    });
}

// With debugger output on, lines go to stderr as well as the file, and LogTrim reports its outcome
// there. With it off again, the next line goes to the file only.
TEST_F(LogTrimTest, DebuggerOutputCarriesEveryLineAndTheTrimOutcome)
{
    const std::string strErrors = Root() + "stderr.txt";
    InChild([&] {
        const int fd = open(strErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // stderr goes to a file that the parent reads after the child ends.
        ASSERT_GE(dup2(fd, STDERR_FILENO), 0);
        SetUpLog();
        ASSERT_EQ(LogSetTrimEvalTime(0), S_OK);
        ASSERT_EQ(LogSetOutputDebugString(TRUE), S_OK);
        ASSERT_EQ(LogStatusDev("seen twice"), S_OK);
        SetTrim(100, 200);
        OrvWriteFile(TempPath(LOG_FILE), MakeLines(1000));
        ASSERT_EQ(LogTrim(), S_OK);
        ASSERT_EQ(LogSetOutputDebugString(FALSE), S_OK);
        ASSERT_EQ(LogStatusDev("file only"), S_OK);
    });
    const std::vector<std::string> aLines = LogSplitLines(OrvReadFile(strErrors));
    ASSERT_EQ(aLines.size(), 2u);
    EXPECT_TRUE(aLines[0].ends_with("LOGTESTS      : seen twice"));
    // The trim outcome line carries none of the usual fields.
    EXPECT_EQ(aLines[1], "********** LogTrim - Success **********");
}
