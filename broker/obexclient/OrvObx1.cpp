/*
 * Wraps one in-process OrvObx1 COM server object for the broker: CreateInstance starts COM for
 * this wrapper if needed, creates the object and takes its IOrvObx1 interface through
 * QueryInterface. m_pOrvObx1 is non-null exactly while m_nRefs is above 0; AddRef and Release move
 * both counts together, and the last Release drops the interface but keeps the object in
 * m_pUnknown. Every forwarder goes through Forward, which fails with ORVERR1_HR_NOT_INITIALIZED
 * while no interface is held, logs failures under the forwarder's name, turns any exception into
 * E_UNEXPECTED and records each result with LastHrSet. The destructor releases leftover references
 * before the object and undoes only this wrapper's own start of COM.
 */
#include "broker/obexclient/OrvObx1.h"

#include "common/HelpCo.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <utility>

namespace {

constexpr HRESULT HR_ALREADY_INITIALIZED = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);   // 0x800704DF

} // namespace

COrvObx1::~COrvObx1()
{
    // A non-zero count here means callers kept references; each Release gives back one interface
    // reference, and the loop ends because the pointer stays set until the count reaches 0.
    if (m_nRefs != 0) {
        LogErrorDev("COrvObx1::~COrvObx1 - Invalid Non-Zero OrvObx1 Reference Count = %lu",
                    static_cast<unsigned long>(m_nRefs));
        while (m_nRefs != 0)
            Release();
    }
    // Dropped only after every interface reference is gone, so the object outlives the interface
    // taken from it.
    m_pUnknown.Reset();
    // Only its own: COM started by the broker must stay.
    if (m_bCoInitialized)
        HelpCoUninitialize(FALSE, FALSE);
}

HRESULT COrvObx1::CreateInstance()
{
    try {
        // The guard is on the interface, not on m_pUnknown: after the last Release a new call
        // creates a fresh object, and the move below releases the old one.
        if (m_pOrvObx1 != nullptr) {
            LogErrorDev("COrvObx1::CreateInstance - Interface Already Present - Failed");
            return LastHrSet(HR_ALREADY_INITIALIZED);
        }
        // COM is started at most once per wrapper; the flag stays set even if the creation below
        // fails, so the destructor still pairs it.
        if (!m_bCoInitialized) {
            const HRESULT hr = HelpCoInitialize();
            if (FAILED(hr))
                return LastHrSet(hr);
            m_bCoInitialized = true;
        }
        CUniqueComPtr<IUnknown> pUnknown;
        const HRESULT hr =
            HelpCoCreateInstance(FALSE, CLSID_Obx1, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, pUnknown.Receive());
        if (FAILED(hr))
            return LastHrSet(hr);
        m_pUnknown = std::move(pUnknown);
        // The result of the interface query is the result of CreateInstance, so a server object
        // that lacks IOrvObx1 is held in m_pUnknown but leaves the wrapper unusable.
        return QueryInterface();
    } catch (...) {
        LogErrorDev("COrvObx1 ::CreateInstance - Unexpected Exception - Failed");
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT COrvObx1::QueryInterface()
{
    if (!m_pUnknown) {
        LogErrorDev("COrvObx1::QueryInterface - Not Initialized - Failed");
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    }
    // While a reference is held the call adds none, so repeated calls leave the count at its value
    // rather than raising it.
    if (m_nRefs > 0)
        return LastHrSet(S_OK);
    const HRESULT hr = m_pUnknown->QueryInterface(IID_IOrvObx1, reinterpret_cast<void**>(&m_pOrvObx1));
    if (FAILED(hr)) {
        // Cleared because the query may have written to the pointer on failure, and a non-null
        // pointer would let Forward call through it.
        m_pOrvObx1 = nullptr;
        LogErrorDev("COrvObx1::QueryInterface - QueryInterface IOrvObx1 Failed = %lXh",
                    static_cast<unsigned long>(static_cast<DWORD>(hr)));
        return LastHrSet(hr);
    }
    // The one reference the successful query added.
    m_nRefs = 1;
    return LastHrSet(S_OK);
}

// Returns 0 when no interface is held, a value a valid AddRef never returns since the count is at
// least 1 there.
ULONG COrvObx1::AddRef()
{
    if (m_pOrvObx1 == nullptr) {
        LogErrorDev("COrvObx1::AddRef - Not Initialized - Failed");
        return 0;
    }
    m_pOrvObx1->AddRef();
    return ++m_nRefs;
}

ULONG COrvObx1::Release()
{
    if (m_pOrvObx1 == nullptr) {
        LogErrorDev("COrvObx1::Release - Not Initialized - Failed");
        return 0;
    }
    m_pOrvObx1->Release();
    // At 0 the interface is forgotten but m_pUnknown is kept, so QueryInterface can take the
    // interface again without a new object.
    if (--m_nRefs == 0)
        m_pOrvObx1 = nullptr;
    return m_nRefs;
}

HRESULT COrvObx1::MySetLogLocking(BOOL in_bLogLocking)
{
    // Only exactly FALSE or TRUE are accepted; for example 2 gives E_INVALIDARG and leaves the
    // stored value unchanged.
    if (in_bLogLocking != FALSE && in_bLogLocking != TRUE) {
        LogErrorDev("COrvObx1::MySetLogLocking - Invalid in_bLogLocking");
        return LastHrSet(E_INVALIDARG);
    }
    m_bLogLocking = in_bLogLocking;
    return LastHrSet(S_OK);
}

template <class F>
HRESULT COrvObx1::Forward(const char* in_pszName, F&& fnCall) noexcept
{
    try {
        if (m_pOrvObx1 == nullptr) {
            LogErrorDev("%s - Not Initialized - Failed", in_pszName);
            return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
        }
        // Called synchronously, so lambdas capturing arguments by reference are valid; success and
        // failure alike are stored by LastHrSet below.
        const HRESULT hr = fnCall(*m_pOrvObx1);
        if (FAILED(hr)) {
            // For example 0x80041003 is logged as "Failure 80041003h [Code = 4099]", the code
            // being the low 16 bits.
            LogErrorDev("%s - Failure %Xh [Code = %lu]", in_pszName, static_cast<unsigned>(hr),
                        static_cast<unsigned long>(HRESULT_CODE(hr)));
        }
        return LastHrSet(hr);
    } catch (...) {
        LogErrorDev("%s - Unexpected Exception - Failed", in_pszName);
        return LastHrSet(E_UNEXPECTED);
    }
}

// The wrapper checks no argument of any forwarder; pointers, buffers and sizes reach the server
// unchanged, so their rules are the server's.
HRESULT COrvObx1::Cancel()
{
    return Forward("COrvObx1::Cancel", [&](IOrvObx1& obx) { return obx.Cancel(); });
}

HRESULT COrvObx1::DeleteClientBuffer(BYTE* inout_pbyClientBuffer)
{
    return Forward("COrvObx1::DeleteClientBuffer",
                   [&](IOrvObx1& obx) { return obx.DeleteClientBuffer(inout_pbyClientBuffer); });
}

HRESULT COrvObx1::Disable()
{
    return Forward("COrvObx1::Disable", [&](IOrvObx1& obx) { return obx.Disable(); });
}

HRESULT COrvObx1::Enable()
{
    return Forward("COrvObx1::Enable", [&](IOrvObx1& obx) { return obx.Enable(); });
}

HRESULT COrvObx1::GetCommRate(DWORD* inout_pdwCommRate)
{
    return Forward("COrvObx1::GetCommRate", [&](IOrvObx1& obx) { return obx.GetCommRate(inout_pdwCommRate); });
}

HRESULT COrvObx1::GetConnectHeaders(WCHAR* out_pwszHeaderName, DWORD* inout_pdwHeaderName, WCHAR* out_pwszHeaderWho,
                                    DWORD* inout_pdwHeaderWho)
{
    return Forward("COrvObx1::GetConnectHeaders", [&](IOrvObx1& obx) {
        return obx.GetConnectHeaders(out_pwszHeaderName, inout_pdwHeaderName, out_pwszHeaderWho, inout_pdwHeaderWho);
    });
}

HRESULT COrvObx1::GetDeviceInformation(OrvObx1DeviceInfo* out_porvobx1deviceinfo)
{
    return Forward("COrvObx1::GetDeviceInformation",
                   [&](IOrvObx1& obx) { return obx.GetDeviceInformation(out_porvobx1deviceinfo); });
}

HRESULT COrvObx1::GetEvent(DWORD* out_pdwEvent)
{
    return Forward("COrvObx1::GetEvent", [&](IOrvObx1& obx) { return obx.GetEvent(out_pdwEvent); });
}

HRESULT COrvObx1::Initialize(DWORD in_dwId, const WCHAR* in_pwszDeviceName, HANDLE in_hEvent, UINT in_uMessage,
                             DWORD in_dwFlags)
{
    return Forward("COrvObx1::Initialize", [&](IOrvObx1& obx) {
        return obx.Initialize(in_dwId, in_pwszDeviceName, in_hEvent, in_uMessage, in_dwFlags);
    });
}

HRESULT COrvObx1::PutConnectHeaders(const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderWho)
{
    return Forward("COrvObx1::PutConnectHeaders",
                   [&](IOrvObx1& obx) { return obx.PutConnectHeaders(in_pcwszHeaderName, in_pcwszHeaderWho); });
}

HRESULT COrvObx1::PutObjectBufferAndHeaders(const BYTE* in_pbyClientBuffer, DWORD in_dwClientBuffer,
                                            const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderType,
                                            const DWORD* in_pdwHeaderLen)
{
    return Forward("COrvObx1::PutObjectBufferAndHeaders", [&](IOrvObx1& obx) {
        return obx.PutObjectBufferAndHeaders(in_pbyClientBuffer, in_dwClientBuffer, in_pcwszHeaderName,
                                             in_pcwszHeaderType, in_pdwHeaderLen);
    });
}

HRESULT COrvObx1::PutObjectFileAndHeaders(const WCHAR* in_pcwszFileName, const WCHAR* in_pcwszHeaderName,
                                          const WCHAR* in_pcwszHeaderType, const DWORD* in_pdwHeaderLen)
{
    return Forward("COrvObx1::PutObjectFileAndHeaders", [&](IOrvObx1& obx) {
        return obx.PutObjectFileAndHeaders(in_pcwszFileName, in_pcwszHeaderName, in_pcwszHeaderType,
                                           in_pdwHeaderLen);
    });
}

HRESULT COrvObx1::SetCommRate(DWORD in_dwCommRate)
{
    return Forward("COrvObx1::SetCommRate", [&](IOrvObx1& obx) { return obx.SetCommRate(in_dwCommRate); });
}

HRESULT COrvObx1::SetupObjectBuffer(BYTE** inout_ppbyClientBuffer, DWORD* out_pdwClientBuffer,
                                    WCHAR* out_pwszHeaderName, DWORD* inout_pdwHeaderName,
                                    WCHAR* out_pwszHeaderType, DWORD* inout_pdwHeaderType, DWORD* out_dwHeaderLen)
{
    return Forward("COrvObx1::SetupObjectBuffer", [&](IOrvObx1& obx) {
        return obx.SetupObjectBuffer(inout_ppbyClientBuffer, out_pdwClientBuffer, out_pwszHeaderName,
                                     inout_pdwHeaderName, out_pwszHeaderType, inout_pdwHeaderType, out_dwHeaderLen);
    });
}

HRESULT COrvObx1::SetupObjectFile(const WCHAR* in_pcwszFileName, WCHAR* out_pwszHeaderName,
                                  DWORD* inout_pdwHeaderName, WCHAR* out_pwszHeaderType, DWORD* inout_pdwHeaderType,
                                  DWORD* out_dwHeaderLen)
{
    return Forward("COrvObx1::SetupObjectFile", [&](IOrvObx1& obx) {
        return obx.SetupObjectFile(in_pcwszFileName, out_pwszHeaderName, inout_pdwHeaderName, out_pwszHeaderType,
                                   inout_pdwHeaderType, out_dwHeaderLen);
    });
}

HRESULT COrvObx1::WriteUsdTestCommand(DWORD in_dwTestCommand)
{
    return Forward("COrvObx1::WriteUsdTestCommand",
                   [&](IOrvObx1& obx) { return obx.WriteUsdTestCommand(in_dwTestCommand); });
}
