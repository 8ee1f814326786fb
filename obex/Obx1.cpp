/*
 * Implements IOrvObx1 on top of a CObxThread worker, which owns the transport, the receiver of
 * incoming objects and the event queue. Each interface method runs its body through Locked, which
 * takes the object's lock and turns thrown CHrError values into the returned HRESULT, also stored
 * with LastHrSet. A state kept in m_eObxState decides which calls are accepted: Initialize moves
 * Created to Initialized and starts the worker, Enable moves to Enabled and builds the response
 * builder, and Disable returns to Initialized. Most work goes to the worker as a synchronous
 * command slot, and Put methods build an answer packet in m_pResponse and write it through the
 * worker.
 */
#include "obex/Obx1.h"

#include <orv/platform/Guid.h>

#include "comserver/ComServerMain.h"
#include "comserver/Sti.h"
#include "comserver/UniqId1.h"
#include "common/DynOrvReg1.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "obex/ObxClientResponse.h"
#include "obex/ObxThread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Characters a device name may have (a 260-unit buffer with its terminator).
constexpr size_t DEVICE_NAME_MAX = 259;

// Characters of a zero-ended text, counted up to in_nMax + 1 at most.
size_t BoundedLength(const WCHAR* in_pwsz, size_t in_nMax)
{
    // Scanning stops after in_nMax + 1 characters, so a result above in_nMax means too long
    // without reading a long text to its end; with in_nMax 259, a 300-character text gives 260.
    size_t n = 0;
    while (n <= in_nMax && in_pwsz[n] != 0)
        ++n;
    return n;
}

// A text into a buffer of in_nUnits, cut to fit, always zero-ended.
void CopyText(const WCHAR* in_pwsz, WCHAR* out_pwsz, size_t in_nUnits)
{
    // The count is capped at in_nUnits - 1 so the terminator always fits: with 260 units and a
    // 400-character source, 259 are copied and unit 259 is zero. A null source gives an empty
    // text.
    const size_t n = in_pwsz != nullptr ? std::min(BoundedLength(in_pwsz, in_nUnits - 1), in_nUnits - 1) : 0;
    std::copy_n(in_pwsz, n, out_pwsz);
    out_pwsz[n] = 0;
}

// Bytes a kept CONNECT text takes with its terminator: its units, the last one zero-filled when
// the byte length is odd, and the zero unit.
DWORD BytesWithTerminator(DWORD in_cbText)
{
    // Worked numbers: 5 bytes give ((6 / 2) + 1) * 2 = 8, three units with the third half-filled
    // plus the terminator; 4 bytes give 6; 0 bytes give 2, only the terminator.
    return ((in_cbText + 1) / 2 + 1) * sizeof(WCHAR);
}

// Deleter for unique_ptr, so memory the worker hands back is released with CoTaskMemFree on every
// path, thrown errors included.
struct CTaskMemFree {
    void operator()(void* pv) const { CoTaskMemFree(pv); }
};

} // namespace

Obx1::Obx1()
{
    // The id object gets the address of m_ulId before SetLogName reads m_ulId for the log name.
    m_pUniqId = std::make_unique<CUniqId1>(CUNIQID1_MUTEX, CUNIQID1_FILE, &m_ulId);
    SetLogName();
    // The worker receives Main's AddRef and Release as its own module hold; the object itself
    // holds the module once more, released at the end of the destructor.
    m_pThread = std::make_shared<CObxThread>(ObxModuleHold{&Main::AddRef, &Main::Release});
    Main::AddRef();
}

Obx1::~Obx1()
{
    // A nonzero count here only logs; destruction goes on.
    if (m_nRefs != 0) {
        LogErrorDev("%s::~Obx1 - Invalid Non-Zero Reference Count = %lu", m_strLogName.c_str(),
                    static_cast<unsigned long>(m_nRefs));
    }
    // A worker that does not end in time keeps its share of what it uses; 0x80070015 when none ran.
    m_pThread->AbortThread(m_dwThreadMutexTimeout);
    // The worker is dropped right after its abort, before the response builder and the id object;
    // Main::Release comes last, balancing the constructor.
    m_pThread.reset();
    m_pResponse.reset();
    m_pUniqId.reset();
    Main::Release();
}

void Obx1::SetLogName()
{
    char szLogName[32];
    // With m_ulId 7 the name is "Obx1    (7)"; snprintf cuts anything past 31 characters.
    std::snprintf(szLogName, sizeof szLogName, "Obx1    (%lu)", static_cast<unsigned long>(m_ulId));
    m_strLogName = szLogName;
}

HRESULT Obx1::SetLogGetStatus(BOOL in_bLogGetStatus)
{
    // Only exactly FALSE or TRUE is accepted; another nonzero BOOL such as 2 is refused with
    // E_INVALIDARG.
    if (in_bLogGetStatus != FALSE && in_bLogGetStatus != TRUE) {
        LogErrorDev("%s::SetLogGetStatus - Invalid in_bLogGetStatus", m_strLogName.c_str());
        return LastHrSet(E_INVALIDARG);
    }
    m_bLogGetStatus = in_bLogGetStatus;
    return LastHrSet(S_OK);
}

HRESULT Obx1::SetLogLocking(BOOL in_bLogLocking)
{
    // Same rule as SetLogGetStatus: values other than FALSE and TRUE are refused and the flag is
    // left as it was.
    if (in_bLogLocking != FALSE && in_bLogLocking != TRUE) {
        LogErrorDev("%s::SetLogLocking - Invalid in_bLogLocking", m_strLogName.c_str());
        return LastHrSet(E_INVALIDARG);
    }
    m_bLogLocking = in_bLogLocking;
    return LastHrSet(S_OK);
}

HRESULT Obx1::QueryInterface(REFIID riid, void** ppvObject)
{
    const CLoggedLock lock(m_cs, m_strLogName, m_bLogLocking);
    // A null ppvObject is answered with E_NOINTERFACE, and nothing is written.
    if (ppvObject == nullptr) {
        LogErrorDev("%s::QueryInterface - Invalid ppvObject", m_strLogName.c_str());
        return LastHrSet(E_NOINTERFACE);
    }
    // Only IUnknown and IOrvObx1 are served, both with the same IOrvObx1 pointer; for any other
    // IID the output is cleared.
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IOrvObx1)) {
        *ppvObject = nullptr;
        return LastHrSet(E_NOINTERFACE);
    }
    // The count is raised directly, since the lock is already held here.
    ++m_nRefs;
    *ppvObject = static_cast<IOrvObx1*>(this);
    return LastHrSet(S_OK);
}

ULONG Obx1::AddRef()
{
    const CLoggedLock lock(m_cs, m_strLogName, m_bLogLocking);
    return ++m_nRefs;
}

ULONG Obx1::Release()
{
    ULONG nRefs = 0;
    {
        const CLoggedLock lock(m_cs, m_strLogName, m_bLogLocking);
        // Releasing from zero is logged and answered with 0, without deleting.
        if (m_nRefs == 0) {
            LogErrorDev("%s::Release - Unexpected Request To Decrement From 0", m_strLogName.c_str());
            return 0;
        }
        nRefs = --m_nRefs;
    }
    // Deletion happens after the lock's scope has ended, so the guard never unlocks a member of an
    // object already destroyed.
    if (nRefs == 0)
        delete this;
    return nRefs;
}

// Every body runs entirely under the lock. Success gives S_OK, a CHrError gives its own HRESULT,
// and any other exception is logged and gives E_UNEXPECTED; noexcept ensures nothing crosses the
// interface as an exception.
template <class F>
HRESULT Obx1::Locked(const char* in_pszMethod, F&& fnBody) noexcept
{
    const CLoggedLock lock(m_cs, m_strLogName, m_bLogLocking);
    try {
        fnBody();
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("%s::%s - Unexpected Exception - Failed", m_strLogName.c_str(), in_pszMethod);
        return LastHrSet(E_UNEXPECTED);
    }
}

void Obx1::CheckState(const char* in_pszMethod, std::initializer_list<ObxState> in_aeStates) const
{
    // The current state must be one of the listed ones; GetEvent, for example, lists Initialized
    // and Enabled, so it fails with ORVERR1_HR_INVALID_STATE while still Created.
    if (std::find(in_aeStates.begin(), in_aeStates.end(), m_eObxState) == in_aeStates.end()) {
        LogErrorDev("%s--%s - Invalid State = %X", m_strLogName.c_str(), in_pszMethod,
                    static_cast<unsigned>(m_eObxState));
        ThrowHr(ORVERR1_HR_INVALID_STATE);
    }
}

void Obx1::SetState(const char* in_pszMethod, ObxState in_eObxState)
{
    // Only three moves exist, and none leads back to Created, so a finished Initialize cannot be
    // repeated.
    const bool bAllowed = (m_eObxState == Created && in_eObxState == Initialized) ||
                          (m_eObxState == Initialized && in_eObxState == Enabled) ||
                          (m_eObxState == Enabled && in_eObxState == Initialized);
    if (!bAllowed) {
        LogErrorDev("%s--%s - Cannot Set State %u From Current State %u - Failed", m_strLogName.c_str(), in_pszMethod,
                    static_cast<unsigned>(in_eObxState), static_cast<unsigned>(m_eObxState));
        ThrowHr(ORVERR1_HR_INVALID_STATE);
    }
    m_eObxState = in_eObxState;
}

void Obx1::Command(const char* in_pszName, ObxCommandSlot& inout_slot)
{
    // A failed worker answer is thrown on through ThrowIfFailed, for Locked to turn back into an
    // HRESULT.
    ThrowIfFailed(m_pThread->SyncThreadCommand(in_pszName, inout_slot));
}

// The client's answer just built goes out through the worker.
void Obx1::WriteResponse(const char* in_pszName)
{
    // The slot carries only the address and size of the builder's packet, so the builder must stay
    // unchanged until the synchronous command returns, which the lock held by every caller
    // ensures.
    const std::span<const BYTE> packet = m_pResponse->Packet();
    ObxCommandSlot slot;
    slot.dwCommand = static_cast<DWORD>(EObxCommand::WritePacket);
    slot.dwValue = static_cast<DWORD>(packet.size());
    slot.pbyPacket = packet.data();
    Command(in_pszName, slot);
}

HRESULT Obx1::Cancel()
{
    return Locked("Cancel", [&] {
        CheckState("Cancel", {Enabled});
        // Cancel goes straight to the worker, not through a command slot.
        ThrowIfFailed(m_pThread->Cancel());
    });
}

// Only a buffer the server handed over and that was not returned yet is freed.
HRESULT Obx1::DeleteClientBuffer(BYTE* inout_pbyClientBuffer)
{
    // No state is checked, and the pointer is passed to the receiver as given.
    return Locked("DeleteClientBuffer",
                  [&] { ThrowIfFailed(m_pThread->Receiver().DeleteClientBuffer(inout_pbyClientBuffer)); });
}

HRESULT Obx1::Disable()
{
    return Locked("Disable", [&] {
        CheckState("Disable", {Enabled});
        ObxCommandSlot slot;
        slot.dwCommand = static_cast<DWORD>(EObxCommand::Disable);
        const HRESULT hr = m_pThread->SyncThreadCommand("Disable", slot);
        // Whatever the transport answered, so that the client can enable again.
        SetState("Disable", Initialized);
        // The transport error is still reported, even though the state has already returned to
        // Initialized.
        ThrowIfFailed(hr);
    });
}

HRESULT Obx1::Enable()
{
    return Locked("Enable", [&] {
        // The order matters: the transport is enabled first, then asked for its largest outgoing
        // buffer, which sizes the response builder.
        CheckState("Enable", {Initialized});
        ObxCommandSlot slot;
        slot.dwCommand = static_cast<DWORD>(EObxCommand::Enable);
        Command("Enable", slot);
        DWORD cbMaxOutBuf = 0;
        // The slot is cleared between commands so that no field of the Enable command carries over
        // into GetMaxOutBuf.
        slot = {};
        slot.dwCommand = static_cast<DWORD>(EObxCommand::GetMaxOutBuf);
        slot.pvAnswer = &cbMaxOutBuf;
        HRESULT hr = m_pThread->SyncThreadCommand("GetMaxOutBuf", slot);
        if (SUCCEEDED(hr)) {
            // nothrow new keeps an allocation failure on the HRESULT path, so the rollback below
            // still runs instead of an exception skipping it. The builder from an earlier Enable
            // is replaced here.
            m_pResponse.reset(new (std::nothrow) CObxClientResponse(cbMaxOutBuf));
            if (!m_pResponse) {
                LogErrorApi("%s::Enable - new BYTE [] Failed", m_strLogName.c_str());
                hr = ORVERR1_HR_OUT_OF_MEMORY;
            }
        }
        if (FAILED(hr)) {
            // The transport runs already: it is stopped again, so that it matches the state kept.
            slot = {};
            slot.dwCommand = static_cast<DWORD>(EObxCommand::Disable);
            // The result of this rollback is ignored; the failure from GetMaxOutBuf or the
            // allocation is what the caller gets.
            m_pThread->SyncThreadCommand("Disable", slot);
            ThrowHr(hr);
        }
        // The builder gets the log name and the state changes only once both steps have succeeded.
        m_pResponse->SetLogName(m_strLogName);
        SetState("Enable", Enabled);
    });
}

HRESULT Obx1::GetCommRate(DWORD* inout_pdwCommRate)
{
    return Locked("GetCommRate", [&] {
        // The pointer is checked before the state, so a null pointer gives E_INVALIDARG in any
        // state.
        if (inout_pdwCommRate == nullptr) {
            LogErrorDev("%s::GetCommRate - Invalid inout_pdwCommRate", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        CheckState("GetCommRate", {Enabled});
        DWORD dwCommRate = 0;
        ObxCommandSlot slot;
        slot.dwCommand = static_cast<DWORD>(EObxCommand::GetCommRate);
        slot.pvAnswer = &dwCommRate;
        Command("GetCommRate", slot);
        *inout_pdwCommRate = dwCommRate;
    });
}

HRESULT Obx1::GetConnectHeaders(WCHAR* out_pwszHeaderName, DWORD* inout_pdwHeaderName, WCHAR* out_pwszHeaderWho,
                                DWORD* inout_pdwHeaderWho)
{
    // The size query needs neither the lock nor a state: the packet layer hands out a snapshot.
    if (inout_pdwHeaderName != nullptr && inout_pdwHeaderWho != nullptr && *inout_pdwHeaderName == 0 &&
        *inout_pdwHeaderWho == 0) {
        // In this size query the text pointers are ignored and may be null.
        const ObxConnectHeaders headers = m_pThread->Receiver().GetConnectHeaders();
        *inout_pdwHeaderName = headers.cbName;
        *inout_pdwHeaderWho = headers.cbWho;
        return LastHrSet(S_OK);
    }
    // Any other call, including one where only one size is 0, takes the lock and needs Enabled.
    return Locked("GetConnectHeaders", [&] {
        if (inout_pdwHeaderName == nullptr) {
            LogErrorDev("%s::GetConnectHeaders - Invalid inout_pdwHeaderName", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        if (inout_pdwHeaderWho == nullptr) {
            LogErrorDev("%s::GetConnectHeaders - Invalid inout_pdwHeaderWho", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        // A CHrError thrown from here on zeroes both sizes before it goes on; failures for null
        // size pointers above leave them untouched.
        try {
            CheckState("GetConnectHeaders", {Enabled});
            const ObxConnectHeaders headers = m_pThread->Receiver().GetConnectHeaders();
            if (out_pwszHeaderName == nullptr) {
                LogErrorDev("%s::GetConnectHeaders - Invalid out_pwszHeaderName", m_strLogName.c_str());
                ThrowHr(E_INVALIDARG);
            }
            // Room for the terminator too: the peer chooses the Name's length, odd ones included.
            if (BytesWithTerminator(headers.cbName) > *inout_pdwHeaderName) {
                LogErrorDev("%s::GetConnectHeaders - Invalid *inout_pdwHeaderName", m_strLogName.c_str());
                ThrowHr(E_INVALIDARG);
            }
            if (out_pwszHeaderWho == nullptr) {
                LogErrorDev("%s::GetConnectHeaders - Invalid out_pwszHeaderWho", m_strLogName.c_str());
                ThrowHr(E_INVALIDARG);
            }
            if (BytesWithTerminator(headers.cbWho) > *inout_pdwHeaderWho) {
                LogErrorDev("%s::GetConnectHeaders - Invalid *inout_pdwHeaderWho", m_strLogName.c_str());
                ThrowHr(E_INVALIDARG);
            }
            // The terminator is copied too, yet the sizes reported back exclude it: a 10-byte Name
            // copies 12 bytes and reports 10.
            std::memcpy(out_pwszHeaderName, headers.awszName, BytesWithTerminator(headers.cbName));
            std::memcpy(out_pwszHeaderWho, headers.awszWho, BytesWithTerminator(headers.cbWho));
            *inout_pdwHeaderName = headers.cbName;
            *inout_pdwHeaderWho = headers.cbWho;
        } catch (const CHrError&) {
            *inout_pdwHeaderName = 0;
            *inout_pdwHeaderWho = 0;
            // Rethrown so that Locked returns the same HRESULT.
            throw;
        }
    });
}

HRESULT Obx1::GetDeviceInformation(OrvObx1DeviceInfo* out_porvobx1deviceinfo)
{
    return Locked("GetDeviceInformation", [&] {
        if (out_porvobx1deviceinfo == nullptr) {
            LogErrorDev("%s::GetDeviceInformation - Invalid out_porvobx1deviceinfo", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        CheckState("GetDeviceInformation", {Enabled});
        void* pvInfo = nullptr;
        ObxCommandSlot slot;
        slot.dwCommand = static_cast<DWORD>(EObxCommand::GetDeviceInformation);
        // The worker writes into pvInfo a pointer to device information it allocated.
        slot.pvAnswer = &pvInfo;
        Command("GetDeviceInformation", slot);
        // The emulation's task memory, freed here.
        const std::unique_ptr<STI_DEVICE_INFORMATIONW, CTaskMemFree> pInfo(
            static_cast<STI_DEVICE_INFORMATIONW*>(pvInfo));
        // A success without any information still fails, with ORVERR1_HR_FAILED.
        if (!pInfo) {
            LogErrorDev("%s::GetDeviceInformation - Invalid Device Information - Failed", m_strLogName.c_str());
            ThrowHr(ORVERR1_HR_FAILED);
        }
        DWORD dwHardwareConfiguration = pInfo->dwHardwareConfiguration;
        // Any other reported value, such as 2, is logged as a warning and passed on as 1.
        if (dwHardwareConfiguration != 4 && dwHardwareConfiguration != 8 && dwHardwareConfiguration != 16) {
            LogWarningDev("%s::GetDeviceInformation - Unknown dwHardwareConfiguration = %lu", m_strLogName.c_str(),
                          static_cast<unsigned long>(dwHardwareConfiguration));
            dwHardwareConfiguration = 1;
        }
        // The copy is limited by the smaller of the two sizes, so neither the source's name field
        // nor the record's buffer is overrun.
        CopyText(pInfo->szDeviceInternalName, out_porvobx1deviceinfo->wszDeviceInternalName,
                 std::min<size_t>(ORVOBX1_NAME_UNITS, STI_MAX_INTERNAL_NAME_LENGTH));
        // A null port name gives an empty text; a longer one is cut to 259 characters.
        CopyText(pInfo->pszPortName, out_porvobx1deviceinfo->wszPortName, ORVOBX1_NAME_UNITS);
        out_porvobx1deviceinfo->dwHardwareConfiguration = dwHardwareConfiguration;
    });
}

HRESULT Obx1::GetEvent(DWORD* out_pdwEvent)
{
    return Locked("GetEvent", [&] {
        if (out_pdwEvent == nullptr) {
            LogErrorDev("%s::GetEvent - Invalid out_pdwEvent", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        // Events can be read as soon as Initialize has set up the queue, before Enable.
        CheckState("GetEvent", {Initialized, Enabled});
        ObxEvent1 eEvent = ObxEvent1::None;
        // Each call removes one event; a failure from the queue is logged and returned.
        const HRESULT hr = m_pThread->Queue().Remove(&eEvent);
        if (FAILED(hr)) {
            LogErrorDev("%s::GetEvent - Failed", m_strLogName.c_str());
            ThrowHr(hr);
        }
        *out_pdwEvent = static_cast<DWORD>(eEvent);
    });
}

HRESULT Obx1::Initialize(DWORD in_dwId, const WCHAR* in_pwszDeviceName, HANDLE in_hEvent, UINT in_uMessage,
                         DWORD in_dwFlags)
{
    return Locked("Initialize", [&] {
        // A nonzero id renames the log before any check, so even a failing call leaves the new
        // name and id.
        if (in_dwId != 0) {
            m_ulId = in_dwId;
            SetLogName();
        }
        if (in_pwszDeviceName == nullptr) {
            LogErrorDev("%s::Initialize - Invalid in_pwszDeviceName", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        // Only a Created object may be initialized; a second call fails here after its argument
        // checks.
        CheckState("Initialize", {Created});
        // The timeouts are read before BeginThread, which takes the event timeout.
        GetInitRegistry();
        // 259 characters pass; 260 or more are refused, counting stops at 260, so a longer text is
        // not read to its end.
        if (BoundedLength(in_pwszDeviceName, DEVICE_NAME_MAX) > DEVICE_NAME_MAX) {
            LogErrorDev("%s::Initialize - Invalid in_pcwszDeviceName Length", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        m_dwFlags = in_dwFlags;
        // Set up in order: event queue, receiver's largest object size, worker events, then the
        // worker itself.
        ThrowIfFailed(m_pThread->Queue().Initialize(in_dwId, in_hEvent, in_uMessage));
        m_pThread->Receiver().SetMaxObjectSize(ObxReadMaxObjectSize());
        ThrowIfFailed(m_pThread->CreateEvents(m_strLogName));
        const HRESULT hr = m_pThread->BeginThread(m_strLogName, in_pwszDeviceName, m_dwThreadEventTimeout);
        if (FAILED(hr)) {
            LogErrorDev("%s::Initialize - BeginThread Failed = %lXh", m_strLogName.c_str(),
                        static_cast<unsigned long>(static_cast<DWORD>(hr)));
            ThrowHr(hr);
        }
        // On any earlier failure the state stays Created.
        SetState("Initialize", Initialized);
    });
}

// The two timeouts of the worker, read quietly over their defaults; a value that cannot be read
// leaves the default.
void Obx1::GetInitRegistry()
{
    // Only the DWORD reader is requested from the loader; the other outputs are null.
    PFNHELPREGGETDWORD pfnHelpRegGetDword = nullptr;
    if (FAILED(DynOrvReg1Load(&pfnHelpRegGetDword, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr)))
        return;
    // The key is the server's shared key joined by a backslash with this server's own key.
    const std::string strKey = std::string(COM_SERVER_SHARED_KEY) + "\\" + g_ComServerInfo.pszKey;
    DWORD dwThreadEventTimeout = DEFAULT_THREAD_TIMEOUT_MS;
    // The reader is called with FALSE as its last argument, read quietly as the comment above
    // says.
    if (FAILED(pfnHelpRegGetDword(HKEY_LOCAL_MACHINE, strKey.c_str(), "ObxThreadEventTimeout", &dwThreadEventTimeout,
                                  FALSE)))
        dwThreadEventTimeout = DEFAULT_THREAD_TIMEOUT_MS;
    DWORD dwThreadMutexTimeout = DEFAULT_THREAD_TIMEOUT_MS;
    if (FAILED(pfnHelpRegGetDword(HKEY_LOCAL_MACHINE, strKey.c_str(), "ObxThreadMutexTimeout", &dwThreadMutexTimeout,
                                  FALSE)))
        dwThreadMutexTimeout = DEFAULT_THREAD_TIMEOUT_MS;
    // The loader is unloaded before logging and storing, once both reads are done.
    DynOrvReg1Unload();
    // Only values that differ from the default are logged.
    if (dwThreadEventTimeout != DEFAULT_THREAD_TIMEOUT_MS) {
        LogStatusDev("%s--GetInitRegistry - g_dwThreadEventTimeout = %lu", m_strLogName.c_str(),
                     static_cast<unsigned long>(dwThreadEventTimeout));
    }
    if (dwThreadMutexTimeout != DEFAULT_THREAD_TIMEOUT_MS) {
        LogStatusDev("%s--GetInitRegistry - g_dwThreadMutexTimeout = %lu", m_strLogName.c_str(),
                     static_cast<unsigned long>(dwThreadMutexTimeout));
    }
    // The members change only here, so an early return after a failed load keeps their earlier
    // values.
    m_dwThreadEventTimeout = dwThreadEventTimeout;
    m_dwThreadMutexTimeout = dwThreadMutexTimeout;
}

HRESULT Obx1::PutConnectHeaders(const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderWho)
{
    return Locked("PutConnectHeaders", [&] {
        CheckState("PutConnectHeaders", {Enabled});
        // The builder fills its packet from the headers; if it fails, nothing is written.
        ThrowIfFailed(m_pResponse->PutConnectHeaders(in_pcwszHeaderName, in_pcwszHeaderWho));
        WriteResponse("PutConnectHeaders");
    });
}

HRESULT Obx1::PutObjectBufferAndHeaders(const BYTE* in_pbyClientBuffer, DWORD in_dwClientBuffer,
                                        const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderType,
                                        const DWORD* in_pdwHeaderLen)
{
    return Locked("PutObjectBufferAndHeaders", [&] {
        CheckState("PutObjectBufferAndHeaders", {Enabled});
        // The buffer and headers go to the builder first; only a built packet is written.
        ThrowIfFailed(m_pResponse->PutObjectBufferAndHeaders(in_pbyClientBuffer, in_dwClientBuffer, in_pcwszHeaderName,
                                                             in_pcwszHeaderType, in_pdwHeaderLen));
        WriteResponse("PutObjectBufferAndHeaders");
    });
}

HRESULT Obx1::PutObjectFileAndHeaders(const WCHAR* in_pcwszFileName, const WCHAR* in_pcwszHeaderName,
                                      const WCHAR* in_pcwszHeaderType, const DWORD* in_pdwHeaderLen)
{
    return Locked("PutObjectFileAndHeaders", [&] {
        CheckState("PutObjectFileAndHeaders", {Enabled});
        // As with the buffer, the builder is filled from the file and headers before the packet is
        // written.
        ThrowIfFailed(m_pResponse->PutObjectFileAndHeaders(in_pcwszFileName, in_pcwszHeaderName, in_pcwszHeaderType,
                                                           in_pdwHeaderLen));
        WriteResponse("PutObjectFileAndHeaders");
    });
}

HRESULT Obx1::SetCommRate(DWORD in_dwCommRate)
{
    return Locked("SetCommRate", [&] {
        CheckState("SetCommRate", {Enabled});
        ObxCommandSlot slot;
        slot.dwCommand = static_cast<DWORD>(EObxCommand::SetCommRate);
        // The rate goes to the worker unchecked; any refusal comes back as its HRESULT.
        slot.dwValue = in_dwCommRate;
        Command("SetCommRate", slot);
    });
}

// The checks SetupObjectBuffer and SetupObjectFile share. The worker writes up to 33 units into
// each text, so a smaller one is refused.
void Obx1::CheckObjectSetup(const char* in_pszMethod, WCHAR* out_pwszHeaderName, DWORD* inout_pdwHeaderName,
                            WCHAR* out_pwszHeaderType, DWORD* inout_pdwHeaderType, DWORD* out_dwHeaderLen) const
{
    if (out_pwszHeaderName == nullptr) {
        LogErrorDev("%s::%s - Invalid out_pwszHeaderName", m_strLogName.c_str(), in_pszMethod);
        ThrowHr(E_INVALIDARG);
    }
    // A null pointer or a size under OBX_CLIENT_TEXT_UNITS is refused: a size of 32 fails, 33
    // passes.
    if (inout_pdwHeaderName == nullptr || *inout_pdwHeaderName < OBX_CLIENT_TEXT_UNITS) {
        LogErrorDev("%s::%s - Invalid inout_pdwHeaderName", m_strLogName.c_str(), in_pszMethod);
        ThrowHr(E_INVALIDARG);
    }
    if (out_pwszHeaderType == nullptr) {
        LogErrorDev("%s::%s - Invalid out_pwszHeaderType", m_strLogName.c_str(), in_pszMethod);
        ThrowHr(E_INVALIDARG);
    }
    if (inout_pdwHeaderType == nullptr || *inout_pdwHeaderType < OBX_CLIENT_TEXT_UNITS) {
        LogErrorDev("%s::%s - Invalid inout_pdwHeaderType", m_strLogName.c_str(), in_pszMethod);
        ThrowHr(E_INVALIDARG);
    }
    if (out_dwHeaderLen == nullptr) {
        LogErrorDev("%s::%s - Invalid out_dwHeaderLen", m_strLogName.c_str(), in_pszMethod);
        ThrowHr(E_INVALIDARG);
    }
}

HRESULT Obx1::SetupObjectBuffer(BYTE** inout_ppbyClientBuffer, DWORD* out_pdwClientBuffer, WCHAR* out_pwszHeaderName,
                                DWORD* inout_pdwHeaderName, WCHAR* out_pwszHeaderType, DWORD* inout_pdwHeaderType,
                                DWORD* out_dwHeaderLen)
{
    return Locked("SetupObjectBuffer", [&] {
        // All argument checks run before the state check, so bad arguments give E_INVALIDARG even
        // when not Enabled.
        if (inout_ppbyClientBuffer == nullptr) {
            LogErrorDev("%s::SetupObjectBuffer - Invalid inout_ppbyClientBuffer", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        if (out_pdwClientBuffer == nullptr) {
            LogErrorDev("%s::SetupObjectBuffer - Invalid out_pdwClientBuffer", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        CheckObjectSetup("SetupObjectBuffer", out_pwszHeaderName, inout_pdwHeaderName, out_pwszHeaderType,
                         inout_pdwHeaderType, out_dwHeaderLen);
        CheckState("SetupObjectBuffer", {Enabled});
        *inout_ppbyClientBuffer = nullptr;
        *out_pdwClientBuffer = 0;
        ObxObjectSetup setup;
        setup.eMode = EObxObjectMode::Buffer;
        // The receiver gets the addresses of the caller's variables, not copies of their values.
        setup.ppbyClientBuffer = inout_ppbyClientBuffer;
        setup.pdwClientBuffer = out_pdwClientBuffer;
        setup.pwszHeaderName = out_pwszHeaderName;
        setup.pwszHeaderType = out_pwszHeaderType;
        setup.pdwHeaderLen = out_dwHeaderLen;
        m_pThread->Receiver().SetupObject(setup);
    });
}

HRESULT Obx1::SetupObjectFile(const WCHAR* in_pcwszFileName, WCHAR* out_pwszHeaderName, DWORD* inout_pdwHeaderName,
                              WCHAR* out_pwszHeaderType, DWORD* inout_pdwHeaderType, DWORD* out_dwHeaderLen)
{
    return Locked("SetupObjectFile", [&] {
        if (in_pcwszFileName == nullptr) {
            LogErrorDev("%s::SetupObjectFile - Invalid in_pcwszFileName", m_strLogName.c_str());
            ThrowHr(E_INVALIDARG);
        }
        CheckObjectSetup("SetupObjectFile", out_pwszHeaderName, inout_pdwHeaderName, out_pwszHeaderType,
                         inout_pdwHeaderType, out_dwHeaderLen);
        CheckState("SetupObjectFile", {Enabled});
        char szFileName[MAX_PATH];
        // The name is converted into at most MAX_PATH bytes; a negative result is reported as
        // ORVERR1_HR_FAILED.
        if (HelpWcsToMbs(szFileName, in_pcwszFileName, sizeof szFileName) < 0) {
            LogErrorDev("%s::SetupObjectFile - Failed", m_strLogName.c_str());
            ThrowHr(ORVERR1_HR_FAILED);
        }
        ObxObjectSetup setup;
        setup.eMode = EObxObjectMode::File;
        setup.pwszHeaderName = out_pwszHeaderName;
        setup.pwszHeaderType = out_pwszHeaderType;
        setup.pdwHeaderLen = out_dwHeaderLen;
        // Copied into a string, so the setup does not point at this stack buffer after the call.
        setup.strFileName = szFileName;
        m_pThread->Receiver().SetupObject(setup);
    });
}

HRESULT Obx1::WriteUsdTestCommand(DWORD in_dwTestCommand)
{
    return Locked("WriteUsdTestCommand", [&] {
        // Unlike the other worker commands, this one is also accepted while only Initialized.
        CheckState("WriteUsdTestCommand", {Initialized, Enabled});
        ObxCommandSlot slot;
        slot.dwCommand = static_cast<DWORD>(EObxCommand::WriteUsdTestCommand);
        slot.dwValue = in_dwTestCommand;
        Command("WriteUsdTestCommand", slot);
    });
}
