// The instance number of a COM object: unique among the live objects of every process of the
// user, so that their log lines can be told apart ("Obx1    (%lu)"). The last number handed out
// is kept in a named four-byte mapping guarded by a named mutex; the mapping lives while any
// CUniqId1 holds it, so once every object is gone the next one starts again at 1.
//
// A failed construction is logged and leaves the number 0; the owner goes on with it.
#pragma once

#include <orv/platform/Types.h>

// The names every user passes.
constexpr const char* CUNIQID1_MUTEX = "CUNIQID1_MUTEX";
constexpr const char* CUNIQID1_FILE = "CUNIQID1_FILE";

// How long a construction waits for the mutex, ms: a holder that hangs must not stop every
// object of the system from being made.
constexpr DWORD CUNIQID1_WAIT_MS = 5000;

class CUniqId1 {
public:
    // in_dwWaitMs: tests shorten the wait for the mutex.
    CUniqId1(const char* in_pszMutex, const char* in_pszFile, ULONG* out_pulId,
             DWORD in_dwWaitMs = CUNIQID1_WAIT_MS) noexcept;
    ~CUniqId1();
    CUniqId1(const CUniqId1&) = delete;
    CUniqId1& operator=(const CUniqId1&) = delete;

private:
    void Construct(const char* in_pszMutex, const char* in_pszFile, DWORD in_dwWaitMs);
    void TakeNumber(const char* in_pszFile);

    HANDLE m_hMapping = nullptr;   // the named mapping, open for the object's life; NULL when construction failed
    DWORD m_dwId = 0;              // the number handed out; 0 when construction failed
};
