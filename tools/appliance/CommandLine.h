// The appliance program's command line, taken apart into the options of the library's runs.
#pragma once

#include "FirmwareDevice.h"
#include "IrdaLink.h"
#include "IrlapPrimary.h"
#include "Transcript.h"
#include "UploadSession.h"

namespace appliance {

enum class EPort { Serial, Pty, Irda };

struct CommandLine {
    bool bFirmware = false;
    EPort ePort = EPort::Serial;
    std::string strPort;                               // device path, link path or service name
    std::vector<std::vector<std::string>> aastrDocuments;   // page files of each document
    DWORD nGeneratedDocuments = 0;
    DWORD nGeneratedPages = 0;
    DWORD nTypedPages = 0;                             // of the typed document after the others
    SessionOptions session;                            // all but the documents
    IrlapOptions irlap;
    IrdaOptions irda;
    FirmwareOptions firmware;
    std::string strStore;                              // where the received image goes
    DWORD msHold = 10000;                              // a silent appliance holds the link this long
    EPrint ePrint = EPrint::Exchanges;
};

extern const char* const APPLIANCE_USAGE;

// Throws std::invalid_argument with a message for the user.
CommandLine ParseCommandLine(const std::vector<std::string>& astrArgs);

} // namespace appliance
