/*
 * Implements the device control object, which only keeps a port name. Initialize stores the name
 * once, and GetMyDevicePortName copies it back, terminator included, into the caller's buffer.
 * Instances come from a factory function that uses nothrow new. Every other method returns through
 * m_object.NotImplemented without looking at its arguments.
 */
#include "stiemu/OrvStiDevCon.h"

#include "comserver/UsdCF.h"

#include <algorithm>
#include <new>

namespace {

HRESULT NewOrvStiDevCon(IUnknown*, const UsdCF& factory, IUnknown** out_ppUnknown)
{
    // nothrow new turns lack of memory into E_OUTOFMEMORY; the outer object argument is not used
    // here.
    OrvStiDevCon* const pDevCon = new (std::nothrow) OrvStiDevCon(factory.GetLogLocking());
    if (pDevCon == nullptr) {
        LogErrorDev("OrvStiDevConCF::CreateInstance - New OrvStiDevCon Failed");
        return E_OUTOFMEMORY;
    }
    *out_ppUnknown = pDevCon;
    return S_OK;
}

// IID_IStiDeviceControl is the only interface listed as accepted by the factory kind.
constexpr const IID* g_apiidAccepted[] = {&IID_IStiDeviceControl};

} // namespace

const UsdCFKind OrvStiDevCon::CF_KIND = {"OrvStiDevConCF", g_apiidAccepted, EAggregation::IUnknownOnly,
                                         &NewOrvStiDevCon};

OrvStiDevCon::OrvStiDevCon(BOOL in_bLogLocking)
    : CStiUnknown(IID_IStiDeviceControl, "OrvStiDevCon", in_bLogLocking)
{
}

HRESULT OrvStiDevCon::Initialize(DWORD, DWORD, const WCHAR* pwszPortName, DWORD)
{
    return m_object.Run("Initialize", [&] {
        // A second Initialize fails and keeps the first port name.
        if (m_bInitialized) {
            LogErrorDev("%s::Initialize - Already Initialized - Failed", m_object.LogName());
            ThrowHr(HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
        }
        if (pwszPortName == nullptr) {
            LogErrorDev("%s::Initialize - Invalid pwszPortName", m_object.LogName());
            ThrowHr(E_INVALIDARG);
        }
        // The name is copied, so the caller's string need not outlive the call.
        m_wstrPortName = pwszPortName;
        m_bInitialized = true;
        return S_OK;
    });
}

HRESULT OrvStiDevCon::RawReadData(void*, DWORD*, OVERLAPPED*)
{
    return m_object.NotImplemented("RawReadData");
}

HRESULT OrvStiDevCon::RawWriteData(void*, DWORD, OVERLAPPED*)
{
    return m_object.NotImplemented("RawWriteData");
}

HRESULT OrvStiDevCon::RawReadCommand(void*, DWORD*, OVERLAPPED*)
{
    return m_object.NotImplemented("RawReadCommand");
}

HRESULT OrvStiDevCon::RawWriteCommand(void*, DWORD, OVERLAPPED*)
{
    return m_object.NotImplemented("RawWriteCommand");
}

HRESULT OrvStiDevCon::RawDeviceControl(DWORD, void*, DWORD, void*, DWORD, DWORD*)
{
    return m_object.NotImplemented("RawDeviceControl");
}

HRESULT OrvStiDevCon::GetLastError(DWORD*)
{
    return m_object.NotImplemented("GetLastError");
}

HRESULT OrvStiDevCon::GetMyDevicePortName(WCHAR* lpszDevicePath, DWORD cwDevicePathSize)
{
    return m_object.Run("GetMyDevicePortName", [&] {
        if (lpszDevicePath == nullptr) {
            LogErrorDev("%s::GetMyDevicePortName - Invalid lpszDevicePath", m_object.LogName());
            ThrowHr(E_INVALIDARG);
        }
        // A null buffer is reported before the initialisation check, so it fails with E_INVALIDARG
        // even on an object that was never initialised.
        m_object.CheckInitialized("GetMyDevicePortName", m_bInitialized);
        // The size counts characters, terminator included. Example: the name "COM1" has 4
        // characters and needs at least 5; with cwDevicePathSize 4, the test 4 >= 4 is true and
        // the call fails.
        if (m_wstrPortName.size() >= cwDevicePathSize) {
            LogErrorDev("%s::GetMyDevicePortName - Invalid cwDevicePathSize", m_object.LogName());
            ThrowHr(E_INVALIDARG);
        }
        // size() + 1 characters are copied so the terminator goes along; on any earlier failure
        // the buffer is left untouched.
        std::copy_n(m_wstrPortName.c_str(), m_wstrPortName.size() + 1, lpszDevicePath);
        return S_OK;
    });
}

HRESULT OrvStiDevCon::GetMyDeviceHandle(HANDLE*)
{
    return m_object.NotImplemented("GetMyDeviceHandle");
}

HRESULT OrvStiDevCon::GetMyDeviceOpenMode(DWORD*)
{
    return m_object.NotImplemented("GetMyDeviceOpenMode");
}

HRESULT OrvStiDevCon::WriteToErrorLog(DWORD, const WCHAR*, DWORD)
{
    return m_object.NotImplemented("WriteToErrorLog");
}
