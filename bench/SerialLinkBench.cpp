// The serial link carrying a 2 MB object as the appliance uploads a document: a primary station on
// a pseudo-terminal sends it in I-frames of 2048 bytes, the host side of Hdlc1 reads the blocks and
// checks them. Reported: the payload's throughput as a fraction of the line rate (115200 bits per
// second) and the CPU time the link takes per MB (the whole process less the primary's thread:
// the port thread with the link engine, the layer's port I/O thread and the host's reads); then
// the SIR framing alone, per MB. Each figure is the median of the rounds, with their range.
//
// A pseudo-terminal gives bytes no line time. Unpaced, the figures show how far the link itself
// goes. With --paced the primary also keeps to 115200 baud for every byte that travels either way,
// at 11 bits a byte as the port is set (8 data bits, 2 stop bits): the fraction a cable would
// give, whose ceiling is 8/11 before framing. A paced run takes over three minutes.
//
// Not a test: run build-release/bin/OrvSerialLinkBench by hand from a release build:
//     OrvSerialLinkBench [--rounds N] [--paced]
#include <orv/platform/Time.h>

#include "IrlapTestSupport.h"
#include "common/LogClient.h"
#include "log/OrvLog1.h"
#include "transport/irlap/Hdlc1.h"
#include "transport/irlap/SirFrame.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

ORV_LOG_MODULE_TEXT("SERLINKBENCH");

namespace {

constexpr const char* PORT = "ttyOrvBench";
constexpr size_t OBJECT_SIZE = 2 * 1024 * 1024;
constexpr size_t BLOCK_SIZE = 2048;   // the largest information field the station takes
constexpr double LINE_RATE = 115200;
constexpr double BITS_PER_BYTE = 11;

void Check(bool bOk, const char* pszWhat)
{
    if (!bOk)
        throw std::runtime_error(pszWhat);
}

double CpuSeconds(const timeval& tv)
{
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage.ru_utime) + CpuSeconds(usage.ru_stime);
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The installation root and the port in it: a pseudo-terminal whose slave is the port.
class CBenchLine {
public:
    CBenchLine()
    {
        char szRoot[] = "/tmp/orv-serial-bench-XXXXXX";
        Check(mkdtemp(szRoot) != nullptr, "mkdtemp");
        m_strRoot = szRoot;
        setenv("ORV_ROOT", szRoot, 1);
        const std::string strDev = std::string(szRoot) + "/dev/";
        Check(mkdir(strDev.c_str(), 0700) == 0, "mkdir dev");
        m_fdMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        char szSlave[64] = {};
        Check(m_fdMaster >= 0 && grantpt(m_fdMaster) == 0 && unlockpt(m_fdMaster) == 0 &&
                  ptsname_r(m_fdMaster, szSlave, sizeof szSlave) == 0,
              "pseudo-terminal");
        m_fdSlave = open(szSlave, O_RDWR | O_NOCTTY);   // no hang-up while the port is closed
        termios t{};
        Check(m_fdSlave >= 0 && tcgetattr(m_fdSlave, &t) == 0, "slave");
        cfmakeraw(&t);
        Check(tcsetattr(m_fdSlave, TCSANOW, &t) == 0 && symlink(szSlave, (strDev + PORT).c_str()) == 0, "port");
        Check(_LogInit("SerialLinkBench.log", 3, nullptr, nullptr) == S_OK, "log");
    }
    ~CBenchLine()
    {
        close(m_fdSlave);
        close(m_fdMaster);
        std::error_code error;
        std::filesystem::remove_all(m_strRoot, error);
    }
    int Master() const { return m_fdMaster; }

private:
    std::string m_strRoot;
    int m_fdMaster = -1;
    int m_fdSlave = -1;
};

// The transport server's side: the events, and a thread that reads every received block as the
// OBEX server does and checks it against the object.
class CHost final : public IUsdEvent1Sink {
public:
    explicit CHost(const Bytes& object) : m_object(object), m_reader([this] { ReadBlocks(); }) {}
    ~CHost()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_bEnd = true;
        }
        m_cv.notify_all();
        m_reader.join();
    }

    HRESULT Add(UsdEvent1 in_eEvent) override
    {
        if (in_eEvent == UsdEvent1Receive) {
            const std::lock_guard lock(m_mutex);
            ++m_nWaiting;
            m_cv.notify_all();
        }
        return S_OK;
    }

    // Waits until the whole object has been read; whether it came byte-exact.
    bool AwaitObject()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_ibRead >= m_object.size() || m_bMismatch; });
        return !m_bMismatch;
    }

private:
    void ReadBlocks()
    {
        Bytes block(BLOCK_SIZE);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [this] { return m_nWaiting > 0 || m_bEnd; });
            if (m_bEnd)
                return;
            --m_nWaiting;
            lock.unlock();
            DWORD cb = static_cast<DWORD>(block.size());
            const bool bRead = Hdlc1Read(block.data(), &cb) == S_OK;
            lock.lock();
            if (!bRead || m_ibRead + cb > m_object.size() ||
                !std::equal(block.begin(), block.begin() + cb, m_object.begin() + static_cast<std::ptrdiff_t>(m_ibRead)))
                m_bMismatch = true;
            m_ibRead += cb;
            m_cv.notify_all();
        }
    }

    const Bytes& m_object;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    size_t m_nWaiting = 0;   // blocks announced, not yet read
    size_t m_ibRead = 0;
    bool m_bMismatch = false;
    bool m_bEnd = false;
    std::thread m_reader;    // last: starts once the rest is set up
};

// The appliance's primary station on the master side, keeping to the line's pace when asked.
class CPrimary {
public:
    CPrimary(int fdMaster, bool bPaced) : m_fd(fdMaster), m_bPaced(bPaced), m_unwrapper("SERLINKBENCH", 4104) {}

    // Sends a command that gets no answer.
    void Send(const Bytes& command)
    {
        Bytes line(SirMaxWrappedSize(command.size()));
        line.resize(SirWrap(command, command[1] & 0x10 ? ESirFinal::Yes : ESirFinal::No, line));
        Pace(line.size());
        for (size_t ib = 0; ib < line.size();) {
            const ssize_t cb = write(m_fd, line.data() + ib, line.size() - ib);
            if (cb > 0) {
                ib += static_cast<size_t>(cb);
            } else {
                pollfd pfd{m_fd, POLLOUT, 0};
                poll(&pfd, 1, 100);
            }
        }
    }

    // Sends a command and returns the station's answer.
    Bytes Exchange(const Bytes& command)
    {
        Send(command);
        return Receive();
    }

private:
    Bytes Receive()
    {
        for (;;) {
            BYTE aby[4096];
            const ssize_t cb = read(m_fd, aby, sizeof aby);
            if (cb <= 0) {
                pollfd pfd{m_fd, POLLIN, 0};
                Check(poll(&pfd, 1, 5000) == 1, "no answer from the station");
                continue;
            }
            Pace(static_cast<size_t>(cb));
            for (ssize_t i = 0; i < cb; ++i) {
                if (m_unwrapper.Feed(aby[i])) {
                    const std::span<const BYTE> frame = m_unwrapper.Frame();
                    Check(SirFcsGood(frame), "a bad FCS from the station");
                    return Bytes(frame.begin(), frame.end() - SIR_FCS_SIZE);
                }
            }
        }
    }

    // The line time of the bytes: sent ones before they go, received ones before they count.
    void Pace(size_t cbLine)
    {
        if (!m_bPaced)
            return;
        if (m_cbLine == 0)
            m_start = std::chrono::steady_clock::now();
        m_cbLine += cbLine;
        std::this_thread::sleep_until(m_start + std::chrono::duration<double>(m_cbLine * BITS_PER_BYTE / LINE_RATE));
    }

    const int m_fd;
    const bool m_bPaced;
    CSirUnwrapper m_unwrapper;
    std::chrono::steady_clock::time_point m_start;
    size_t m_cbLine = 0;
};

bool AwaitRate(int fdMaster, speed_t speed)
{
    for (int i = 0; i < 500; ++i) {
        termios t{};
        if (tcgetattr(fdMaster, &t) == 0 && cfgetospeed(&t) == speed)
            return true;
        Sleep(10);
    }
    return false;
}

// Hdlc1 initialised and enabled for one upload, disabled and uninitialised after it whatever
// happened.
class CEnabledLink {
public:
    explicit CEnabledLink(IUsdEvent1Sink& host)
    {
        Check(Hdlc1Init(1) == S_OK, "init");
        if (Hdlc1Enable(PORT, &host) != S_OK) {
            Hdlc1Uninit();
            Check(false, "enable");
        }
    }
    ~CEnabledLink()
    {
        Hdlc1Disable();
        Hdlc1Uninit();
    }
    CEnabledLink(const CEnabledLink&) = delete;
    CEnabledLink& operator=(const CEnabledLink&) = delete;
};

struct UploadResult {
    double dSeconds;      // first I-frame to the host's read of the last block
    double dLinkCpu;      // seconds
};

// Connects as the appliance does at 9600, moves to 115200, sends the object and disconnects.
UploadResult Upload(const CBenchLine& line, const Bytes& object, bool bPaced)
{
    CHost host(object);
    const CEnabledLink enabled(host);
    CPrimary primary(line.Master(), false);
    Check(primary.Exchange(XidCmd(0)) == Final(XidRsp(0)), "discovery");
    primary.Send(XidCmd(0xFF));
    Check(primary.Exchange(SnrmCmd()) == Final(UaToSnrm()), "connection");
    Check(AwaitRate(line.Master(), B115200), "115200");
    Check(primary.Exchange(RrCmd(0)) == Final(RrRsp(0)), "first poll");

    CPrimary pacedPrimary(line.Master(), bPaced);
    const double dCpuBefore = ProcessCpuSeconds();
    const double dPrimaryCpuBefore = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (size_t ib = 0; ib < object.size(); ib += BLOCK_SIZE) {
        const Bytes block(object.begin() + static_cast<std::ptrdiff_t>(ib),
                          object.begin() + static_cast<std::ptrdiff_t>(std::min(ib + BLOCK_SIZE, object.size())));
        const int iNs = static_cast<int>(ib / BLOCK_SIZE % 8);
        for (;;) {
            // A busy station (RNR) is polled until the host has read; its N(R) then says whether
            // it took the frame or the frame goes again.
            Bytes answer = pacedPrimary.Exchange(ICmd(iNs, 0, block));
            while (answer.size() == 2 && (answer[1] & 0x1F) == (Final(RnrRsp(0))[1] & 0x1F))
                answer = pacedPrimary.Exchange(RrCmd(0));
            if (answer == Final(RrRsp((iNs + 1) % 8)))
                break;
            Check(answer == Final(RrRsp(iNs)), "an I-frame neither taken nor refused");
        }
    }
    Check(host.AwaitObject(), "the object arrived changed");
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double dLinkCpu = ProcessCpuSeconds() - dCpuBefore - (ThreadCpuSeconds() - dPrimaryCpuBefore);
    Check(primary.Exchange(DiscCmd()) == Final(UA_TO_DISC), "disconnection");
    return {dSeconds, dLinkCpu};
}

Bytes MakeObject()
{
    Bytes object(OBJECT_SIZE);
    unsigned u = 1;
    for (BYTE& by : object) {
        u = u * 1103515245 + 12345;
        by = static_cast<BYTE>(u >> 16);
    }
    return object;
}

// The object as the link carries it: I-frames of 2048 bytes.
std::vector<Bytes> Frames(const Bytes& object)
{
    std::vector<Bytes> aFrames;
    for (size_t ib = 0; ib < object.size(); ib += BLOCK_SIZE) {
        aFrames.push_back(ICmd(0, 0, Bytes(object.begin() + static_cast<std::ptrdiff_t>(ib),
                                           object.begin() + static_cast<std::ptrdiff_t>(ib + BLOCK_SIZE))));
    }
    return aFrames;
}

// CPU seconds per MB of the object: wrapping every frame, or unwrapping and checking them all.
double WrapCpu(const std::vector<Bytes>& aFrames)
{
    Bytes line(SirMaxWrappedSize(BLOCK_SIZE + 2));
    size_t cbLine = 0;
    const double dStart = ThreadCpuSeconds();
    for (const Bytes& frame : aFrames)
        cbLine += SirWrap(frame, ESirFinal::Yes, line);
    Check(cbLine > OBJECT_SIZE, "wrapped");
    return ThreadCpuSeconds() - dStart;
}

double UnwrapCpu(const std::vector<Bytes>& aFrames)
{
    Bytes wrapped;
    Bytes line(SirMaxWrappedSize(BLOCK_SIZE + 2));
    for (const Bytes& frame : aFrames)
        wrapped.insert(wrapped.end(), line.begin(),
                       line.begin() + static_cast<std::ptrdiff_t>(SirWrap(frame, ESirFinal::Yes, line)));
    CSirUnwrapper unwrapper("SERLINKBENCH", 2052);
    size_t nFrames = 0;
    const double dStart = ThreadCpuSeconds();
    for (const BYTE by : wrapped) {
        if (unwrapper.Feed(by) && SirFcsGood(unwrapper.Frame()))
            ++nFrames;
    }
    Check(nFrames == aFrames.size(), "unwrapped");
    return ThreadCpuSeconds() - dStart;
}

// The median of the figures and their range, scaled, with iDigits decimals.
std::string Median(std::vector<double> ad, double dScale, int iDigits)
{
    std::sort(ad.begin(), ad.end());
    char sz[128];
    std::snprintf(sz, sizeof sz, "%.*f (%.*f to %.*f)", iDigits, ad[ad.size() / 2] * dScale, iDigits,
                  ad.front() * dScale, iDigits, ad.back() * dScale);
    return sz;
}

struct COptions {
    int nRounds = 5;
    bool bPaced = false;
};

COptions ParseOptions(int argc, char** argv)
{
    COptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        if (strArg == "--rounds" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            options.nRounds = std::atoi(argv[++i]);
        else if (strArg == "--paced")
            options.bPaced = true;
        else
            throw std::runtime_error("usage: OrvSerialLinkBench [--rounds N] [--paced]");
    }
    return options;
}

void ReportUploads(const CBenchLine& line, const Bytes& object, int nRounds, bool bPaced)
{
    std::vector<double> adFraction;
    std::vector<double> adCpu;
    for (int i = 0; i < nRounds; ++i) {
        const UploadResult result = Upload(line, object, bPaced);
        adFraction.push_back(OBJECT_SIZE * 8 / (result.dSeconds * LINE_RATE));
        adCpu.push_back(result.dLinkCpu);
    }
    const double dMegabytes = OBJECT_SIZE / (1024.0 * 1024.0);
    std::printf("%s, %d round(s): %s of the line rate; link CPU %s ms per MB\n",
                bPaced ? "paced at 115200 baud" : "unpaced", nRounds, Median(adFraction, 1, 3).c_str(),
                Median(adCpu, 1000 / dMegabytes, 1).c_str());
}

void Run(const COptions& options)
{
    const CBenchLine line;
    const Bytes object = MakeObject();
    std::printf("A 2 MB object in I-frames of %zu bytes over a pseudo-terminal at 115200 baud\n", BLOCK_SIZE);
    ReportUploads(line, object, options.nRounds, false);
    if (options.bPaced)
        ReportUploads(line, object, 1, true);

    const std::vector<Bytes> aFrames = Frames(object);
    std::vector<double> adWrap;
    std::vector<double> adUnwrap;
    for (int i = 0; i < options.nRounds; ++i) {
        adWrap.push_back(WrapCpu(aFrames));
        adUnwrap.push_back(UnwrapCpu(aFrames));
    }
    const double dMsPerMegabyte = 1000 / (OBJECT_SIZE / (1024.0 * 1024.0));
    std::printf("SIR wrapping with the FCS: %s ms CPU per MB\n", Median(adWrap, dMsPerMegabyte, 2).c_str());
    std::printf("SIR unwrapping and the FCS check: %s ms CPU per MB\n",
                Median(adUnwrap, dMsPerMegabyte, 2).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    try {
        Run(ParseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "OrvSerialLinkBench: %s\n", e.what());
        return 1;
    }
    return 0;
}
