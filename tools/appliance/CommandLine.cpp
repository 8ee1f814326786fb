/*
 * Turns the appliance program's argument list into a CommandLine, one option at a time, and throws
 * std::invalid_argument with a message for the user at the first bad option or combination. Each
 * option either sets a field directly or is split on ',', 'x' or ':' and each part checked by
 * Number; a few options store one value in the options of both links at once. Two flags record
 * whether any session or firmware option was seen, so the checks after the loop can refuse a
 * firmware download given session options, and the reverse. When no source of documents was given,
 * one generated document of one page is used.
 */
#include "CommandLine.h"

#include <charconv>
#include <stdexcept>

namespace appliance {

// Printed to the user as it stands; the ranges and choices it names are those ParseCommandLine
// checks, so a change to one of them needs a matching change here.
const char* const APPLIANCE_USAGE = R"(Usage: appliance (--serial PATH | --pty LINK | --irda SERVICE) [session options] [faults]
       appliance --firmware (--serial PATH | --pty LINK) [firmware options]

Plays the appliance: sends a session of documents to the system, or receives a firmware
download, and checks every answer.

Where:
  --serial PATH            a serial line: a USB adapter (/dev/ttyUSB0) or a pseudo-terminal's end
  --pty LINK               makes a pseudo-terminal pair; the symbolic link LINK names the end the
                           system opens as its port (for instance $ORV_ROOT/dev/ttyS9)
  --irda SERVICE           the IrDA stand-in's service (OBEX:KESTA)

Session:
  --document FILE[,FILE]   a document of these TIFF pages; repeat for more documents
  --generate DxP           D documents of P generated pages each (1x1 without --document or
                           --typed)
  --typed P                then a document of P typed pages: a few paragraphs of English each,
                           odd pages black and white (group 4), even pages grey (JPEG)
  --rate BPS               highest serial rate offered: 9600, 19200, 38400, 57600, 115200 (default)
  --packet-size N          OBEX PUT packets of at most N bytes (default: the system's maximum)
  --block-sizes N[,N]      cuts every packet into blocks (I-frames, socket writes) of these sizes
  --expect-declined        the session header should be declined
  --wait SECONDS           how long to look for the system (default 10)
  --answer-timeout SECONDS how long to wait for each OBEX answer (default 30)

Faults:
  --flip-byte N            frame N (I-frames, polls and all; socket writes over IrDA) goes out
                           with one byte changed
  --silent-after N         sends nothing after frame N and holds the link open
  --silent-connected       sends nothing once the link is up (serial: the IrLAP connection; IrDA:
                           the socket) and holds it open
  --hold SECONDS           how long a silent appliance holds the link (default 10)
  --abort-page N           ABORT in the middle of page N (counted across the session), then
                           DISCONNECT
  --drop-page N            ends the link in the middle of page N (serial: DISC; IrDA: the socket
                           closed)
  --second-connect         a second CONNECT right after the first
  --no-disconnect          ends the link after the last answer, without OBEX DISCONNECT
  --unknown-command        serial: a command of no IrLAP kind right after connecting, which the
                           system must reject with FRMR and go on

Firmware:
  --answers A,A,A,A,A      the bytes answering the three headers, the image's end and the
                           update's end; '-' stays silent from there (default 2,3,0,1,0)
  --image-size N           the image's length (default: it ends when the line falls quiet)
  --break-in N:BYTE        sends BYTE after N image bytes
  --store FILE             writes the image received to FILE

Output:
  --verbose                prints the link layer's frames too
  --quiet                  prints only the problems

Exit status: 0 when every answer was as the protocol requires; 1 when one differed or did not
come (a system that never answers included); 2 when the command line was wrong, or a serial
line or file could not be opened.
)";

namespace {

// Every command-line error goes through this one throw, so the caller catches only
// std::invalid_argument; being [[noreturn]], it can end a branch of a function that must return a
// value.
[[noreturn]] void Bad(const std::string& strText)
{
    throw std::invalid_argument(strText);
}

// Accepts decimal, or hexadecimal after "0x" or "0X", and only when the whole text is one number
// in range. Parsing into unsigned long long means a value above DWORD is caught by the dwMax check
// rather than wrapping. Example: "0x83" with 0 to 255 parses "83" in base 16 and returns 131.
DWORD Number(const std::string& strOption, const std::string& strText, DWORD dwMin, DWORD dwMax)
{
    // More than two characters are needed, so "0x" alone is parsed as decimal, stops at the 'x'
    // and is refused.
    const bool bHex = strText.size() > 2 && strText[0] == '0' && (strText[1] == 'x' || strText[1] == 'X');
    const char* pszBegin = strText.data() + (bHex ? 2 : 0);
    const char* pszEnd = strText.data() + strText.size();
    unsigned long long ull = 0;
    const auto [ptr, ec] = std::from_chars(pszBegin, pszEnd, ull, bHex ? 16 : 10);
    // Refuses a parse error, trailing characters ("12a"), an empty number ("" or a lone "0x"
    // prefix) and anything outside dwMin to dwMax; a leading '-' is a parse error for an unsigned
    // type.
    if (ec != std::errc() || ptr != pszEnd || pszBegin == pszEnd || ull < dwMin || ull > dwMax)
        Bad(strOption + ": \"" + strText + "\" is not a number from " + std::to_string(dwMin) + " to " +
            std::to_string(dwMax));
    return static_cast<DWORD>(ull);
}

// Always returns at least one part, and keeps empty parts, so callers can refuse them: "a,,b"
// gives "a", "", "b" and "" gives one empty part.
std::vector<std::string> Split(const std::string& strText, char chSeparator)
{
    std::vector<std::string> astr;
    size_t iStart = 0;
    for (;;) {
        const size_t iEnd = strText.find(chSeparator, iStart);
        // On the last part iEnd is npos, so iEnd - iStart is a huge count, which substr clamps to
        // the rest of the string.
        astr.push_back(strText.substr(iStart, iEnd - iStart));
        if (iEnd == std::string::npos)
            return astr;
        iStart = iEnd + 1;
    }
}

// Seconds from 0 to a day; at most 86,400 times 1000 is 86,400,000 ms, well inside a DWORD.
DWORD Milliseconds(const std::string& strOption, const std::string& strSeconds)
{
    return Number(strOption, strSeconds, 0, 24 * 3600) * 1000;
}

} // namespace

// Options may come in any order; when one repeats, a plain value keeps the last one given, while
// --document and --block-sizes add to what came before. The checks across options wait until the
// whole list is read.
CommandLine ParseCommandLine(const std::vector<std::string>& astrArgs)
{
    CommandLine cl;
    bool bPortGiven = false;
    bool bSessionOption = false;
    bool bFirmwareOption = false;
    for (size_t i = 0; i < astrArgs.size(); ++i) {
        const std::string& strOption = astrArgs[i];
        // Consumes the next argument as the option's value by advancing i, so the loop's own ++i
        // then moves to the option after it.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= astrArgs.size())
                Bad(strOption + " needs a value");
            return astrArgs[++i];
        };
        // Only one of the three port options may appear, and its value may not be empty.
        auto port = [&](EPort ePort) {
            if (bPortGiven)
                Bad("give one of --serial, --pty and --irda");
            bPortGiven = true;
            cl.ePort = ePort;
            cl.strPort = value();
            if (cl.strPort.empty())
                Bad(strOption + " needs a value");
        };
        if (strOption == "--serial") {
            port(EPort::Serial);
        } else if (strOption == "--pty") {
            port(EPort::Pty);
        } else if (strOption == "--irda") {
            port(EPort::Irda);
            // The IrDA link takes its service name from the same value, replacing the default
            // service.
            cl.irda.strService = cl.strPort;
        } else if (strOption == "--firmware") {
            cl.bFirmware = true;
        } else if (strOption == "--document") {
            // Each empty part is refused, as in "a.tif,,b.tif" or a trailing comma.
            std::vector<std::string> astrFiles = Split(value(), ',');
            for (const std::string& strFile : astrFiles)
                if (strFile.empty())
                    Bad("--document: an empty file name");
            // Each --document adds one document, so repeating the option sends several documents
            // in the order given.
            cl.aastrDocuments.push_back(std::move(astrFiles));
            bSessionOption = true;
        } else if (strOption == "--generate") {
            // "3x2" gives three documents of two pages each; "3x" splits into "3" and "", which
            // Number refuses, and "3x2x1" has three parts and is refused here.
            const std::vector<std::string> astr = Split(value(), 'x');
            if (astr.size() != 2)
                Bad("--generate: DxP expected, for instance 3x2");
            cl.nGeneratedDocuments = Number(strOption, astr[0], 1, 0xFFFF);
            cl.nGeneratedPages = Number(strOption, astr[1], 1, 0xFFFF);
            bSessionOption = true;
        } else if (strOption == "--typed") {
            cl.nTypedPages = Number(strOption, value(), 1, 0xFFFF);
            bSessionOption = true;
        } else if (strOption == "--rate") {
            // The range check passes any value from 9600 to 115200, and RateBitsUpTo then returns
            // 0 for one between the listed rates, such as 20000.
            cl.irlap.dwMaxRate = Number(strOption, value(), 9600, 115200);
            if (RateBitsUpTo(cl.irlap.dwMaxRate) == 0)
                Bad("--rate: one of 9600, 19200, 38400, 57600, 115200");
            bSessionOption = true;
        } else if (strOption == "--packet-size") {
            cl.session.cbMaxPacket = Number(strOption, value(), 32, 0xFFFF);
            bSessionOption = true;
        } else if (strOption == "--block-sizes") {
            // Every part becomes one block size, appended to any given by an earlier
            // --block-sizes.
            for (const std::string& str : Split(value(), ','))
                cl.session.acbBlocks.push_back(Number(strOption, str, 1, 0xFFFF));
            bSessionOption = true;
        } else if (strOption == "--expect-declined") {
            cl.session.eSessionAnswer = EUploadAnswer::Declined;
            bSessionOption = true;
        } else if (strOption == "--wait") {
            // One value sets the reach time of both links and the firmware device's wait; it sets
            // neither flag, so it is accepted with and without --firmware.
            cl.irlap.msReach = cl.irda.msReach = cl.firmware.msWait = Milliseconds(strOption, value());
        } else if (strOption == "--answer-timeout") {
            cl.session.msAnswer = Milliseconds(strOption, value());
            bSessionOption = true;
        } else if (strOption == "--flip-byte") {
            // The same frame number goes to both links' faults, since only the link chosen by the
            // port option is used.
            cl.irlap.faults.iFlipByteInFrame = cl.irda.faults.iFlipByteInFrame = Number(strOption, value(), 1, 0xFFFFFFFF);
            bSessionOption = true;
        } else if (strOption == "--silent-after") {
            // Frames are counted from 1, so 0 is refused.
            cl.irlap.faults.iSilentAfterFrame = cl.irda.faults.iSilentAfterFrame = Number(strOption, value(), 1, 0xFFFFFFFF);
            bSessionOption = true;
        } else if (strOption == "--silent-connected") {
            cl.irlap.faults.bSilentOnceConnected = cl.irda.faults.bSilentOnceConnected = true;
            bSessionOption = true;
        } else if (strOption == "--hold") {
            cl.msHold = Milliseconds(strOption, value());
            bSessionOption = true;
        } else if (strOption == "--abort-page") {
            cl.session.iAbortPage = Number(strOption, value(), 1, 0xFFFF);
            bSessionOption = true;
        } else if (strOption == "--drop-page") {
            cl.session.iDropPage = Number(strOption, value(), 1, 0xFFFF);
            bSessionOption = true;
        } else if (strOption == "--second-connect") {
            cl.session.bSecondConnect = true;
            bSessionOption = true;
        } else if (strOption == "--no-disconnect") {
            cl.session.bNoDisconnect = true;
            bSessionOption = true;
        } else if (strOption == "--unknown-command") {
            cl.irlap.bUnknownCommand = true;
            bSessionOption = true;
        } else if (strOption == "--answers") {
            const std::vector<std::string> astr = Split(value(), ',');
            // The count must equal the size of FirmwareOptions::aAnswers, five.
            if (astr.size() != cl.firmware.aAnswers.size())
                Bad("--answers: five answers expected, for instance 2,3,0,1,0");
            bool bSilent = false;
            for (size_t iAnswer = 0; iAnswer < astr.size(); ++iAnswer) {
                // Once a "-" appears, every later answer is silent too and is not parsed:
                // "2,-,9,x,0" gives 2 followed by four silences.
                bSilent = bSilent || astr[iAnswer] == "-";
                cl.firmware.aAnswers[iAnswer] =
                    bSilent ? std::nullopt : std::optional<BYTE>(static_cast<BYTE>(Number(strOption, astr[iAnswer], 0, 255)));
            }
            bFirmwareOption = true;
        } else if (strOption == "--image-size") {
            cl.firmware.cbImage = Number(strOption, value(), 1, 0xFFFFFFFF);
            bFirmwareOption = true;
        } else if (strOption == "--break-in") {
            const std::vector<std::string> astr = Split(value(), ':');
            if (astr.size() != 2)
                Bad("--break-in: N:BYTE expected, for instance 1024:0x83");
            // N may be 0, which breaks in before the first image byte.
            cl.firmware.breakIn.emplace(Number(strOption, astr[0], 0, 0xFFFFFFFF), static_cast<BYTE>(Number(strOption, astr[1], 0, 255)));
            bFirmwareOption = true;
        } else if (strOption == "--store") {
            cl.strStore = value();
            bFirmwareOption = true;
        } else if (strOption == "--verbose") {
            // --verbose and --quiet replace each other, so the last one given wins.
            cl.ePrint = EPrint::Everything;
        } else if (strOption == "--quiet") {
            cl.ePrint = EPrint::Quiet;
        } else {
            Bad("unknown option " + strOption);
        }
    }
    if (!bPortGiven)
        Bad("give one of --serial, --pty and --irda");
    // A firmware download takes neither session options nor the IrDA port.
    if (cl.bFirmware && (bSessionOption || cl.ePort == EPort::Irda))
        Bad("--firmware takes a serial line and the firmware options only");
    if (!cl.bFirmware && bFirmwareOption)
        Bad("the firmware options need --firmware");
    // The fault needs the serial link, so it is refused with --irda.
    if (cl.irlap.bUnknownCommand && cl.ePort == EPort::Irda)
        Bad("--unknown-command is a fault of the serial link");
    if (!cl.aastrDocuments.empty() && cl.nGeneratedDocuments)
        Bad("give --document or --generate, not both");
    // With neither documents, generated nor typed pages, one document of one generated page is
    // sent.
    if (cl.aastrDocuments.empty() && !cl.nGeneratedDocuments && !cl.nTypedPages)
        cl.nGeneratedDocuments = cl.nGeneratedPages = 1;
    return cl;
}

} // namespace appliance
