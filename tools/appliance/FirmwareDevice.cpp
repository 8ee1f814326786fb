/*
 * Plays the device through a firmware download on the serial port: CDevice reads into a pending
 * buffer, takes each 44-byte header, answers every step with the byte FirmwareOptions gives,
 * collects the image and sends the two closing answers. Each step returns false to end the
 * download, and everything learnt goes into a FirmwareResult owned by the caller.
 * RunFirmwareDevice catches link errors and copies into the result only the problems the
 * transcript gained during this run.
 */
#include "FirmwareDevice.h"

#include "SerialPort.h"
#include "Transcript.h"

#include <algorithm>
#include <thread>

namespace appliance {
namespace {

// The order of these steps indexes both FirmwareOptions::aAnswers and STEP_NAMES, and
// ReceiveHeaders loops over the first three as integers, so all three must keep the same order.
enum EStep { HEADER_1, HEADER_2, HEADER_3, IMAGE_RECEIVED, UPDATE_DONE };

const char* const STEP_NAMES[] = {"the first header", "the second header", "the third header",
                                  "the end of the image", "the end of the update"};

class CDevice {
public:
    CDevice(CSerialPort& port, const FirmwareOptions& options, CTranscript& transcript, FirmwareResult& result)
        : m_port(port), m_options(options), m_transcript(transcript), m_result(result)
    {
    }

    void Run();

private:
    // Up to cb bytes: all of them (fewer when the deadline comes first), or, bAll false, what
    // arrives first.
    Bytes Take(size_t cb, Deadline deadline, bool bAll = true);
    // Sends the answer of a step; false when the device stays silent or the download ends there.
    bool Answer(EStep eStep);
    bool ReceiveHeaders();
    bool ReceiveImage();

    CSerialPort& m_port;
    const FirmwareOptions& m_options;
    CTranscript& m_transcript;
    FirmwareResult& m_result;
    Bytes m_abyPending;    // read beyond what a step took
};

// Reads until cb bytes are pending or a read comes back empty at the deadline; with bAll false it
// stops after the first read that brought anything. Bytes beyond cb stay pending for the next
// step: a read of 50 bytes for a 44-byte header leaves 6 bytes that begin the next one.
Bytes CDevice::Take(size_t cb, Deadline deadline, bool bAll)
{
    while (m_abyPending.size() < cb && (bAll || m_abyPending.empty())) {
        const Bytes aby = m_port.Read(deadline);
        if (aby.empty())
            break;
        AppendBytes(m_abyPending, aby);
    }
    const size_t cbTaken = std::min(cb, m_abyPending.size());
    Bytes aby(m_abyPending.begin(), m_abyPending.begin() + static_cast<std::ptrdiff_t>(cbTaken));
    m_abyPending.erase(m_abyPending.begin(), m_abyPending.begin() + static_cast<std::ptrdiff_t>(cbTaken));
    return aby;
}

// The answer goes out before it is judged; the download goes on only when it is not silent, lacks
// the top bit, and is 2 for the first header or 1 to 3 for the second.
bool CDevice::Answer(EStep eStep)
{
    const std::optional<BYTE> byAnswer = m_options.aAnswers[eStep];
    if (!byAnswer) {
        m_transcript.Note(ELayer::Firmware, std::string("silent after ") + STEP_NAMES[eStep]);
        return false;
    }
    m_transcript.Sent(ELayer::Firmware, std::string("answer to ") + STEP_NAMES[eStep], Bytes{*byAnswer});
    m_port.Write(Bytes{*byAnswer});
    if (*byAnswer & 0x80)
        return false;   // a device error ends the download
    switch (eStep) {
    case HEADER_1: return *byAnswer == 2;
    case HEADER_2: return *byAnswer >= 1 && *byAnswer <= 3;
    default: return true;
    }
}

bool CDevice::ReceiveHeaders()
{
    for (int iHeader = HEADER_1; iHeader <= HEADER_3; ++iHeader) {
        // Each header gets its own full wait, counted from when it is asked for.
        const Bytes abyHeader = Take(CB_FIRMWARE_HEADER, DeadlineIn(m_options.msWait));
        m_transcript.Received(ELayer::Firmware, STEP_NAMES[iHeader], abyHeader);
        if (abyHeader.size() < CB_FIRMWARE_HEADER) {
            m_transcript.Problem(std::string(STEP_NAMES[iHeader]) + ": " + std::to_string(abyHeader.size()) +
                                 " of 44 bytes arrived");
            return false;
        }
        if (iHeader == HEADER_1) {
            m_result.abyHeader = abyHeader;
        } else if (iHeader == HEADER_3 && std::all_of(abyHeader.begin(), abyHeader.end(), [](BYTE by) { return by == 0; })) {
            m_result.bDeclined = true;
            m_transcript.Note(ELayer::Firmware, "the update was declined (44 zero bytes)");
            return false;
        } else if (abyHeader != m_result.abyHeader) {
            m_transcript.Problem(std::string(STEP_NAMES[iHeader]) + " differs from the first");
            return false;
        }
        if (!Answer(static_cast<EStep>(iHeader)))
            return false;
    }
    return true;
}

// With a known length, reads exactly cbImage bytes and renews msWait after each chunk; with none,
// takes up to 4096 bytes at a time and ends after msQuiet of silence, but only once at least one
// byte has arrived.
bool CDevice::ReceiveImage()
{
    Bytes& abyImage = m_result.abyImage;
    const DWORD cbImage = m_options.cbImage;
    Deadline deadline = DeadlineIn(m_options.msWait);
    while (!cbImage || abyImage.size() < cbImage) {
        size_t cbWanted = cbImage ? cbImage - abyImage.size() : 4096;
        if (m_options.breakIn) {
            const auto [cbBefore, byBreak] = *m_options.breakIn;
            // Once cbBefore bytes have arrived the byte goes out and the download ends; with
            // cbBefore 0 that happens before any image byte is read.
            if (abyImage.size() >= cbBefore) {
                m_transcript.Sent(ELayer::Firmware, "a byte in the middle of the image", Bytes{byBreak});
                m_port.Write(Bytes{byBreak});
                return false;
            }
            // Caps the read at the break point so the byte is sent at exactly that count: with a
            // break at 1024, a first read is cut to 1024 bytes and the next turn of the loop sends
            // the byte.
            cbWanted = std::min<size_t>(cbWanted, cbBefore - abyImage.size());
        }
        const Bytes aby = Take(cbWanted, deadline, cbImage != 0);
        // An empty read is a problem when the length is known, or when nothing of an image of
        // unknown length has come yet.
        if (aby.empty() && (cbImage || abyImage.empty())) {
            m_transcript.Problem("the image stopped after " + std::to_string(abyImage.size()) + " bytes");
            return false;
        }
        if (aby.empty())
            break;   // quiet: the end of an image of unknown length
        AppendBytes(abyImage, aby);
        deadline = DeadlineIn(cbImage ? m_options.msWait : m_options.msQuiet);
    }
    m_transcript.Received(ELayer::Firmware, "the image", abyImage);
    return true;
}

void CDevice::Run()
{
    // The download protocol's line: 115200 bit/s with two stop bits.
    m_port.SetLine(115200, EStopBits::Two);
    if (!ReceiveHeaders() || !ReceiveImage() || !Answer(IMAGE_RECEIVED))
        return;
    // Stands for the time the update takes between the image's receipt and the final answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(m_options.msUpdate));
    m_result.bCompleted = Answer(UPDATE_DONE);
}

} // namespace

FirmwareResult RunFirmwareDevice(CSerialPort& port, const FirmwareOptions& options, CTranscript& transcript)
{
    // Problems the transcript held before this run are left out of the result.
    const size_t nProblemsBefore = transcript.Problems().size();
    FirmwareResult result;
    try {
        CDevice(port, options, transcript, result).Run();
    } catch (const CLinkError& e) {
        transcript.Problem(std::string("the serial line failed: ") + e.what());
    }
    result.aProblems.assign(transcript.Problems().begin() + static_cast<std::ptrdiff_t>(nProblemsBefore),
                            transcript.Problems().end());
    return result;
}

} // namespace appliance
