// Stands in for the layer's flush to the disk while it lives (OrvSetFlushFunction): every flush
// is recorded by the identity of the file or folder flushed, and either succeeds without waiting
// for the disk or fails as a disk that refuses it does (every flush, or only those of folders: the
// file reached the disk, its name did not), or is what a test makes of it at that point. One at a
// time.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

class COrvFlushRecorder {
public:
    enum class EOutcome { Succeed, Fail, FailFolders };

    explicit COrvFlushRecorder(EOutcome eOutcome = EOutcome::Succeed);
    // Each flush, once recorded, answers what fnAt answers for its number among the flushes (from
    // 1): 0, or -1 with errno set. fnAt may also act there, even end the process.
    explicit COrvFlushRecorder(std::function<int(size_t iFlush)> fnAt);
    ~COrvFlushRecorder();
    COrvFlushRecorder(const COrvFlushRecorder&) = delete;
    COrvFlushRecorder& operator=(const COrvFlushRecorder&) = delete;

    // The position among the flushes so far of the first one of what is now at strPath (a file
    // keeps its identity when it is renamed); -1 when it was not flushed.
    int FirstFlushOf(const std::string& strPath) const;
    // The same for the last one.
    int LastFlushOf(const std::string& strPath) const;
    size_t Count() const { return m_aFlushed.size(); }

private:
    static int Record(int fd);

    const EOutcome m_eOutcome;
    std::function<int(size_t iFlush)> m_fnAt;   // when set, in place of m_eOutcome
    std::vector<std::pair<dev_t, ino_t>> m_aFlushed;
};
