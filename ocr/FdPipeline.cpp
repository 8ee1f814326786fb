/*
 * Gathers libqpdf's output in memory and writes it to the descriptor once at least HELD_BYTES have
 * gathered, and again at finish. After the first failed write it keeps that errno and drops all
 * later bytes.
 */
#include "ocr/FdPipeline.h"

#include <unistd.h>

#include <cerrno>

namespace {

constexpr size_t HELD_BYTES = 256 * 1024;

} // namespace

CFdPipeline::CFdPipeline(int fd) : Pipeline("output", nullptr), m_fd(fd) {}

void CFdPipeline::write(unsigned char const* pby, size_t cb)
{
    if (m_iErrno != 0)
        return;
    m_strHeld.append(reinterpret_cast<const char*>(pby), cb);
    if (m_strHeld.size() >= HELD_BYTES)
        Send();
}

void CFdPipeline::finish()
{
    if (m_iErrno == 0)
        Send();
}

void CFdPipeline::Send()
{
    size_t cbDone = 0;
    while (cbDone < m_strHeld.size()) {
        const ssize_t cb = ::write(m_fd, m_strHeld.data() + cbDone, m_strHeld.size() - cbDone);
        // A write cut short by a signal is retried; it wrote nothing.
        if (cb < 0 && errno == EINTR)
            continue;
        if (cb <= 0) {
            m_iErrno = cb < 0 ? errno : EIO;   // a write of nothing would never end
            break;
        }
        cbDone += static_cast<size_t>(cb);
    }
    // Cleared on failure too: the unwritten rest is dropped, and write then returns early.
    m_strHeld.clear();
}
