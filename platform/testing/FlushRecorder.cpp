/*
 * Stands in for the disk flush while a recorder lives: the constructor installs the static Record
 * as the flush function and points a process-wide pointer at itself, and the destructor undoes
 * both. Record looks up the flushed descriptor's device and inode and appends them. It then
 * answers from the test's function when one was given, else from the outcome. FirstFlushOf and
 * LastFlushOf look up what is now at a path by that same pair, so a file renamed after its flush
 * is still found.
 */
#include <orv/testing/FlushRecorder.h>

#include <orv/platform/File.h>

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cerrno>

namespace {

COrvFlushRecorder* g_pRecorder = nullptr;

} // namespace

COrvFlushRecorder::COrvFlushRecorder(EOutcome eOutcome) : m_eOutcome(eOutcome)
{
    // Record is static and reaches its recorder only through g_pRecorder, so a second live
    // recorder would take over the first one's flushes.
    assert(g_pRecorder == nullptr);
    g_pRecorder = this;
    OrvSetFlushFunction(&COrvFlushRecorder::Record);
}

// Delegates so that installation happens in one place; m_eOutcome stays Succeed but Record never
// reads it while m_fnAt is set.
COrvFlushRecorder::COrvFlushRecorder(std::function<int(size_t iFlush)> fnAt) : COrvFlushRecorder()
{
    m_fnAt = std::move(fnAt);
}

COrvFlushRecorder::~COrvFlushRecorder()
{
    // Uninstalls first, then clears the pointer that Record reads.
    OrvSetFlushFunction(nullptr);
    g_pRecorder = nullptr;
}

int COrvFlushRecorder::FirstFlushOf(const std::string& strPath) const
{
    struct stat st{};
    if (stat(strPath.c_str(), &st) != 0)
        return -1;
    const auto it = std::find(m_aFlushed.begin(), m_aFlushed.end(), std::make_pair(st.st_dev, st.st_ino));
    return it == m_aFlushed.end() ? -1 : static_cast<int>(it - m_aFlushed.begin());
}

int COrvFlushRecorder::LastFlushOf(const std::string& strPath) const
{
    struct stat st{};
    if (stat(strPath.c_str(), &st) != 0)
        return -1;
    const auto it = std::find(m_aFlushed.rbegin(), m_aFlushed.rend(), std::make_pair(st.st_dev, st.st_ino));
    // Counts back from the end: with flushes [A, B, A], the reverse search for A stops at rbegin,
    // rend - it is 3, and the answer is 2. When nothing is found, it equals rend and the answer is
    // 0 - 1 = -1.
    return static_cast<int>(m_aFlushed.rend() - it) - 1;
}

int COrvFlushRecorder::Record(int fd)
{
    struct stat st{};
    // A descriptor that cannot be examined fails with fstat's errno and is not recorded.
    if (fstat(fd, &st) != 0)
        return -1;
    g_pRecorder->m_aFlushed.emplace_back(st.st_dev, st.st_ino);
    if (g_pRecorder->m_fnAt)
        return g_pRecorder->m_fnAt(g_pRecorder->m_aFlushed.size());
    const EOutcome eOutcome = g_pRecorder->m_eOutcome;
    // FailFolders lets regular files through and fails only directories, which S_ISDIR tells
    // apart.
    if (eOutcome == EOutcome::Succeed || (eOutcome == EOutcome::FailFolders && !S_ISDIR(st.st_mode)))
        return 0;
    errno = EIO;
    return -1;
}
