// The appliance's side of a firmware download over the serial cable (115200 bit/s, 8 data bits,
// no parity, 2 stop bits). The PC sends the 44-byte header three times, each answered by one byte
// (the download protocol, 2; how the new image compares, 3 newer, 2 same, 1 older; then any byte
// below 0x80), or 44 zero bytes in place of the third header when its user declined; then the
// image in blocks, which the appliance confirms with 1, and 0 when its update is done. An answer
// with the top bit set is a device error and ends the download; so does a byte sent while the
// image arrives.
#pragma once

#include "Bytes.h"

#include <array>
#include <optional>

namespace appliance {

class CSerialPort;
class CTranscript;

constexpr size_t CB_FIRMWARE_HEADER = 44;

struct FirmwareOptions {
    // The answers to the three headers, to the end of the image and at the end of the update;
    // none: silent from that step on.
    std::array<std::optional<BYTE>, 5> aAnswers = {BYTE{2}, BYTE{3}, BYTE{0}, BYTE{1}, BYTE{0}};
    DWORD cbImage = 0;              // the image's length; 0: it ends when the line falls quiet
    DWORD msQuiet = 300;            // the quiet that ends an image of unknown length
    DWORD msUpdate = 100;           // from the image's receipt to the end of the update
    DWORD msWait = 30000;           // for each header and the image's first byte
    std::optional<std::pair<DWORD, BYTE>> breakIn;   // after that many image bytes, send that byte
};

struct FirmwareResult {
    Bytes abyHeader;                // as first received
    Bytes abyImage;
    bool bDeclined = false;         // the third header came as 44 zero bytes
    bool bCompleted = false;        // the image arrived and both completion bytes went out
    std::vector<std::string> aProblems;
};

FirmwareResult RunFirmwareDevice(CSerialPort& port, const FirmwareOptions& options, CTranscript& transcript);

} // namespace appliance
