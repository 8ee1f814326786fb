// The object of both transport servers (serial Orv3001, infrared Orv2001): the class Usd behind
// the still-image driver interface IStiUSD and the system's IOrv9001. Only the generic
// still-image driver makes one: it pre-initialises it with its instance number and port name,
// initialises it, and then forwards the OBEX worker's calls to it.
//
// A thin shell: every call is checked and logged and runs under the object's lock; the object
// keeps the still-image status values, the last command block and the transport's event queue,
// carries out the command blocks, and hands enable, disable and the data to its transport.
//
// Life: constructed -> pre-initialised (PreInitialize) -> initialised (Initialize) -> commands
// and data calls -> released, which stops a transport still running. PreInitialize and
// Initialize may come again; each such re-entry is logged and goes on.
#pragma once

#include <orv/platform/Types.h>

#include "comserver/LoggedCriticalSection.h"
#include "comserver/Sti.h"
#include "transport/IOrv9001.h"
#include "transport/UsdCommandBlock.h"
#include "transport/UsdEvent1Queue.h"
#include "transport/UsdTransport.h"

#include <atomic>
#include <memory>
#include <string>

class CUniqId1;

class Usd final : public IStiUSD, public IOrv9001 {
public:
    // The serial object draws its instance number here; the infrared one takes PreInitialize's.
    explicit Usd(std::unique_ptr<IUsdTransport> in_pTransport);
    Usd(const Usd&) = delete;
    Usd& operator=(const Usd&) = delete;

    // IUnknown, shared by both interfaces; IUnknown is IStiUSD.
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

    // IOrv9001
    HRESULT PreInitialize(DWORD in_dwInstance, const WCHAR* in_pcwszDeviceName) override;
    HRESULT GetLogGetStatus(DWORD* out_pbLogGetStatus) override;
    HRESULT GetLogLocking(DWORD* out_pbLogLocking) override;
    HRESULT SetLogGetStatus(DWORD in_bLogGetStatus) override;
    HRESULT SetLogLocking(DWORD in_bLogLocking) override;

private:
    ~Usd();

    // Runs fnBody under the lock with the failure pattern's handlers.
    template <class F>
    HRESULT Locked(const char* in_pszMethod, F&& fnBody) noexcept;
    void SetLogName();
    bool IsSerial() const { return m_pTransport->Server() == EUsdServer::Serial; }
    void CheckPointer(const void* in_pv, const char* in_pszCheck) const;

    // The command handlers; each writes its answer into io_block.dwValue.
    HRESULT Execute(UsdCommandBlock& io_block, const OVERLAPPED* in_lpOverlapped);
    HRESULT CmdGetEvent(DWORD& out_dwEvent);
    HRESULT CmdEnable(const OVERLAPPED* in_lpOverlapped);
    HRESULT CmdTest(DWORD in_dwCode);

    CLoggedCriticalSection m_cs;                // the object's lock: guards everything below
    ULONG m_nRefs = 1;

    bool m_bInitialized = false;
    bool m_bPreInitialized = false;
    std::atomic<DWORD> m_bLogGetStatus{0};
    std::atomic<DWORD> m_bLogLocking{0};

    // The still-image status values, fixed.
    DWORD m_dwEventHandlingState = 0;
    DWORD m_dwHardwareStatusCode = 0;
    DWORD m_dwGenericCapabilities = 1;
    DWORD m_dwOnlineState = STI_ONLINESTATE_OFFLINE;
    DWORD m_dwPollingInterval = 0;

    ULONG m_ulInstance = 0;                     // serial: drawn at construction; infrared: PreInitialize's
    std::unique_ptr<CUniqId1> m_pUniqId;        // serial only
    std::string m_strDeviceName;                // the port name, narrow (fewer than 260 bytes)
    std::u16string m_wstrDeviceName;            // as PreInitialize gave it
    std::string m_strLogName;                   // "Usd     (%lu)"
    UsdCommandBlock m_lastCommand = {};         // the last block written, before its answer

    // The transport reaches the queue from its own threads, so the queue outlives it.
    UsdEvent1Queue m_queue;
    std::unique_ptr<IUsdTransport> m_pTransport;
};
