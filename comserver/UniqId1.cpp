#include "comserver/UniqId1.h"

#include <orv/platform/FileMapping.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Sync.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <cstring>

namespace {

// A failed close is only logged: there is nothing else to do about it.
void CloseLogged(HANDLE h)
{
    if (!CloseHandle(h)) {
        LogErrorApi("CUniqId1::CUniqId1 - CloseHandle Failed = %lu", static_cast<unsigned long>(GetLastError()));
    }
}

// Owns the mutex for one scope: releases it and closes its handle on every path.
class CHeldMutex {
public:
    explicit CHeldMutex(HANDLE hMutex) : m_hMutex(hMutex) {}
    ~CHeldMutex()
    {
        if (!ReleaseMutex(m_hMutex)) {
            LogErrorApi("CUniqId1::CUniqId1 - ReleaseMutex Failed = %lu", static_cast<unsigned long>(GetLastError()));
        }
        CloseLogged(m_hMutex);
    }
    CHeldMutex(const CHeldMutex&) = delete;
    CHeldMutex& operator=(const CHeldMutex&) = delete;

private:
    HANDLE m_hMutex;
};

// Creates the named mutex and takes it; NULL (logged) when it cannot be had in dwWaitMs.
HANDLE TakeMutex(const char* pszMutex, DWORD dwWaitMs)
{
    const HANDLE hMutex = CreateMutex(nullptr, TRUE, pszMutex);
    if (hMutex == nullptr) {
        LogErrorApi("CUniqId1::CUniqId1 - CreateMutex Failed = %lu", static_cast<unsigned long>(GetLastError()));
        return nullptr;
    }
    // Another object or process made it: it was not taken for us.
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return hMutex;
    const DWORD dwWait = WaitForSingleObject(hMutex, dwWaitMs);
    if (dwWait == WAIT_OBJECT_0)
        return hMutex;
    if (dwWait == WAIT_ABANDONED_0) {
        // Its holder died; the counter is one aligned word, so it is whole.
        LogWarningApi("CUniqId1::CUniqId1 - WaitForSingleObject Abandoned");
        return hMutex;
    }
    LogErrorApi("CUniqId1::CUniqId1 - WaitForSingleObject Failed = %lu",
                static_cast<unsigned long>(dwWait == WAIT_FAILED ? GetLastError() : dwWait));
    CloseLogged(hMutex);
    return nullptr;
}

} // namespace

CUniqId1::CUniqId1(const char* in_pszMutex, const char* in_pszFile, ULONG* out_pulId, DWORD in_dwWaitMs) noexcept
{
    if (out_pulId == nullptr) {
        LogErrorDev("CUniqId1::CUniqId1 - Invalid out_pulId");
        LastHrSet(E_INVALIDARG);
        return;
    }
    *out_pulId = 0;
    if (in_pszMutex == nullptr) {
        LogErrorDev("CUniqId1::CUniqId1 - Invalid in_pszMutex");
        LastHrSet(E_INVALIDARG);
        return;
    }
    if (in_pszFile == nullptr) {
        LogErrorDev("CUniqId1::CUniqId1 - Invalid in_pszFile");
        LastHrSet(E_INVALIDARG);
        return;
    }
    try {
        Construct(in_pszMutex, in_pszFile, in_dwWaitMs);
        *out_pulId = m_dwId;
    } catch (const CHrError& e) {
        LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("CUniqId1::CUniqId1 - Unexpected Exception - Failed");
        LastHrSet(E_UNEXPECTED);
    }
}

CUniqId1::~CUniqId1()
{
    if (m_hMapping != nullptr && !CloseHandle(m_hMapping)) {
        LogErrorApi("CUniqId1::~CUniqId1 - CloseHandle Failed = %lu", static_cast<unsigned long>(GetLastError()));
    }
}

void CUniqId1::Construct(const char* in_pszMutex, const char* in_pszFile, DWORD in_dwWaitMs)
{
    // Mutexes and mappings share one namespace of names.
    if (std::strcmp(in_pszMutex, in_pszFile) == 0) {
        LogErrorDev("CUniqId1::CUniqId1 - Mutex = File - Failed");
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    const HANDLE hMutex = TakeMutex(in_pszMutex, in_dwWaitMs);
    if (hMutex == nullptr)
        ThrowHr(ORVERR1_HR_API_FAILED);
    const CHeldMutex held(hMutex);
    TakeNumber(in_pszFile);
}

// Called with the mutex held: reads, raises and stores the counter.
void CUniqId1::TakeNumber(const char* in_pszFile)
{
    const HANDLE hMapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                                              in_pszFile);
    if (hMapping == nullptr) {
        LogErrorApi("CUniqId1::CUniqId1 - CreateFileMapping Failed = %lu", static_cast<unsigned long>(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    const bool bExisted = GetLastError() == ERROR_ALREADY_EXISTS;
    auto* const pdwCounter = static_cast<DWORD*>(MapViewOfFile(hMapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(DWORD)));
    if (pdwCounter == nullptr) {
        LogErrorApi("CUniqId1::CUniqId1 - MapViewOfFile Failed = %lu", static_cast<unsigned long>(GetLastError()));
        CloseLogged(hMapping);
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    const DWORD dwId = (bExisted ? *pdwCounter : 0) + 1;
    *pdwCounter = dwId;
    if (!UnmapViewOfFile(pdwCounter)) {
        LogErrorApi("CUniqId1::CUniqId1 - UnmapViewOfFile Failed = %lu", static_cast<unsigned long>(GetLastError()));
    }
    m_hMapping = hMapping;
    m_dwId = dwId;
}
