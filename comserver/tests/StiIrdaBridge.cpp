// The scripted transport reached over the IrDA stand-in (StiScript::StartIrdaBridge), for tests
// whose broker runs in a process of its own while the appliance plays in another.
#include "StiScript.h"

#include <orv/platform/IrDa.h>
#include <orv/platform/UniqueFd.h>
#include <orv/platform/UnixSocket.h>

#include "transport/UsdEvent1.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr const char* BRIDGE_VARIABLE = "ORV_TEST_STI_IRDA";
constexpr size_t CB_MAX_BLOCK = 4096;   // the largest receive of an infrared transport

// Listens on a service's socket and relays one appliance at a time.
class CIrdaBridge {
public:
    bool Start(const std::string& strService)
    {
        if (OrvIrdaServicePath(strService, m_strPath) != 0)
            return false;
        mkdir(std::filesystem::path(m_strPath).parent_path().c_str(), 0700);
        unlink(m_strPath.c_str());
        m_fdListen.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        m_fdStop.Reset(eventfd(0, EFD_CLOEXEC));
        if (!m_fdListen || !m_fdStop || OrvBindUnixSocket(m_fdListen.Get(), m_strPath) != 0 ||
            listen(m_fdListen.Get(), 1) != 0)
            return false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    ~CIrdaBridge()
    {
        if (m_thread.joinable()) {
            const uint64_t u = 1;
            (void)!write(m_fdStop.Get(), &u, sizeof u);
            m_thread.join();
        }
        StiScript::SetRelayFd(-1);
        if (!m_strPath.empty())
            unlink(m_strPath.c_str());
    }

private:
    void Run()
    {
        for (;;) {
            pollfd apfd[3] = {{m_fdStop.Get(), POLLIN, 0}, {m_fdListen.Get(), POLLIN, 0}, {m_fdPeer.Get(), POLLIN, 0}};
            if (poll(apfd, 3, -1) < 0)
                continue;
            if (apfd[0].revents != 0)
                return;
            if ((apfd[1].revents & POLLIN) != 0)
                Accept();
            if (m_fdPeer && apfd[2].revents != 0)
                Receive();
        }
    }

    void Accept()
    {
        CUniqueFd fd(accept4(m_fdListen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd || m_fdPeer)
            return;   // one appliance at a time
        m_fdPeer = std::move(fd);
        StiScript::SetRelayFd(m_fdPeer.Get());
        StiScript::QueueEvents({UsdEvent1Connect});
    }

    void Receive()
    {
        BYTE abyBlock[CB_MAX_BLOCK];
        const ssize_t cb = read(m_fdPeer.Get(), abyBlock, sizeof abyBlock);
        if (cb > 0) {
            StiScript::QueueBlock(std::vector<BYTE>(abyBlock, abyBlock + cb));
            return;
        }
        StiScript::SetRelayFd(-1);
        // Kept open until the bridge stops: a raw data write may still hold its number.
        m_afdGone.push_back(std::move(m_fdPeer));
        StiScript::QueueEvents({UsdEvent1Disconnect});
    }

    std::string m_strPath;
    CUniqueFd m_fdListen;
    CUniqueFd m_fdStop;
    CUniqueFd m_fdPeer;                  // the appliance; bridge thread only
    std::vector<CUniqueFd> m_afdGone;    // appliances that left; bridge thread only
    std::thread m_thread;
};

std::mutex g_mutex;                          // guards g_pBridge
std::unique_ptr<CIrdaBridge> g_pBridge;

} // namespace

namespace StiScript {

void StartIrdaBridge()
{
    const char* const pszService = std::getenv(BRIDGE_VARIABLE);
    if (pszService == nullptr || *pszService == '\0')
        return;
    const std::lock_guard lock(g_mutex);
    g_pBridge.reset();
    auto pBridge = std::make_unique<CIrdaBridge>();
    if (pBridge->Start(pszService))
        g_pBridge = std::move(pBridge);
}

void StopIrdaBridge()
{
    const std::lock_guard lock(g_mutex);
    g_pBridge.reset();
}

} // namespace StiScript
