// Owns one file descriptor and closes it once.
#pragma once

#include <unistd.h>

#include <utility>

class CUniqueFd {
public:
    CUniqueFd() = default;
    explicit CUniqueFd(int fd) : m_fd(fd) {}
    CUniqueFd(CUniqueFd&& other) noexcept : m_fd(other.Release()) {}
    // Release runs before Reset, so a self-move stores the same descriptor back and closes
    // nothing.
    CUniqueFd& operator=(CUniqueFd&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;
    ~CUniqueFd() { Reset(); }

    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // The caller now owns the descriptor and must close it; this object is left empty at -1.
    int Release() { return std::exchange(m_fd, -1); }
    void Reset(int fd = -1)
    {
        const int fdOld = std::exchange(m_fd, fd);
        // Any negative value means empty and is never closed.
        if (fdOld >= 0)
            ::close(fdOld);
    }

private:
    int m_fd = -1;
};
