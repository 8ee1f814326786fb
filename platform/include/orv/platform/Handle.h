// Handles of the layer's objects: CloseHandle and the RAII holder CUniqueHandle.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <utility>

// Closes any handle of the layer; FALSE with ERROR_INVALID_HANDLE for an unknown one. An object
// lives on while a wait on it is in progress in another thread.
ORV_PLATFORM_API BOOL CloseHandle(HANDLE hObject) noexcept;

// Owns one handle; NULL and INVALID_HANDLE_VALUE both mean "none".
class CUniqueHandle {
public:
    CUniqueHandle() = default;
    explicit CUniqueHandle(HANDLE h) : m_h(h) {}
    CUniqueHandle(CUniqueHandle&& other) noexcept : m_h(other.Detach()) {}
    CUniqueHandle& operator=(CUniqueHandle&& other) noexcept
    {
        Reset(other.Detach());
        return *this;
    }
    CUniqueHandle(const CUniqueHandle&) = delete;
    CUniqueHandle& operator=(const CUniqueHandle&) = delete;
    ~CUniqueHandle() { Reset(); }

    HANDLE Get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr && m_h != INVALID_HANDLE_VALUE; }
    HANDLE Detach() { return std::exchange(m_h, nullptr); }
    void Reset(HANDLE h = nullptr)
    {
        const HANDLE hOld = std::exchange(m_h, h);
        if (hOld != nullptr && hOld != INVALID_HANDLE_VALUE)
            CloseHandle(hOld);
    }

private:
    HANDLE m_h = nullptr;
};
