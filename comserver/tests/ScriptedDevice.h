// The scripted device of the tests: what both the tests' still-image emulation (an IStiDevice) and
// the tests' still-image driver (an IStiUSD) answer, following StiScript. Every call is logged
// there with its arguments and answers the result scripted for it. Command blocks of 8 bytes go to
// the script's transport; raw data reads hand out its received blocks (else the scripted bytes),
// raw data writes are handed to it. The two interfaces differ in Initialize, GetCapabilities,
// LockDevice and the notification calls, which each adds.
#pragma once

#include <orv/platform/Com.h>
#include <orv/platform/Unicode.h>

#include "StiScript.h"
#include "comserver/Sti.h"
#include "transport/UsdCommandBlock.h"
#include "transport/UsdEvent1.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace StiScript {

// Converts a wide string for the call log; a null pointer and a failed conversion both log as "?".
inline std::string Narrow(const WCHAR* pwsz)
{
    std::string str;
    if (pwsz == nullptr || OrvUtf16ToUtf8(pwsz, str) != ERROR_SUCCESS)
        return "?";
    return str;
}

// Formats bytes as upper-case two-digit hex separated by single spaces, for example {0x80, 0x00,
// 0x07} gives "80 00 07"; zero bytes give an empty string.
inline std::string Hex(const void* pv, DWORD cb)
{
    std::string str;
    const auto* const pby = static_cast<const BYTE*>(pv);
    for (DWORD i = 0; i < cb; ++i) {
        char szByte[4];
        std::snprintf(szByte, sizeof szByte, i == 0 ? "%02X" : " %02X", static_cast<unsigned>(pby[i]));
        str += szByte;
    }
    return str;
}

// Logs the call and answers its scripted result.
inline HRESULT Answer(const std::string& strName, const std::string& strArgs = "")
{
    // The call is logged before its result is looked up, so it is recorded even when its scripted
    // result is a failure.
    LogCall(strName + "(" + strArgs + ")");
    return Result(strName);
}

// Reference counting of the scripted objects, which the script counts as live objects.
template <class TInterface>
class CObject : public TInterface {
public:
    // Each construction adds a live object to the script's count, and the destructor takes it away
    // again; the StiCli1 fixture checks that count returns to zero.
    explicit CObject(const IID& iid) : m_iid(iid) { ObjectMade(); }
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Answers only IID_IUnknown and the one interface given at construction, both with the same
    // pointer; a null out pointer gets E_NOINTERFACE and nothing is written.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_NOINTERFACE;
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, m_iid)) {
            *ppvObject = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *ppvObject = static_cast<TInterface*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_nRefs; }
    // Starts at 1 for the creator; the Release that reaches zero deletes the object through the
    // virtual destructor, and ObjectGone runs then.
    ULONG Release() override
    {
        const ULONG nRefs = --m_nRefs;
        if (nRefs == 0)
            delete this;
        return nRefs;
    }

protected:
    // Protected, so an object ends only through Release.
    virtual ~CObject() { ObjectGone(); }

private:
    const IID m_iid;
    ULONG m_nRefs = 1;
};

template <class TInterface>
class CScriptedDevice : public CObject<TInterface> {
public:
    explicit CScriptedDevice(const IID& iid) : CObject<TInterface>(iid) {}

    // Logs the size and mask the caller passed, then fills only the fields the mask asks for; with
    // both the online and events bits set, the record gets STI_ONLINESTATE_OPERATIONAL and a
    // polling interval of 3000, and every other field is left as the caller had it.
    HRESULT GetStatus(STI_DEVICE_STATUS* pDevStatus) override
    {
        const HRESULT hr =
            Answer("GetStatus", std::to_string(pDevStatus->dwSize) + "," + std::to_string(pDevStatus->StatusMask));
        if ((pDevStatus->StatusMask & STI_DEVSTATUS_ONLINE_STATE) != 0)
            pDevStatus->dwOnlineState = STI_ONLINESTATE_OPERATIONAL;
        if ((pDevStatus->StatusMask & STI_DEVSTATUS_EVENTS_STATE) != 0)
            pDevStatus->dwPollingInterval = 3000;
        return hr;
    }
    HRESULT DeviceReset() override { return Answer("DeviceReset"); }
    HRESULT Diagnostic(STI_DIAG* pBuffer) override { return Answer("Diagnostic", std::to_string(pBuffer->dwSize)); }
    HRESULT Escape(DWORD EscapeFunction, void* lpInData, DWORD cbInDataSize, void*, DWORD dwOutDataSize,
                   DWORD*) override
    {
        return Answer("Escape", std::to_string(EscapeFunction) + "," + Hex(lpInData, cbInDataSize) + "," +
                                    std::to_string(dwOutDataSize));
    }
    // 42 is written before the scripted result is taken, so even a failing answer leaves it set.
    HRESULT GetLastError(DWORD* pdwLastDeviceError) override
    {
        *pdwLastDeviceError = 42;
        return Answer("GetLastError");
    }
    HRESULT UnLockDevice() override { return Answer("UnLockDevice"); }
    HRESULT RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED*) override
    {
        // With no block waiting, a data read hands out scripted bytes just as RawReadCommand does.
        if (NextBlockSize() == 0)
            return Read("RawReadData", lpBuffer, lpdwNumberOfBytes);
        const HRESULT hr = Answer("RawReadData", std::to_string(*lpdwNumberOfBytes));
        if (FAILED(hr))
            return hr;
        // A size of 0 asks for the waiting block's size; nothing is taken.
        if (*lpdwNumberOfBytes == 0) {   // the size of the waiting block
            *lpdwNumberOfBytes = NextBlockSize();
            return hr;
        }
        // A buffer smaller than the waiting block fails and leaves the block queued; for example,
        // a 6-byte block and a 4-byte buffer fail, while an 8-byte buffer receives 6 bytes and its
        // size becomes 6.
        if (*lpdwNumberOfBytes < NextBlockSize())
            return E_INVALIDARG;
        std::vector<BYTE> abyBlock;
        TakeBlock(abyBlock);
        std::copy(abyBlock.begin(), abyBlock.end(), static_cast<BYTE*>(lpBuffer));
        *lpdwNumberOfBytes = static_cast<DWORD>(abyBlock.size());
        return hr;
    }
    HRESULT RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED*) override
    {
        // Only a successful scripted answer passes the bytes on to the script; a failing write
        // shows up only in the call log.
        const HRESULT hr = Answer("RawWriteData", Hex(lpBuffer, nNumberOfBytes));
        if (SUCCEEDED(hr)) {
            const auto* const pby = static_cast<const BYTE*>(lpBuffer);
            DataWritten(std::vector<BYTE>(pby, pby + nNumberOfBytes));
        }
        return hr;
    }
    HRESULT RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED*) override
    {
        return Read("RawReadCommand", lpBuffer, lpdwNumberOfBytes);
    }
    HRESULT RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) override
    {
        const HRESULT hr = Answer("RawWriteCommand", Hex(lpBuffer, nNumberOfBytes));
        // Only writes exactly the size of UsdCommandBlock are executed as commands; any other size
        // is logged and answered with its scripted result alone.
        if (FAILED(hr) || nNumberOfBytes != sizeof(UsdCommandBlock))
            return hr;
        return Execute(*static_cast<UsdCommandBlock*>(lpBuffer), lpOverlapped);
    }
    HRESULT GetLastErrorInfo(STI_ERROR_INFOW* pLastErrorInfo) override
    {
        // Like GetLastError, 42 is set whatever result the script gives.
        pLastErrorInfo->dwGenericError = 42;
        return Answer("GetLastErrorInfo");
    }

private:
    // A command block of the transport, answered in place.
    static HRESULT Execute(UsdCommandBlock& block, const OVERLAPPED* lpOverlapped)
    {
        // Each command code has its own scripted result, looked up without logging; a failing one
        // stops the command before it has any effect.
        const HRESULT hr = Result("Command " + std::to_string(block.dwCode));
        if (FAILED(hr))
            return hr;
        switch (block.dwCode) {
        case UsdCmdGetEvent:
            // The next queued event goes back in the block's value.
            block.dwValue = static_cast<DWORD>(TakeEvent());
            return S_OK;
        case UsdCmdEnable:
            // Enabling needs the caller's overlapped event; it becomes the notification handle
            // before the bridge starts and the enabled event is queued.
            if (lpOverlapped == nullptr || lpOverlapped->hEvent == nullptr)
                return E_INVALIDARG;
            SetNotification(lpOverlapped->hEvent);
            StartIrdaBridge();
            QueueEvents({UsdEvent1Enabled});
            return S_OK;
        case UsdCmdDisable:
            StopIrdaBridge();
            QueueEvents({UsdEvent1Disabled});
            return S_OK;
        case UsdCmdGetMaxOutBuf:
        case UsdCmdGetCommRate:
            // Both codes take their answer from the script into dwValue.
            block.dwValue = CommandAnswer(block.dwCode);
            return S_OK;
        default:
            return S_OK;
        }
    }

    // Hands out as many scripted bytes as the buffer holds.
    static HRESULT Read(const char* pszName, void* lpBuffer, DWORD* lpdwNumberOfBytes)
    {
        // The buffer's size is passed to TakeRead, and the bytes are taken before Answer, so a
        // failing scripted answer still uses them up; with four bytes queued, a 3-byte buffer gets
        // three now and leaves one for the next read.
        const std::vector<BYTE> abyData = TakeRead(*lpdwNumberOfBytes);
        std::copy(abyData.begin(), abyData.end(), static_cast<BYTE*>(lpBuffer));
        // The log shows the size asked for; afterwards the size holds the number of bytes handed
        // out.
        const HRESULT hr = Answer(pszName, std::to_string(*lpdwNumberOfBytes));
        *lpdwNumberOfBytes = static_cast<DWORD>(abyData.size());
        return hr;
    }
};

} // namespace StiScript
