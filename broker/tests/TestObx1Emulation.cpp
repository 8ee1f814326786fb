// The tests' emulation of the OBEX server: a COM server of the OBEX server's class whose object
// answers every IOrvObx1 method as ObxScript says, logs the calls the broker makes and hands out
// the events and objects the test queues there. Registered in place of OrvObx1.so, it lets the
// broker's state machine meet every event in every state.
#include "comserver/ComServerMain.h"
#include "comserver/UsdCF.h"
#include "common/LogClient.h"
#include "obex/IOrvObx1.h"

#include "ObxScript.h"

#include <cstdio>
#include <new>
#include <string>

ORV_LOG_MODULE_TEXT("ORVTSTOBX1");

namespace {

// The test texts are ASCII.
std::string Narrow(const WCHAR* pwsz)
{
    std::string str;
    // A null pointer gives an empty string, and any unit from 0x80 up is logged as '?'.
    for (; pwsz != nullptr && *pwsz != 0; ++pwsz)
        str += *pwsz < 0x80 ? static_cast<char>(*pwsz) : '?';
    return str;
}

std::string Hex(const BYTE* pby, DWORD cb)
{
    std::string str;
    char szByte[3];
    for (DWORD i = 0; i < cb; ++i) {
        // Two hex digits and the terminator fill szByte exactly; the bytes 0x0A and 0xFF are
        // logged as "0AFF".
        std::snprintf(szByte, sizeof szByte, "%02X", pby[i]);
        str += szByte;
    }
    return str;
}

HRESULT Logged(const std::string& strMethod, const std::string& strArguments = {})
{
    // Logged as "Cancel" with no arguments or "SetCommRate(9600)" with them; the result is looked
    // up by the bare name, so one SetResult applies whatever the arguments.
    ObxScript::LogCall(strArguments.empty() ? strMethod : strMethod + "(" + strArguments + ")");
    return ObxScript::Result(strMethod);
}

class CObx1Emulation final : public IOrvObx1 {
public:
    CObx1Emulation()
    {
        // Paired with Main::Release and ObjectGone in the destructor, so LiveObjects counts the
        // emulation's objects that are still alive.
        Main::AddRef();
        ObxScript::ObjectMade();
    }
    CObx1Emulation(const CObx1Emulation&) = delete;
    CObx1Emulation& operator=(const CObx1Emulation&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        // Only IUnknown and IOrvObx1 are answered, both with the same pointer.
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IOrvObx1)) {
            *ppvObject = nullptr;
            return E_NOINTERFACE;
        }
        *ppvObject = static_cast<IOrvObx1*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG nRefs = --m_nRefs;
        if (nRefs == 0) {
            // Logged before deletion, so the tests see the object's end in order with the other
            // calls.
            ObxScript::LogCall("Released");
            delete this;
        }
        return nRefs;
    }

    HRESULT Cancel() override { return Logged("Cancel"); }
    HRESULT DeleteClientBuffer(BYTE* inout_pbyClientBuffer) override
    {
        // A failing scripted result returns before the buffer is looked up, so the buffer stays
        // held.
        const HRESULT hr = Logged("DeleteClientBuffer");
        if (FAILED(hr))
            return hr;
        return ObxScript::ReturnBuffer(inout_pbyClientBuffer) ? S_OK : E_INVALIDARG;
    }
    HRESULT Disable() override { return Logged("Disable"); }
    HRESULT Enable() override { return Logged("Enable"); }
    // Each method answering E_NOTIMPL is neither logged nor scripted.
    HRESULT GetCommRate(DWORD*) override { return E_NOTIMPL; }
    HRESULT GetConnectHeaders(WCHAR* out_pwszHeaderName, DWORD* inout_pdwHeaderName, WCHAR* out_pwszHeaderWho,
                              DWORD* inout_pdwHeaderWho) override
    {
        const HRESULT hr = Logged("GetConnectHeaders");
        if (FAILED(hr))
            return hr;
        const std::u16string strName = ObxScript::ConnectName();
        // The sizes are in bytes: the Name "S1" needs (2 + 1) * sizeof(WCHAR), and Who needs room
        // for its terminator alone.
        if (out_pwszHeaderName == nullptr || out_pwszHeaderWho == nullptr || inout_pdwHeaderName == nullptr ||
            inout_pdwHeaderWho == nullptr || *inout_pdwHeaderName < (strName.size() + 1) * sizeof(WCHAR) ||
            *inout_pdwHeaderWho < sizeof(WCHAR))
            return E_INVALIDARG;
        strName.copy(out_pwszHeaderName, strName.size());
        out_pwszHeaderName[strName.size()] = 0;
        // Who always comes back empty.
        out_pwszHeaderWho[0] = 0;
        return S_OK;
    }
    HRESULT GetDeviceInformation(OrvObx1DeviceInfo*) override { return E_NOTIMPL; }
    HRESULT GetEvent(DWORD* out_pdwEvent) override
    {
        // Not logged; on a failing result the caller's event is left untouched.
        const HRESULT hr = ObxScript::Result("GetEvent");
        if (SUCCEEDED(hr))
            *out_pdwEvent = ObxScript::TakeEvent();
        return hr;
    }
    HRESULT Initialize(DWORD in_dwId, const WCHAR* in_pwszDeviceName, HANDLE in_hEvent, UINT in_uMessage,
                       DWORD in_dwFlags) override
    {
        // A null event and a zero message leave their fields empty, for example
        // "Initialize(1,Image\0000,,message,0)".
        return Logged("Initialize", std::to_string(in_dwId) + "," + Narrow(in_pwszDeviceName) + "," +
                                        (in_hEvent != nullptr ? "event" : "") + "," +
                                        (in_uMessage != 0 ? "message" : "") + "," + std::to_string(in_dwFlags));
    }
    HRESULT PutConnectHeaders(const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderWho) override
    {
        return Logged("PutConnectHeaders", Narrow(in_pcwszHeaderName) + "," + Narrow(in_pcwszHeaderWho));
    }
    // Logged as the answer travels: the Length header and the body.
    HRESULT PutObjectBufferAndHeaders(const BYTE* in_pbyClientBuffer, DWORD in_dwClientBuffer,
                                      const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderType,
                                      const DWORD* in_pdwHeaderLen) override
    {
        // "-" stands for no Length header; a Length of 4 with the body 01 02 03 04 is logged as
        // "PutObjectBufferAndHeaders(4,01020304)", and ",names" is added when either text header
        // is given.
        std::string strAnswer = in_pdwHeaderLen != nullptr ? std::to_string(*in_pdwHeaderLen) : "-";
        if (in_pbyClientBuffer != nullptr)
            strAnswer += "," + Hex(in_pbyClientBuffer, in_dwClientBuffer);
        if (in_pcwszHeaderName != nullptr || in_pcwszHeaderType != nullptr)
            strAnswer += ",names";
        return Logged("PutObjectBufferAndHeaders", strAnswer);
    }
    HRESULT PutObjectFileAndHeaders(const WCHAR*, const WCHAR*, const WCHAR*, const DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT SetCommRate(DWORD in_dwCommRate) override { return Logged("SetCommRate", std::to_string(in_dwCommRate)); }
    HRESULT SetupObjectBuffer(BYTE** inout_ppbyClientBuffer, DWORD* out_pdwClientBuffer, WCHAR* out_pwszHeaderName,
                              DWORD* inout_pdwHeaderName, WCHAR* out_pwszHeaderType, DWORD* inout_pdwHeaderType,
                              DWORD* out_dwHeaderLen) override
    {
        // Logged and checked against the script before the arguments are validated, so a scripted
        // failure wins even over bad arguments.
        const HRESULT hr = Logged("SetupObjectBuffer");
        if (FAILED(hr))
            return hr;
        // The server writes up to 33 units into each text.
        if (inout_ppbyClientBuffer == nullptr || out_pdwClientBuffer == nullptr || out_pwszHeaderName == nullptr ||
            inout_pdwHeaderName == nullptr || *inout_pdwHeaderName < 33 || out_pwszHeaderType == nullptr ||
            inout_pdwHeaderType == nullptr || *inout_pdwHeaderType < 33 || out_dwHeaderLen == nullptr)
            return E_INVALIDARG;
        // Only the client's pointers are kept; DeliverObject writes through them later, so they
        // must stay valid until the object is delivered.
        ObxScript::SetupObject({inout_ppbyClientBuffer, out_pdwClientBuffer, out_pwszHeaderName, *inout_pdwHeaderName,
                                out_pwszHeaderType, *inout_pdwHeaderType, out_dwHeaderLen});
        return S_OK;
    }
    HRESULT SetupObjectFile(const WCHAR*, WCHAR*, DWORD*, WCHAR*, DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT WriteUsdTestCommand(DWORD) override { return E_NOTIMPL; }

private:
    ~CObx1Emulation()
    {
        // The client now owns the buffers still handed out, as it would with the real server.
        ObxScript::HandOverHeldBuffers();
        ObxScript::ObjectGone();
        Main::Release();
    }

    // Starts at 1 for the reference that NewObx1Emulation hands out.
    ULONG m_nRefs = 1;
};

HRESULT NewObx1Emulation(IUnknown*, const UsdCF&, IUnknown** out_ppUnknown)
{
    // Lets a test make creation fail before any object exists; creation itself is not logged.
    const HRESULT hr = ObxScript::Result("CreateInstance");
    if (FAILED(hr))
        return hr;
    // The nothrow form turns an allocation failure into E_OUTOFMEMORY instead of an exception.
    CObx1Emulation* const pObject = new (std::nothrow) CObx1Emulation;
    if (pObject == nullptr)
        return E_OUTOFMEMORY;
    *out_ppUnknown = pObject;
    return S_OK;
}

constexpr const IID* g_apiidAccepted[] = {&IID_IOrvObx1};
// The factory accepts only IID_IOrvObx1 and never allows aggregation.
constexpr UsdCFKind g_kind = {"ObxCF   ", g_apiidAccepted, EAggregation::Never, &NewObx1Emulation};

} // namespace

// Registered under CLSID_Obx1, the real server's class, so once the emulation is registered the
// broker's requests for that class create the emulation.
const ComServerInfo g_ComServerInfo = {
    CLSID_Obx1, "OrvTstObx1 OBEX Server Emulation", "OrvTstObx1.dll", EDebugSettings::None, {}, g_kind,
};
