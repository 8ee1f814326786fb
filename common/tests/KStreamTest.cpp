/*
 * Tests CKStream in its two modes: over a caller's memory block (INVALID_HANDLE_VALUE with a block
 * and length) and over a file handle (a null block). In memory mode, reads are cut at the block's
 * end. A write that does not fit is refused whole and logged, and SetPointer stops forward moves
 * at the end and answers -1 for a backward move or an unknown method. In file mode the same calls
 * go through the handle, and system failures are mapped to HRESULTs. Writes are held in a buffer
 * and leave in one call at Flush, at once when larger than the buffer, when writing moves away
 * from a patch of bytes already sent, and at destruction.
 */
#include "common/KStream.h"

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>

#include "common/LastHr.h"
#include "LoggedTest.h"


#include <cstring>
#include <vector>

namespace {

// Named for the result Flush must give when the full disk refuses the held bytes, as the child
// process below checks.
constexpr HRESULT HR_DISK_FULL = static_cast<HRESULT>(0x80070070);

} // namespace

class KStream : public CLoggedTest {
protected:
    // A file stream over a new file of the test's root.
    CUniqueHandle CreateFile(const char* pszName, DWORD dwAccess = GENERIC_READ | GENERIC_WRITE)
    {
        // CREATE_ALWAYS starts each test from an empty file, and share mode 0 keeps other opens
        // out while the handle lives.
        return CUniqueHandle(CreateFileA((Root() + pszName).c_str(), dwAccess, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    }
};

TEST_F(KStream, MemoryReadsAreShortAtTheEndAndNeverPassIt)
{
    std::vector<BYTE> aby{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // A non-null block with INVALID_HANDLE_VALUE selects memory mode; reads and writes work on
    // aby's own bytes, so aby must outlive the stream.
    CKStream stream(INVALID_HANDLE_VALUE, aby.data(), static_cast<DWORD>(aby.size()));
    BYTE abyOut[16] = {};
    DWORD cb = 99;
    // Asking for 16 bytes with 10 left is not an error: the answer is S_OK with cb = 10, which
    // overwrites the 99.
    EXPECT_EQ(stream.Read(abyOut, 16, &cb), S_OK);
    EXPECT_EQ(cb, 10u);
    EXPECT_EQ(std::memcmp(abyOut, "0123456789", 10), 0);
    // The end shows as S_OK with cb = 0, not as a failure code.
    EXPECT_EQ(stream.Read(abyOut, 16, &cb), S_OK);
    EXPECT_EQ(cb, 0u);

    EXPECT_EQ(stream.SetPointer(7, CKStream::FROM_BEGIN), 7);
    EXPECT_EQ(stream.Read(abyOut, 2, &cb), S_OK);
    EXPECT_EQ(cb, 2u);
    // A move of 0 from the current place reads back the position: 7, plus 2 bytes read, gives 9.
    EXPECT_EQ(stream.SetPointer(0, CKStream::FROM_CURRENT), 9) << "recomputed from the current place";
}

TEST_F(KStream, MemoryWritePastTheEndWritesNothing)
{
    std::vector<BYTE> aby(4, 0);
    CKStream stream(INVALID_HANDLE_VALUE, aby.data(), 4);
    DWORD cb = 99;
    EXPECT_EQ(stream.Write("abc", 3, &cb), S_OK);
    EXPECT_EQ(cb, 3u);
    // Only 1 byte is left (4 - 3), so the 2-byte write is refused whole with E_OUTOFMEMORY rather
    // than cut down to 1.
    EXPECT_EQ(stream.Write("de", 2, &cb), E_OUTOFMEMORY);
    EXPECT_EQ(cb, 0u);
    EXPECT_EQ(aby[3], 0) << "nothing of a refused write lands";
    // The refusal logs three lines: the reason, the count asked for and the bytes left.
    EXPECT_TRUE(LogHas("CKStream::Write - nNumberOfBytesToWrite exceeds end-of-file"));
    EXPECT_TRUE(LogHas("CKStream::Write - nNumberOfBytesToWrite = 2"));
    EXPECT_TRUE(LogHas("CKStream::Write - Bytes available = 1"));
    EXPECT_EQ(stream.Write("d", 1, &cb), S_OK);
    EXPECT_EQ(stream.Write("e", 1, &cb), E_OUTOFMEMORY) << "a write of 1 byte at the end";
    EXPECT_EQ(cb, 0u);
    EXPECT_EQ(std::memcmp(aby.data(), "abcd", 4), 0);
    // The refused writes leave the position where the last accepted write put it.
    EXPECT_EQ(stream.SetPointer(0, CKStream::FROM_CURRENT), 4);
}

TEST_F(KStream, MemoryMovesStopAtTheEnd)
{
    std::vector<BYTE> aby(10, 0);
    CKStream stream(INVALID_HANDLE_VALUE, aby.data(), 10);
    struct Case { const char* pszName; LONG lDistance; DWORD dwMethod; LONG lResult; };
    // The rows run in order on one stream, each from where the row before left it: 7 + 5 = 12 is
    // stopped at 10, and the largest LONG added to 10 also gives 10.
    const Case aCases[] = {
        {"from the start", 4, CKStream::FROM_BEGIN, 4},
        {"onwards", 3, CKStream::FROM_CURRENT, 7},
        {"onwards past the end stops at it", 5, CKStream::FROM_CURRENT, 10},
        {"far past the end", 100, CKStream::FROM_BEGIN, 10},
        {"the largest distance", 0x7FFFFFFF, CKStream::FROM_CURRENT, 10},
        {"back to the start", 0, CKStream::FROM_BEGIN, 0},
        {"backwards is refused", -1, CKStream::FROM_CURRENT, -1},
        {"method 0 is refused", 0, 0, -1},
        {"method 3 is refused", 0, 3, -1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(stream.SetPointer(c.lDistance, c.dwMethod), c.lResult);
    }
    EXPECT_TRUE(LogHas("CKStream::SetPointer - Invalid lDistanceToMove parameter"));
    EXPECT_TRUE(LogHas("CKStream::SetPointer - Invalid dwMoveMethod parameter"));
}

TEST_F(KStream, ArgumentsAndAMissingBlockAreRefused)
{
    std::vector<BYTE> aby(4, 0);
    CKStream stream(INVALID_HANDLE_VALUE, aby.data(), 4);
    // A null block of length 0: reads and writes answer ORVERR1_HR_NOT_INITIALIZED and moves
    // answer -1.
    CKStream noBlock(INVALID_HANDLE_VALUE, nullptr, 0);
    BYTE by = 0;
    DWORD cb = 0;
    // A null buffer or count pointer answers HR_INVALID_DATA rather than E_INVALIDARG, in memory
    // mode and in file mode alike.
    EXPECT_EQ(stream.Read(nullptr, 1, &cb), HR_INVALID_DATA);
    EXPECT_EQ(stream.Read(&by, 1, nullptr), HR_INVALID_DATA);
    EXPECT_EQ(stream.Write(nullptr, 1, &cb), HR_INVALID_DATA);
    EXPECT_EQ(stream.Write(&by, 1, nullptr), HR_INVALID_DATA);
    EXPECT_TRUE(LogHas("CKStream::Read - Invalid lpBuffer parameter"));
    EXPECT_TRUE(LogHas("CKStream::Read - Invalid lpNumberOfBytesRead parameter"));
    EXPECT_TRUE(LogHas("CKStream::Write - Invalid lpNumberOfBytesWritten parameter"));
    EXPECT_EQ(noBlock.Read(&by, 1, &cb), ORVERR1_HR_NOT_INITIALIZED);
    EXPECT_EQ(noBlock.Write(&by, 1, &cb), ORVERR1_HR_NOT_INITIALIZED);
    EXPECT_EQ(noBlock.SetPointer(0, CKStream::FROM_CURRENT), -1);
    EXPECT_TRUE(LogHas("CKStream::Read - Invalid internal member initialization, m_pCurrentPos = 0, m_pEndPos = 0"));
}

TEST_F(KStream, FileModeReadsWritesAndMoves)
{
    CUniqueHandle hFile = CreateFile("stream.bin");
    ASSERT_TRUE(hFile);
    CKStream stream(hFile.Get(), nullptr, 0);
    DWORD cb = 0;
    EXPECT_EQ(stream.Write("0123456789", 10, &cb), S_OK);
    EXPECT_EQ(cb, 10u);
    EXPECT_EQ(stream.SetPointer(0, CKStream::FROM_CURRENT), 10);
    EXPECT_EQ(stream.SetPointer(4, CKStream::FROM_BEGIN), 4);
    EXPECT_EQ(stream.SetPointer(2, CKStream::FROM_CURRENT), 6);
    char sz[16] = {};
    // From 6, 4 of the 10 bytes remain; the read sees the bytes this stream wrote even while it
    // may still hold them.
    EXPECT_EQ(stream.Read(sz, 16, &cb), S_OK);
    EXPECT_EQ(cb, 4u) << "a read at the end of the file succeeds with fewer bytes";
    EXPECT_STREQ(sz, "6789");
    EXPECT_EQ(stream.SetPointer(0, CKStream::FROM_CURRENT), 10);
    // Unlike in memory mode, a file position is not stopped at the end.
    EXPECT_EQ(stream.SetPointer(20, CKStream::FROM_BEGIN), 20) << "a file may be moved past its end";

    struct Case { const char* pszName; LONG lDistance; DWORD dwMethod; };
    const Case aCases[] = {
        {"backwards", -1, CKStream::FROM_CURRENT},
        {"method 0", 0, 0},
        {"method 3", 0, 3},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(stream.SetPointer(c.lDistance, c.dwMethod), -1);
    }
    EXPECT_EQ(stream.Read(nullptr, 1, &cb), HR_INVALID_DATA);
    EXPECT_EQ(stream.Write("x", 1, nullptr), HR_INVALID_DATA);
}

TEST_F(KStream, FileModeFailuresAreMapped)
{
    // Write-only access makes ReadFile fail, which maps to ORVERR1_HR_API_FAILED with the system
    // error number logged.
    CUniqueHandle hWriteOnly = CreateFile("writeonly.bin", GENERIC_WRITE);
    ASSERT_TRUE(hWriteOnly);
    CKStream stream(hWriteOnly.Get(), nullptr, 0);
    BYTE by = 0;
    DWORD cb = 0;
    EXPECT_EQ(stream.Read(&by, 1, &cb), ORVERR1_HR_API_FAILED);
    EXPECT_TRUE(LogHas("CKStream::Read - ReadFile Failed = 6"));

    const std::string strPath = Root() + "full.bin";
    // The lambda runs in a child process on a full disk; its return value is the exit status that
    // OrvWaitChild answers, and each step returns its own code (11, 12, 13) to show which one
    // failed.
    const pid_t pid = OrvRunChildOnAFullDisk(8, [&] {
        CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        CKStream full(hFile.Get(), nullptr, 0);
        DWORD cbWritten = 0;
        if (full.Write("0123456789", 10, &cbWritten) != S_OK || cbWritten != 10)
            return 11;   // held: the disk is not asked yet
        // The disk is first asked at Flush, and its refusal maps to HR_DISK_FULL rather than a
        // generic API failure.
        if (full.Flush() != HR_DISK_FULL)
            return 12;
        return full.Flush() == S_OK ? 0 : 13;   // the bytes that failed are gone
    });
    EXPECT_EQ(OrvWaitChild(pid), 0);
}

// Found by review: every piece written was one system call (about 100 writes and 60 moves of
// the file's pointer per TIFF page).
TEST_F(KStream, FileModeHoldsWritesUntilTheyMustGo)
{
    CUniqueHandle hFile = CreateFile("held.bin");
    ASSERT_TRUE(hFile);
    std::string strExpected;
    {
        // The inner scope makes the destructor run before the file is read back.
        CKStream stream(hFile.Get(), nullptr, 0);
        DWORD cb = 0;
        EXPECT_EQ(stream.Write("warm", 4, &cb), S_OK);   // the sanitizers' first checks, out of the count
        EXPECT_EQ(stream.Flush(), S_OK);
        strExpected = "warm";
        const unsigned long long cBefore = OrvWriteCallCount();
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(stream.Write("abcd", 4, &cb), S_OK);
            strExpected += "abcd";
        }
        // "warm" plus 1000 times "abcd" makes 4004 held bytes; position 12 lies among them, so the
        // 2-byte patch needs no call.
        EXPECT_EQ(stream.SetPointer(12, CKStream::FROM_BEGIN), 12) << "a back-patch among the bytes held";
        EXPECT_EQ(stream.Write("XY", 2, &cb), S_OK);
        strExpected.replace(12, 2, "XY");
        EXPECT_EQ(stream.SetPointer(4004, CKStream::FROM_BEGIN), 4004);
        EXPECT_EQ(stream.Write("end", 3, &cb), S_OK);
        strExpected += "end";
        EXPECT_EQ(OrvWriteCallCount(), cBefore) << "nothing went out yet";
        EXPECT_EQ(stream.Flush(), S_OK);
        EXPECT_EQ(OrvWriteCallCount(), cBefore + 1) << "all of it in one call";

        const std::string strLarge(300 * 1024, 'L');
        EXPECT_EQ(stream.Write(strLarge.data(), static_cast<DWORD>(strLarge.size()), &cb), S_OK);
        strExpected += strLarge;
        EXPECT_EQ(OrvWriteCallCount(), cBefore + 2) << "a write larger than the buffer goes out at once";

        // Position 0 was already sent; the 1-byte patch is held and goes out as a call of its own
        // once writing moves to the end.
        EXPECT_EQ(stream.SetPointer(0, CKStream::FROM_BEGIN), 0) << "a patch of bytes already out";
        EXPECT_EQ(stream.Write("P", 1, &cb), S_OK);
        strExpected[0] = 'P';
        EXPECT_EQ(stream.SetPointer(static_cast<LONG>(strExpected.size()), CKStream::FROM_BEGIN),
                  static_cast<LONG>(strExpected.size()));
        EXPECT_EQ(stream.Write("!", 1, &cb), S_OK);
        strExpected += "!";
        EXPECT_EQ(OrvWriteCallCount(), cBefore + 3) << "the patch went out when the writing moved on";
    }   // the destructor sends the rest
    // The file holds each piece where it was written: both patches, the large block and the "!"
    // that the destructor sent.
    EXPECT_EQ(OrvReadFile(Root() + "held.bin"), strExpected);
}
