// What the IrLAP tests share: frames as byte vectors, written out by hand, the appliance's device
// address they use, and its frames.
#pragma once

#include <orv/platform/Types.h>

#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

inline Bytes Cat(std::initializer_list<Bytes> aParts)
{
    Bytes result;
    for (const Bytes& part : aParts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

inline Bytes Text(const std::string& str) { return Bytes(str.begin(), str.end()); }

inline const Bytes APPLIANCE = {0x12, 0x34, 0x56, 0x78};
inline const Bytes BROADCAST = {0xFF, 0xFF, 0xFF, 0xFF};

// The appliance's side, written out by hand. It discovers with device address 12 34 56 78 and
// connects with connection address 0x35: its commands carry address byte 0x6B, the station's
// answers 0x6A. Frames are shown without FCS and without the final bit the wrapper adds.
inline constexpr BYTE P = 0x10;   // the poll/final bit

inline Bytes XidCmd(BYTE bySlot, BYTE byFlags = 0x01, const Bytes& source = APPLIANCE,
                    const Bytes& destination = BROADCAST)
{
    return Cat({{0xFF, 0x3F, 0x01}, source, destination, {byFlags, bySlot, 0x00}});
}

inline Bytes XidRsp(BYTE bySlot)
{
    return Cat({{0xFE, 0xAF, 0x01, 0x00, 0x00, 0x00, 0x01}, APPLIANCE, {0x01, bySlot, 0x00, 0x09}});
}

// Offers every rate, 500 ms turnaround, 2048-byte frames, a window of one, 48 BOFs, 10 ms.
inline Bytes SnrmCmd(BYTE byDisconnect = 0x01, BYTE byConnection = 0x35 << 1)
{
    return Cat({{0xFF, 0x93}, APPLIANCE, {0x00, 0x00, 0x00, 0x01, byConnection},
                {0x01, 0x01, 0x3E, 0x82, 0x01, 0x01, 0x83, 0x01, 0x3F, 0x84, 0x01, 0x01, 0x85, 0x01, 0x80, 0x86, 0x01,
                 0x01, 0x08, 0x01, byDisconnect}});
}

inline Bytes UaToSnrm(BYTE byDisconnect = 0x01)
{
    return Cat({{0x6A, 0x63, 0x00, 0x00, 0x00, 0x01}, APPLIANCE,
                {0x01, 0x01, 0x3E, 0x82, 0x01, 0x01, 0x83, 0x01, 0x3F, 0x84, 0x01, 0x01, 0x85, 0x01, 0x20, 0x86, 0x01,
                 0x01, 0x08, 0x01, byDisconnect}});
}

inline Bytes RrCmd(int iNr, BYTE byPoll = P) { return {0x6B, static_cast<BYTE>(iNr << 5 | byPoll | 0x01)}; }
inline Bytes RnrCmd(int iNr) { return {0x6B, static_cast<BYTE>(iNr << 5 | P | 0x05)}; }
inline Bytes ICmd(int iNs, int iNr, const Bytes& data)
{
    return Cat({{0x6B, static_cast<BYTE>(iNr << 5 | P | iNs << 1)}, data});
}
inline Bytes DiscCmd(BYTE byPoll = P) { return {0x6B, static_cast<BYTE>(0x43 | byPoll)}; }
inline Bytes TestCmd(const Bytes& data) { return Cat({{0x6B, 0xF3}, data}); }
inline Bytes RrRsp(int iNr) { return {0x6A, static_cast<BYTE>(iNr << 5 | 0x01)}; }
inline Bytes RnrRsp(int iNr) { return {0x6A, static_cast<BYTE>(iNr << 5 | 0x05)}; }
inline Bytes IRsp(int iNs, int iNr, const Bytes& data)
{
    return Cat({{0x6A, static_cast<BYTE>(iNr << 5 | iNs << 1)}, data});
}
inline Bytes TestRsp(const Bytes& data) { return Cat({{0x6A, 0xE3}, data}); }
inline const Bytes UA_TO_DISC = Cat({{0x6A, 0x63, 0x00, 0x00, 0x00, 0x01}, APPLIANCE});
inline const Bytes DM = {0xFE, 0x0F};

// A frame as the wrapper sends it last in a transmission: with the final bit.
inline Bytes Final(Bytes frame)
{
    frame[1] |= P;
    return frame;
}
