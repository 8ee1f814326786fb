// OBEX packets of a client, byte by byte, and the server's answers taken apart.
//
// A request is an opcode, a 16-bit length counting the whole packet, for CONNECT the version
// (0x10), flags and the largest packet the client takes, then headers. A header's id tells its
// form by its two high bits: 00 UTF-16 text and 01 bytes (both with a 16-bit length counting the
// id and itself), 10 one byte, 11 four bytes. All numbers are big-endian.
#pragma once

#include "Bytes.h"

#include <optional>

namespace appliance {

constexpr BYTE OBEX_CONNECT = 0x80;
constexpr BYTE OBEX_DISCONNECT = 0x81;
constexpr BYTE OBEX_PUT = 0x02;
constexpr BYTE OBEX_PUT_FINAL = 0x82;
constexpr BYTE OBEX_ABORT = 0xFF;

constexpr BYTE OBEX_CONTINUE = 0x90;
constexpr BYTE OBEX_SUCCESS = 0xA0;

constexpr BYTE OBEX_VERSION = 0x10;
constexpr WORD OBEX_MIN_PACKET = 255;

constexpr BYTE HI_NAME = 0x01;
constexpr BYTE HI_TYPE = 0x42;
constexpr BYTE HI_LENGTH = 0xC3;
constexpr BYTE HI_BODY = 0x48;
constexpr BYTE HI_END_OF_BODY = 0x49;
constexpr BYTE HI_WHO = 0x4A;

// Text as OBEX carries it in a Name: UTF-16 big-endian with a closing zero unit (ASCII in, one
// unit per character).
Bytes ObexText(std::string_view sv);
// A Type: the ASCII bytes and a closing zero byte.
Bytes ObexType(std::string_view sv);

// CONNECT with a Name header.
Bytes ObexConnect(WORD wMaxPacket, std::span<const BYTE> abyName);
Bytes ObexDisconnect();
Bytes ObexAbort();

// The PUT packets of one object, each at most cbMaxPacket bytes: the first carries the Type and
// the Length; all but the last are non-final with a Body header, the last is final with the
// End-of-Body. cbFirstData caps the object bytes in the first packet (0: as many as fit).
std::vector<Bytes> ObexPutPackets(std::span<const BYTE> abyType, std::span<const BYTE> abyObject,
                                  DWORD cbMaxPacket, DWORD cbFirstData = 0);

struct ObexHeader {
    BYTE byId = 0;
    Bytes abyValue;            // text and byte sequences
    DWORD dwValue = 0;         // one-byte and four-byte values
};

struct ObexResponse {
    BYTE byCode = 0;
    BYTE byVersion = 0;        // CONNECT answers only
    BYTE byFlags = 0;
    WORD wMaxPacket = 0;
    std::vector<ObexHeader> aHeaders;

    const ObexHeader* Find(BYTE byId) const;
};

// The length a packet declares in its first three bytes; 0 when fewer have arrived.
size_t ObexDeclaredLength(std::span<const BYTE> abyPacket);

// Takes a whole answer apart; none, with the reason, when its length or a header does not hold.
std::optional<ObexResponse> ParseObexResponse(std::span<const BYTE> abyPacket, bool bConnect,
                                              std::string& out_strProblem);

} // namespace appliance
