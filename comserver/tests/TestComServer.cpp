// A COM server of the tests built on the skeleton: one class whose object implements IStiUSD
// (every method answers E_NOTIMPL) and may be aggregated through its own unknown.
#include "comserver/ComServerMain.h"
#include "comserver/Sti.h"
#include "comserver/UsdCF.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include "TestComServer.h"

#include <new>

ORV_LOG_MODULE_TEXT("ORVTSTCOM.SO");

namespace {

// The object's IStiUSD methods take their IUnknown side from m_pUnkOuter: alone, that is its own
// m_inner, so the object counts its own references; aggregated, it is the outer object, and only
// m_inner counts this object's life.
class CTestUsd final : public IStiUSD {
public:
    // Main::AddRef here and Main::Release in the destructor count each live object against the
    // server, for as long as the object lives.
    explicit CTestUsd(IUnknown* pUnkOuter) : m_pUnkOuter(pUnkOuter != nullptr ? pUnkOuter : &m_inner)
    {
        Main::AddRef();
    }
    CTestUsd(const CTestUsd&) = delete;
    CTestUsd& operator=(const CTestUsd&) = delete;

    IUnknown* Inner() { return &m_inner; }

    // IStiUSD's unknown is the outer object's.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        return m_pUnkOuter->QueryInterface(riid, ppvObject);
    }
    ULONG AddRef() override { return m_pUnkOuter->AddRef(); }
    ULONG Release() override { return m_pUnkOuter->Release(); }

    HRESULT Initialize(IStiDeviceControl*, DWORD, HKEY) override { return E_NOTIMPL; }
    HRESULT GetCapabilities(STI_USD_CAPS*) override { return E_NOTIMPL; }
    HRESULT GetStatus(STI_DEVICE_STATUS*) override { return E_NOTIMPL; }
    HRESULT DeviceReset() override { return E_NOTIMPL; }
    HRESULT Diagnostic(STI_DIAG*) override { return E_NOTIMPL; }
    HRESULT Escape(DWORD, void*, DWORD, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetLastError(DWORD*) override { return E_NOTIMPL; }
    HRESULT LockDevice() override { return E_NOTIMPL; }
    HRESULT UnLockDevice() override { return E_NOTIMPL; }
    HRESULT RawReadData(void*, DWORD*, OVERLAPPED*) override { return E_NOTIMPL; }
    HRESULT RawWriteData(void*, DWORD, OVERLAPPED*) override { return E_NOTIMPL; }
    HRESULT RawReadCommand(void*, DWORD*, OVERLAPPED*) override { return E_NOTIMPL; }
    HRESULT RawWriteCommand(void*, DWORD, OVERLAPPED*) override { return E_NOTIMPL; }
    HRESULT SetNotificationHandle(HANDLE) override { return E_NOTIMPL; }
    HRESULT GetNotificationData(STINOTIFY*) override { return E_NOTIMPL; }
    HRESULT GetLastErrorInfo(STI_ERROR_INFOW*) override { return E_NOTIMPL; }

private:
    // The object's own unknown, which counts its references.
    class CInner final : public IUnknown {
    public:
        explicit CInner(CTestUsd& owner) : m_owner(owner) {}
        HRESULT QueryInterface(REFIID riid, void** ppvObject) override
        {
            // A null out pointer is answered with E_NOINTERFACE, not E_POINTER, and nothing is
            // written.
            if (ppvObject == nullptr)
                return E_NOINTERFACE;
            // Asked for IUnknown, the inner hands out itself, never the outer object, so an
            // aggregating object keeps a way to reach and release this one; asked for IStiUSD, it
            // hands out the owner, whose unknown then leads to the outer object.
            if (IsEqualGUID(riid, IID_IUnknown))
                *ppvObject = static_cast<IUnknown*>(this);
            else if (IsEqualGUID(riid, IID_IStiUSD))
                *ppvObject = static_cast<IStiUSD*>(&m_owner);
            else {
                *ppvObject = nullptr;
                return E_NOINTERFACE;
            }
            AddRef();
            return S_OK;
        }
        ULONG AddRef() override { return ++m_nRefs; }
        // When the count reaches 0 the whole CTestUsd, m_inner included, is deleted; the returned
        // count was read before the delete.
        ULONG Release() override
        {
            const ULONG nRefs = --m_nRefs;
            if (nRefs == 0)
                delete &m_owner;
            return nRefs;
        }

    private:
        CTestUsd& m_owner;
        // Starts at 1 for the reference NewTestUsd hands out through Inner(), so the creator owns
        // the object without a further AddRef.
        ULONG m_nRefs = 1;
    };

    // Private, so the object ends only through m_inner's Release, which as a nested class may call
    // it.
    ~CTestUsd() { Main::Release(); }

    CInner m_inner{*this};
    IUnknown* const m_pUnkOuter;
};

// Hands out the inner unknown, not IStiUSD, with its one starting reference; pUnkOuter is passed
// through unchecked.
HRESULT NewTestUsd(IUnknown* pUnkOuter, const UsdCF&, IUnknown** out_ppUnknown)
{
    CTestUsd* const pObject = new (std::nothrow) CTestUsd(pUnkOuter);
    if (pObject == nullptr) {
        LogErrorDev("UsdCF   ::CreateInstance - New Usd Failed");
        return E_OUTOFMEMORY;
    }
    *out_ppUnknown = pObject->Inner();
    return S_OK;
}

// The kind accepts IStiUSD alone, and EAggregation::IUnknownOnly matches NewTestUsd handing out
// the inner unknown.
constexpr const IID* g_apiidAccepted[] = {&IID_IStiUSD};
constexpr UsdCFKind g_kind = {"UsdCF   ", g_apiidAccepted, EAggregation::IUnknownOnly, &NewTestUsd};
// The named values the server description carries, PollPeriod 3000 and DisableDelay 1500.
constexpr ComServerValue g_aValues[] = {{"PollPeriod", 3000}, {"DisableDelay", 1500}};

} // namespace

// Ties together the class number from TestComServer.h, the description and file name, reading
// debug settings, the values above and the kind.
const ComServerInfo g_ComServerInfo = {
    CLSID_OrvTestUsd, "OrvTstCom Test USD Server", "OrvTstCom.dll", EDebugSettings::Read, g_aValues, g_kind,
};
