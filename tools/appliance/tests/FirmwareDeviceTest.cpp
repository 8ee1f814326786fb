// The appliance's side of a firmware download, driven over a pseudo-terminal by an updater written
// in the test from the download's wire table.
#include "FirmwareDevice.h"
#include "SerialPort.h"
#include "TestBytes.h"
#include "Transcript.h"

#include <orv/testing/OrvPty.h>
#include <orv/testing/OrvTest.h>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <future>

using namespace appliance;

namespace {

constexpr int MS_ANSWER = 2000;      // an answer the device owes
constexpr int MS_SILENCE = 500;      // how long a silent device is listened to

// Waits up to msWait for a byte. Timeout and a failed read both give nullopt, and 0 only checks
// what has already arrived.
std::optional<BYTE> ReadByte(int fd, int msWait)
{
    pollfd pfd = {fd, POLLIN, 0};
    BYTE by = 0;
    if (poll(&pfd, 1, msWait) == 1 && read(fd, &by, 1) == 1)
        return by;
    return std::nullopt;
}

// Loops because write may take fewer bytes than asked; the ASSERT returns from this function on
// failure, leaving the rest unsent.
void Write(int fd, const Bytes& aby)
{
    for (size_t i = 0; i < aby.size();) {
        const ssize_t cb = write(fd, aby.data() + i, aby.size() - i);
        ASSERT_GT(cb, 0);
        i += static_cast<size_t>(cb);
    }
}

struct Updater {
    bool bDeclineOlder = false;       // the user's answer to "older" or "same"
    // When set, byte 20 of the second header is inverted so that it no longer matches the first.
    bool bSecondHeaderDiffers = false;
};

// The PC's side from the wire table; returns every byte the device sent.
Bytes PlayUpdater(int fd, const Updater& updater, const Bytes& abyHeader, const Bytes& abyImage, int msSilence)
{
    Bytes abyAnswers;
    auto answer = [&](int msWait) {
        const std::optional<BYTE> by = ReadByte(fd, msWait);
        if (by)
            abyAnswers.push_back(*by);
        return by;
    };
    Write(fd, abyHeader);
    // Any answer to the first header other than 2, including silence, ends the play.
    if (answer(msSilence) != BYTE{2})
        return abyAnswers;
    Bytes abySecond = abyHeader;
    if (updater.bSecondHeaderDiffers)
        abySecond[20] ^= 0xFF;
    Write(fd, abySecond);
    const std::optional<BYTE> byCompare = answer(msSilence);
    // The comparison answer must be 1, 2 or 3; anything else stops.
    if (!byCompare || *byCompare < 1 || *byCompare > 3)
        return abyAnswers;
    // Only an answer other than 3 asks the user, and a decline is sent as 44 zero bytes.
    if (*byCompare != 3 && updater.bDeclineOlder) {
        Write(fd, Bytes(44, 0));
        return abyAnswers;
    }
    Write(fd, abyHeader);
    const std::optional<BYTE> byThird = answer(msSilence);
    // An answer to the third header with its high bit set is an error code, and the image is then
    // not sent.
    if (!byThird || (*byThird & 0x80))
        return abyAnswers;
    // Sends the image in 1024-byte blocks, 1024, 1024 and 952 for 3000 bytes. Before each block a
    // zero-wait read checks whether the device has already sent a byte to break off.
    for (size_t i = 0; i < abyImage.size(); i += 1024) {
        if (answer(0))
            return abyAnswers;   // the device broke off
        Write(fd, Bytes(abyImage.begin() + static_cast<std::ptrdiff_t>(i),
                        abyImage.begin() + static_cast<std::ptrdiff_t>(std::min(i + 1024, abyImage.size()))));
    }
    // An answer of 1 after the image is followed by one more byte, as in "02 03 00 01 00".
    if (answer(MS_ANSWER) == BYTE{1})
        answer(MS_ANSWER);
    return abyAnswers;
}

} // namespace

// The device opens the port's device; the updater plays on the pseudo-terminal's master.
class FirmwareDeviceTest : public COrvTest {
protected:
    // Opens the pseudo-terminal's device side by its path under the test root, leaving the master
    // side to the updater.
    CSerialPort DevicePort(const std::string& strPort) const { return CSerialPort::Open(Root() + "dev/" + strPort); }
};

TEST_F(FirmwareDeviceTest, AnswersTheDownloadAsAskedAndKeepsTheImage)
{
    Bytes abyHeader(44);
    for (size_t i = 0; i < abyHeader.size(); ++i)
        abyHeader[i] = static_cast<BYTE>(0xA0 + i);
    Bytes abyImage(3000);
    for (size_t i = 0; i < abyImage.size(); ++i)
        abyImage[i] = static_cast<BYTE>(i * 7);

    struct Case {
        const char* pszName;
        std::function<void(FirmwareOptions&)> fnOptions;
        Updater updater;
        std::string strAnswers;     // what the updater reads
        bool bCompleted, bDeclined;
        size_t cbImageKept;
        const char* pszProblem;     // "": none
    };
    const Case aCases[] = {
        {"a download the appliance takes", [](FirmwareOptions& o) { o.cbImage = 3000; }, {}, "02 03 00 01 00", true, false,
         3000, ""},
        {"the image's end found by the quiet line", [](FirmwareOptions& o) { o.msQuiet = 500; }, {}, "02 03 00 01 00", true,
         false, 3000, ""},
        {"an older image the user declines: 44 zero bytes come",
         [](FirmwareOptions& o) { o.aAnswers[1] = 1; }, {true, false}, "02 01", false, true, 0, ""},
        {"a parity error reported to the second header", [](FirmwareOptions& o) { o.aAnswers[1] = 0x83; }, {}, "02 83",
         false, false, 0, ""},
        {"silent after the first header", [](FirmwareOptions& o) { o.aAnswers[1] = std::nullopt; }, {}, "02", false, false,
         0, ""},
        {"a byte sent in the middle of the image",
         [](FirmwareOptions& o) { o.cbImage = 3000; o.breakIn.emplace(1024, 0x85); }, {}, "02 03 00 85", false, false,
         1024, ""},
        {"a second header unlike the first", nullptr, {false, true}, "02", false, false, 0, "differs from the first"},
    };
    for (size_t iCase = 0; iCase < std::size(aCases); ++iCase) {
        const Case& c = aCases[iCase];
        SCOPED_TRACE(c.pszName);
        const std::string strPort = "ttyS" + std::to_string(iCase);   // a fresh line each: no bytes left over
        const COrvPty pty(strPort);
        const int fdUpdater = pty.Master();
        FirmwareOptions options;
        if (c.fnOptions)
            c.fnOptions(options);
        CTranscript transcript;
        CSerialPort port = DevicePort(strPort);
        // The device runs on its own thread while this thread plays the updater, and get waits for
        // the device to finish.
        std::future<FirmwareResult> device =
            std::async(std::launch::async, [&] { return RunFirmwareDevice(port, options, transcript); });
        const Bytes abyAnswers = PlayUpdater(fdUpdater, c.updater, abyHeader, abyImage, MS_SILENCE);
        const FirmwareResult result = device.get();

        EXPECT_EQ(Hex(abyAnswers), c.strAnswers);
        EXPECT_EQ(result.bCompleted, c.bCompleted);
        EXPECT_EQ(result.bDeclined, c.bDeclined);
        // The first header is kept in every case, including declines and failures.
        EXPECT_EQ(result.abyHeader, abyHeader);
        // cbImageKept is the prefix of the image the device holds: 1024 when it breaks in after
        // the first block.
        EXPECT_EQ(result.abyImage, Bytes(abyImage.begin(), abyImage.begin() + static_cast<std::ptrdiff_t>(c.cbImageKept)));
        // An empty pszProblem means no problem may be reported.
        if (*c.pszProblem) {
            ASSERT_EQ(result.aProblems.size(), 1u);
            EXPECT_NE(result.aProblems[0].find(c.pszProblem), std::string::npos) << result.aProblems[0];
        } else {
            EXPECT_TRUE(result.aProblems.empty()) << (result.aProblems.empty() ? "" : result.aProblems[0]);
        }
        // The device must set the line to 115200 baud, 8 data bits, no parity and two stop bits.
        const termios tio = pty.LineSettings();
        EXPECT_EQ(cfgetospeed(&tio), B115200);
        EXPECT_TRUE(tio.c_cflag & CSTOPB) << "two stop bits";
        EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8)) << "8 data bits, no parity";
    }
}

TEST_F(FirmwareDeviceTest, AHeaderThatNeverComesIsAProblem)
{
    const COrvPty pty("ttyS0");
    FirmwareOptions options;
    options.msWait = 100;
    CTranscript transcript;
    CSerialPort port = DevicePort("ttyS0");
    // Sends only 10 of the header's 44 bytes, and msWait 100 keeps the device's wait for the rest
    // short.
    Write(pty.Master(), Bytes(10, 0x42));
    const FirmwareResult result = RunFirmwareDevice(port, options, transcript);
    ASSERT_EQ(result.aProblems.size(), 1u);
    EXPECT_NE(result.aProblems[0].find("10 of 44 bytes"), std::string::npos) << result.aProblems[0];
    EXPECT_FALSE(result.bCompleted);
}
