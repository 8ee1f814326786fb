// What the OBEX server's tests share: the fixture, which also captures every log line the test
// writes, so that a test can check the exact texts; and the packets of an appliance, encoded here
// by hand.
#pragma once

#include <orv/platform/Types.h>
#include <orv/testing/OrvTest.h>

#include <initializer_list>
#include <string>
#include <vector>

class CObxTest : public COrvTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The lines logged since the test began, each without its end of line.
    static std::vector<std::string> LogLines();
    // Whether a line's text (after the module field) is exactly strText.
    static bool LogHas(const std::string& strText);
    static size_t LogCount(const std::string& strText);
};

using Bytes = std::vector<BYTE>;

Bytes Cat(std::initializer_list<Bytes> aParts);
Bytes Be16(size_t u);
// A header with a 16-bit length: id, length (counting these 3 bytes), value.
Bytes Header(BYTE byId, const Bytes& value);
Bytes Text(const std::string& str);
// The Name as OBEX sends it: UTF-16 big-endian with its terminator.
Bytes Utf16Be(const std::string& str);
Bytes Length(DWORD dw);
Bytes Packet(BYTE byOpcode, const Bytes& headers);
Bytes Connect(const Bytes& headers = {});
Bytes Body(const Bytes& data);
Bytes EndOfBody(const Bytes& data);
// cb bytes of a pattern that does not repeat within 251 bytes.
Bytes Pattern(size_t cb, BYTE bySeed = 1);
// A zero-ended text of one byte per unit, as the server widens Type and Who.
std::string TypeText(const WCHAR* pwsz);

// The server's own answers.
inline const Bytes CONTINUE = {0x90, 0x00, 0x03};
inline const Bytes SUCCESS = {0xA0, 0x00, 0x03};
inline const Bytes CANCELLED = {0xFF, 0x00, 0x03};
inline const Bytes BAD_REQUEST = {0xC0, 0x00, 0x03};
inline const Bytes TOO_LARGE = {0xCD, 0x00, 0x03};
inline const Bytes NOT_IMPLEMENTED = {0xD1, 0x00, 0x03};
inline const Bytes UNAVAILABLE = {0xD3, 0x00, 0x03};
