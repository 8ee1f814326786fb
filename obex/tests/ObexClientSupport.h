// libopenobex2 as an OBEX client of its own, for the tests that check the server against packets
// the system did not build: over a descriptor already connected to the server's transport, it
// connects, puts one object and disconnects, and reports each answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ObexClientAnswer {
    int iResponse = -1;   // the response code without the final bit; -1 for none
    std::string strWho;
    std::optional<uint32_t> ulLength;
    std::vector<uint8_t> abyBody;
};

struct ObexClientObject {
    std::vector<uint8_t> abyName;   // the Name header's value as sent (UTF-16 big-endian, zero-ended)
    std::vector<uint8_t> abyType;   // the Type header's value, zero-ended
    std::vector<uint8_t> abyData;
};

// CONNECT, one PUT of the object in packets of at most 1024 bytes, DISCONNECT: their answers, in
// order. The descriptor is the caller's.
std::vector<ObexClientAnswer> ObexClientPutObject(int fd, const ObexClientObject& object);
