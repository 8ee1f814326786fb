// The OBEX server object of OrvObx1.so: the class Obx1 behind IOrvObx1. The broker makes one for
// the port it activates, initialises it with the port's still-image device, enables it and then
// answers the OBEX requests the object reports as events. Every method runs on the client's
// thread under the object's lock, checks the object's state, and works on the object's members or
// hands a command to the worker (CObxThread) and waits for its result.
//
// States and the transitions SetState admits:
//     1 Created      -> 2 by Initialize
//     2 Initialized  -> 3 by Enable
//     3 Enabled      -> 2 by Disable (whatever the transport answered)
// The worker runs from Initialize until the object goes or the worker fails.
#pragma once

#include <orv/platform/Sync.h>
#include <orv/platform/Types.h>

#include "comserver/LoggedCriticalSection.h"
#include "obex/IOrvObx1.h"

#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>

class CObxClientResponse;
class CObxThread;
class CUniqId1;
struct ObxCommandSlot;

class Obx1 final : public IOrvObx1 {
public:
    enum ObxState : BYTE { Created = 1, Initialized = 2, Enabled = 3 };

    // How long Initialize waits for the worker to start and the destruction for it to end, ms,
    // unless the server's key says otherwise.
    static constexpr DWORD DEFAULT_THREAD_TIMEOUT_MS = 10000;

    Obx1();
    Obx1(const Obx1&) = delete;
    Obx1& operator=(const Obx1&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Cancel() override;
    HRESULT DeleteClientBuffer(BYTE* inout_pbyClientBuffer) override;
    HRESULT Disable() override;
    HRESULT Enable() override;
    HRESULT GetCommRate(DWORD* inout_pdwCommRate) override;
    HRESULT GetConnectHeaders(WCHAR* out_pwszHeaderName, DWORD* inout_pdwHeaderName, WCHAR* out_pwszHeaderWho,
                              DWORD* inout_pdwHeaderWho) override;
    HRESULT GetDeviceInformation(OrvObx1DeviceInfo* out_porvobx1deviceinfo) override;
    HRESULT GetEvent(DWORD* out_pdwEvent) override;
    HRESULT Initialize(DWORD in_dwId, const WCHAR* in_pwszDeviceName, HANDLE in_hEvent, UINT in_uMessage,
                       DWORD in_dwFlags) override;
    HRESULT PutConnectHeaders(const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderWho) override;
    HRESULT PutObjectBufferAndHeaders(const BYTE* in_pbyClientBuffer, DWORD in_dwClientBuffer,
                                      const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderType,
                                      const DWORD* in_pdwHeaderLen) override;
    HRESULT PutObjectFileAndHeaders(const WCHAR* in_pcwszFileName, const WCHAR* in_pcwszHeaderName,
                                    const WCHAR* in_pcwszHeaderType, const DWORD* in_pdwHeaderLen) override;
    HRESULT SetCommRate(DWORD in_dwCommRate) override;
    HRESULT SetupObjectBuffer(BYTE** inout_ppbyClientBuffer, DWORD* out_pdwClientBuffer, WCHAR* out_pwszHeaderName,
                              DWORD* inout_pdwHeaderName, WCHAR* out_pwszHeaderType, DWORD* inout_pdwHeaderType,
                              DWORD* out_dwHeaderLen) override;
    HRESULT SetupObjectFile(const WCHAR* in_pcwszFileName, WCHAR* out_pwszHeaderName, DWORD* inout_pdwHeaderName,
                            WCHAR* out_pwszHeaderType, DWORD* inout_pdwHeaderType, DWORD* out_dwHeaderLen) override;
    HRESULT WriteUsdTestCommand(DWORD in_dwTestCommand) override;

    // Debug switches the class factory sets: 0 or 1. Log locking logs every entry and exit of the
    // object's lock; LogGetStatus is kept and has no effect in this server.
    HRESULT SetLogGetStatus(BOOL in_bLogGetStatus);
    HRESULT SetLogLocking(BOOL in_bLogLocking);

private:
    ~Obx1();

    // Runs fnBody under the lock with the failure pattern's handlers.
    template <class F>
    HRESULT Locked(const char* in_pszMethod, F&& fnBody) noexcept;
    void CheckState(const char* in_pszMethod, std::initializer_list<ObxState> in_aeStates) const;
    void SetState(const char* in_pszMethod, ObxState in_eObxState);
    void SetLogName();
    void GetInitRegistry();
    void CheckObjectSetup(const char* in_pszMethod, WCHAR* out_pwszHeaderName, DWORD* inout_pdwHeaderName,
                          WCHAR* out_pwszHeaderType, DWORD* inout_pdwHeaderType, DWORD* out_dwHeaderLen) const;
    // A worker command; its failure is the method's.
    void Command(const char* in_pszName, ObxCommandSlot& inout_slot);
    void WriteResponse(const char* in_pszName);

    CLoggedCriticalSection m_cs;             // the object's lock: guards everything below
    ULONG m_nRefs = 1;

    ULONG m_ulId = 0;                        // from the shared instance counter, or Initialize's
    std::unique_ptr<CUniqId1> m_pUniqId;
    std::string m_strLogName;                // "Obx1    (%lu)"
    std::atomic<BOOL> m_bLogGetStatus{FALSE};
    std::atomic<BOOL> m_bLogLocking{FALSE};

    ObxState m_eObxState = Created;
    DWORD m_dwFlags = 0;                                         // Initialize's, kept
    DWORD m_dwThreadEventTimeout = DEFAULT_THREAD_TIMEOUT_MS;    // the worker's start, ms
    DWORD m_dwThreadMutexTimeout = DEFAULT_THREAD_TIMEOUT_MS;    // the worker's end, ms

    // The worker, its event queue and the packet layer; shared with the running worker.
    std::shared_ptr<CObxThread> m_pThread;
    // The client's answers, sized to the transport's largest packet by Enable.
    std::unique_ptr<CObxClientResponse> m_pResponse;
};
