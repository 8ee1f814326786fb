/*
 * Support for the OBEX receiver tests: log capture plus builders for OBEX byte streams.
 * CObxTest::SetUp clears the captured lines and routes log output to CaptureLine, which LogHas and
 * LogCount then search; TearDown turns the routing off. The builders compose through Cat. Header
 * and Packet prefix an id or opcode and a big-endian 16-bit length that counts the prefix itself.
 */
#include "ObxTestSupport.h"

#include "common/LogClient.h"
#include "log/OrvLog1.h"

#include <mutex>

ORV_LOG_MODULE_TEXT("OBXTESTS");

namespace {

std::mutex g_mutexLines;
// Every read and write of the captured lines takes g_mutexLines.
std::vector<std::string> g_astrLines;   // g_mutexLines

void CaptureLine(const char* in_pszLine)
{
    std::string strLine(in_pszLine);
    // Trailing CR and LF are stripped so the line's end can be matched against the message text.
    while (!strLine.empty() && (strLine.back() == '\n' || strLine.back() == '\r'))
        strLine.pop_back();
    const std::lock_guard lock(g_mutexLines);
    g_astrLines.push_back(std::move(strLine));
}

} // namespace

void CObxTest::SetUp()
{
    COrvTest::SetUp();
    {
        const std::lock_guard lock(g_mutexLines);
        // Clears the previous test's lines, so each test searches only its own output.
        g_astrLines.clear();
    }
    ASSERT_EQ(_LogInit("ObxTests.log", 3, nullptr, CaptureLine), S_OK);
    ASSERT_EQ(LogSetOutputCallbackEnable(TRUE), S_OK);
}

void CObxTest::TearDown()
{
    LogSetOutputCallbackEnable(FALSE);
    COrvTest::TearDown();
}

std::vector<std::string> CObxTest::LogLines()
{
    const std::lock_guard lock(g_mutexLines);
    return g_astrLines;
}

size_t CObxTest::LogCount(const std::string& strText)
{
    // Matches only lines ending in "  : " followed by the whole text, so a fragment of a longer
    // message does not count.
    const std::string strTail = "  : " + strText;
    size_t n = 0;
    for (const std::string& strLine : LogLines())
        n += strLine.size() >= strTail.size() &&
             strLine.compare(strLine.size() - strTail.size(), strTail.size(), strTail) == 0;
    return n;
}

bool CObxTest::LogHas(const std::string& strText)
{
    return LogCount(strText) > 0;
}

Bytes Cat(std::initializer_list<Bytes> aParts)
{
    Bytes aby;
    for (const Bytes& part : aParts)
        aby.insert(aby.end(), part.begin(), part.end());
    return aby;
}

Bytes Be16(size_t u)
{
    // Keeps only the low 16 bits; the lengths built in these tests stay below 65536 (the largest
    // is 5006).
    return {static_cast<BYTE>(u >> 8), static_cast<BYTE>(u)};
}

Bytes Header(BYTE byId, const Bytes& value)
{
    // 3 counts the id byte and the two length bytes: Header(0x01, {a, b}) gives 01 00 05 a b.
    return Cat({{byId}, Be16(3 + value.size()), value});
}

Bytes Text(const std::string& str)
{
    return Bytes(str.begin(), str.end());
}

// The Name as OBEX sends it: UTF-16 big-endian with its terminator.
Bytes Utf16Be(const std::string& str)
{
    Bytes aby;
    for (char ch : str)
        aby.insert(aby.end(), {0, static_cast<BYTE>(ch)});
    aby.insert(aby.end(), {0, 0});
    return aby;
}

Bytes Length(DWORD dw)
{
    // The 0xC3 Length header carries a four-byte big-endian value and no length field, so it is
    // always 5 bytes.
    return {0xC3, static_cast<BYTE>(dw >> 24), static_cast<BYTE>(dw >> 16), static_cast<BYTE>(dw >> 8),
            static_cast<BYTE>(dw)};
}

Bytes Packet(BYTE byOpcode, const Bytes& headers)
{
    return Cat({{byOpcode}, Be16(3 + headers.size()), headers});
}

Bytes Connect(const Bytes& headers)
{
    // 7 counts the opcode, the two length bytes and CONNECT's four fixed bytes: version, flags and
    // a two-byte maximum packet size.
    return Cat({{0x80}, Be16(7 + headers.size()), {0x10, 0x00, 0x10, 0x00}, headers});
}

Bytes Body(const Bytes& data)
{
    return Header(0x48, data);
}

Bytes EndOfBody(const Bytes& data)
{
    return Header(0x49, data);
}

Bytes Pattern(size_t cb, BYTE bySeed)
{
    Bytes aby(cb);
    for (size_t i = 0; i < cb; ++i)
        aby[i] = static_cast<BYTE>(bySeed + i * 7 + i / 251);
    return aby;
}

std::string TypeText(const WCHAR* pwsz)
{
    std::string str;
    // Narrows each unit to a char and stops at the first zero, so the array must be
    // zero-terminated.
    for (; *pwsz != 0; ++pwsz)
        str += static_cast<char>(*pwsz);
    return str;
}
