// The generic still-image driver Orv0001.so: the class GenericStiDriver behind IStiUSD of every appliance
// device in the system's device list. The still-image emulation creates it by the device entry's
// driver class and initialises it with the device's control, which knows the port name.
//
// Initialize chooses one of two modes for the object's life, by the process it runs in:
// - bus-server mode, in the I/O broker's process (its program is the broker description's
//   FileName): the object creates the transport server of the port (infrared Orv2001 or serial
//   Orv3001), pre-initialises and initialises it, and forwards every call to it; LockDevice takes
//   the port's named mutex "USD_MUTEXLOCK_<port>", which makes the device exclusive between the
//   objects and processes that open the same port in broker processes, and fails when another
//   holds it longer than the driver's "LockDeviceTimeout" (5 s by default);
// - outside the broker: the object opens nothing. It finds the device's index in the device list,
//   starts the broker when no window of its class exists, answers status and capability queries
//   from the broker's image entry of the device, refuses data and commands, and announces its
//   start, its diagnostic call and its end to the broker with broadcast messages. The start-up is
//   serialised across processes by "USD_NEWDELUSDMUTEX", so that one of them starts the broker.
//
// Life: created -> initialised in one mode -> locked and unlocked any number of times -> released.
// Every method runs under the object's lock. An outer object may aggregate it (through IUnknown).
#pragma once

#include <orv/platform/Handle.h>
#include <orv/platform/Types.h>

#include "comserver/BusServer1.h"
#include "comserver/LoggedCriticalSection.h"
#include "comserver/Sti.h"
#include "common/DynOrvReg1.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class CUniqId1;
class IOrv9001;

class GenericStiDriver final : public IStiUSD {
public:
    // in_punkOuter: the aggregating object's unknown, NULL when there is none.
    explicit GenericStiDriver(IUnknown* in_punkOuter);
    GenericStiDriver(const GenericStiDriver&) = delete;
    GenericStiDriver& operator=(const GenericStiDriver&) = delete;

    // The object's own unknown, which the class factory hands out.
    IUnknown* NonDelegatingUnknown() { return &m_unknown; }

    // IUnknown of IStiUSD: the outer object's.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IStiUSD
    HRESULT Initialize(IStiDeviceControl* pHelDcb, DWORD dwStiVersion, HKEY hParametersKey) override;
    HRESULT GetCapabilities(STI_USD_CAPS* pDevCaps) override;
    HRESULT GetStatus(STI_DEVICE_STATUS* pDevStatus) override;
    HRESULT DeviceReset() override;
    HRESULT Diagnostic(STI_DIAG* pBuffer) override;
    HRESULT Escape(DWORD EscapeFunction, void* lpInData, DWORD cbInDataSize, void* pOutData, DWORD dwOutDataSize,
                   DWORD* pdwActualData) override;
    HRESULT GetLastError(DWORD* pdwLastDeviceError) override;
    HRESULT LockDevice() override;
    HRESULT UnLockDevice() override;
    HRESULT RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) override;
    HRESULT RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) override;
    HRESULT RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) override;
    HRESULT RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) override;
    HRESULT SetNotificationHandle(HANDLE hEvent) override;
    HRESULT GetNotificationData(STINOTIFY* lpNotify) override;
    HRESULT GetLastErrorInfo(STI_ERROR_INFOW* pLastErrorInfo) override;

    // The class factory's debug switches: 0 or 1, anything else E_INVALIDARG.
    HRESULT SetLogGetStatus(DWORD in_bLogGetStatus);
    HRESULT SetLogLocking(DWORD in_bLogLocking);

private:
    // The object's own IUnknown, which counts its references and deletes it with the last.
    class CNonDelegatingUnknown final : public IUnknown {
    public:
        explicit CNonDelegatingUnknown(GenericStiDriver& in_driver) : m_driver(in_driver) {}
        HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
        ULONG AddRef() override;
        ULONG Release() override;

    private:
        GenericStiDriver& m_driver;
    };

    // Whether a method needs the device locked.
    enum class ELock { Needed, NotNeeded };
    // The broker's messages: a driver starts, asks for the configuration utility, ends.
    enum class EBroadcast { Startup, Command, Shutdown };

    ~GenericStiDriver();

    // Runs fnBody under the object's lock with the failure pattern's handlers.
    template <class F>
    HRESULT Locked(const char* in_pszMethod, F&& fnBody) noexcept;
    // The checks the methods share, in their order; in_pszCheck is the text after the log name.
    void CheckPointer(const void* in_pv, const char* in_pszCheck) const;
    void CheckReady(const char* in_pszMethod, ELock eLock) const;
    // A transport's result: a failure is logged with the method's name.
    HRESULT Forwarded(const char* in_pszMethod, HRESULT hr) const;
    // E_NOTIMPL, logged, for what only the broker's process serves.
    HRESULT NotInNonBusServer(const char* in_pszMethod) const;
    // A call the transport carries out: checked as the method needs, then forwarded in the broker's
    // process and refused outside it.
    template <class F>
    HRESULT Transported(const char* in_pszMethod, ELock eLock, F&& fnCall);

    // GenericStiDriver.cpp: bus-server mode and the parts both modes share.
    void InitRegistryVars();
    bool IsBusServerProcess() const;
    void GetPortName(const char* in_pszFunction);
    void InitBusServer(DWORD in_dwStiVersion);
    void InvokeExtensionServer();
    // A wait of the driver's, ms: the DWORD in_pszValue of its key (the server's key under
    // "Shared"), else in_dwDefaultMs.
    static DWORD WaitSetting(const char* in_pszValue, DWORD in_dwDefaultMs);
    // Diagnostic's error part: the driver keeps no error of its own, so none and no text.
    static void ClearErrorInfo(STI_ERROR_INFOW& out_errorInfo);

    // GenericStiDriverNonBusServer.cpp: outside the broker.
    void InitNonBusServer();
    void ConvertPortNameToImageIndex();
    void FindOrLaunchBusServer();
    void Broadcast(EBroadcast eBroadcast) const;
    void ReadImageValues(DWORD* out_pdwEventHandlingState, DWORD* out_pdwGenericCaps,
                         DWORD* out_pdwHardwareStatusCode, DWORD* out_pdwOnlineState, DWORD* out_pdwPollingInterval,
                         DWORD* out_pdwVersion) const;

    CNonDelegatingUnknown m_unknown{*this};
    IUnknown* const m_punkOuter;                    // the aggregating object's, or m_unknown
    CLoggedCriticalSection m_cs;                    // the object's lock: guards everything below
    ULONG m_nRefs = 1;                              // of m_unknown

    bool m_bBusServer = false;                      // set by Initialize
    bool m_bLocked = false;                         // between LockDevice and UnLockDevice
    bool m_bInitialized = false;
    std::atomic<DWORD> m_bLogGetStatus{0};
    std::atomic<DWORD> m_bLogLocking{0};
    bool m_bComStarted = false;                     // bus-server mode started COM for the transport

    HKEY m_hParametersKey = nullptr;                // Initialize's, handed to the transport
    ULONG m_ulInstance = 0;                         // from the shared instance counter
    std::unique_ptr<CUniqId1> m_pUniqId;
    std::string m_strLogName;                       // "Usd     (%lu)"
    std::u16string m_wstrPortName;                  // from the device control
    std::string m_strPortName;                      // the same, narrow
    std::string m_strVirtualIrPort;                 // the machine's virtual infrared port; empty: none
    BusServer1Static m_busServer{};                 // the broker description as Initialize read it
    CUniqueComPtr<IStiDeviceControl> m_pDevCon;

    // Bus-server mode.
    CUniqueComPtr<IStiUSD> m_pTransport;            // the transport server of the port
    CUniqueComPtr<IOrv9001> m_pOrv9001;             // the same object's IOrv9001
    CUniqueHandle m_hLockMutex;                     // "USD_MUTEXLOCK_" + narrow port name
    DWORD m_dwLockTimeoutMs = 0;                    // how long LockDevice waits for it, ms

    // Outside the broker.
    int m_iImageIndex = -1;                         // the device's number in the device list; -1 unknown
    std::optional<CDynOrvReg1Loaded> m_regLoaded;   // the registry helpers' library, for the status
    PFNHELPREGGETDWORD m_pfnHelpRegGetDword = nullptr;
    PFNHELPREGGETSZ m_pfnHelpRegGetSz = nullptr;
};
