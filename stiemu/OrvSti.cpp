/*
 * Implements the emulated IStillImageW service. Device entries are read through the DeviceEntry
 * readers into SDeviceInfo values, which NewDeviceRecords then packs into one task-memory block:
 * the STI_DEVICE_INFORMATIONW records first, then all their texts. GetDeviceList walks the subkeys
 * of ORVIO_STI_KEY while CDeviceListLock holds the checker's mutex, and it skips entries whose
 * reading throws CHrError. GetDeviceInfo packs one entry. CreateDevice builds an OrvStiDevice
 * through its factory and initialises it with the values Initialize stored. All three device
 * methods call CheckInitialized, so Initialize must have succeeded on the object first.
 */
#include "stiemu/OrvSti.h"

#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>

#include "comserver/UsdCF.h"
#include "common/HelpCo.h"
#include "common/HelpWc1.h"
#include "common/RegKey.h"
#include "common/UtilReg.h"
#include "iocheck/OrvIoSti.h"
#include "stiemu/DeviceEntry.h"
#include "stiemu/OrvStiDevice.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What GetDeviceInfo reads of one device entry.
struct SDeviceInfo {
    // Type in the high word and subtype in the low word, as DeviceEntryType builds them.
    DWORD dwType = 0;
    std::u16string wstrName;
    DWORD dwCapabilities = 0;
    std::u16string wstrVendor, wstrDescription, wstrPort, wstrLocalName;
};

// One device's entry as GetDeviceInfo reads it, in the entry's order.
SDeviceInfo ReadDevice(const char* pszLogName, const WCHAR* pwszDeviceName)
{
    const std::string strWhere = std::string(pszLogName) + "::GetDeviceInfo";
    // A name of STI_MAX_INTERNAL_NAME_LENGTH characters or more is refused here, because
    // NewDeviceRecords copies at most STI_MAX_INTERNAL_NAME_LENGTH - 1 characters into
    // szDeviceInternalName and relies on the zeroed record for the terminator.
    if (std::u16string_view(pwszDeviceName).size() >= STI_MAX_INTERNAL_NAME_LENGTH) {
        LogErrorDev("%s::GetDeviceInfo - Invalid pwszDeviceName", pszLogName);
        ThrowHr(E_INVALIDARG);
    }
    const std::string strKey = DeviceEntryKey(pwszDeviceName, strWhere);
    SDeviceInfo info;
    // The reads go in entry order, and the first failing read throws, so a caller never receives a
    // partly filled SDeviceInfo.
    info.dwType = DeviceEntryType(strKey);
    info.wstrName = pwszDeviceName;
    info.dwCapabilities = DeviceEntryDword(strKey, "Capabilities");
    info.wstrVendor = DeviceEntryWideText(strKey, "Vendor", strWhere);
    info.wstrDescription = DeviceEntryWideText(strKey, "DeviceDesc", strWhere);
    info.wstrPort = DeviceEntryWideText(strKey, "CreateFileName", strWhere);
    info.wstrLocalName = DeviceEntryWideText(strKey, "FriendlyName", strWhere);
    return info;
}

// The device of the list's entry (a subkey of the list's key) as ReadDevice reads it.
SDeviceInfo ReadListedDevice(const char* pszLogName, const char* pszSubKey)
{
    WCHAR wszDeviceName[MAX_PATH];
    // The device name is "Image\" followed by the subkey name; for example, subkey "0003" gives
    // L"Image\0003", which ReadDevice then turns back into a key.
    if (HelpMbsToWcs(wszDeviceName, (std::string("Image\\") + pszSubKey).c_str(), MAX_PATH) < 0) {
        LogErrorDev("%s::GetDeviceList - Invalid Device Name %s - Failed", pszLogName, pszSubKey);
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    return ReadDevice(pszLogName, wszDeviceName);
}

// Copies a text behind the records and answers where it went.
WCHAR* PutText(const std::u16string& wstr, WCHAR*& inout_pwszFree)
{
    WCHAR* const pwsz = inout_pwszFree;
    // The terminator is copied too, and the free pointer moves past it, so the next text starts
    // directly after. For example, "abc" uses 4 characters of the block.
    std::memcpy(pwsz, wstr.c_str(), (wstr.size() + 1) * sizeof(WCHAR));
    inout_pwszFree += wstr.size() + 1;
    return pwsz;
}

// The records of the devices followed by their texts, in one block of task memory; NULL when it
// cannot be had.
void* NewDeviceRecords(const std::vector<SDeviceInfo>& aDevices)
{
    // Each device adds its four text lengths plus 4 for their terminators. Example: texts of 3, 5,
    // 4 and 6 characters add (18 + 4) × sizeof(WCHAR) bytes, exactly what the four PutText calls
    // below consume.
    size_t cbBlock = aDevices.size() * sizeof(STI_DEVICE_INFORMATIONW);
    for (const SDeviceInfo& device : aDevices) {
        cbBlock += (device.wstrVendor.size() + device.wstrDescription.size() + device.wstrPort.size() +
                    device.wstrLocalName.size() + 4) * sizeof(WCHAR);
    }
    // A list without devices is a block as well: the caller frees what it was handed.
    auto* const aInfo = static_cast<STI_DEVICE_INFORMATIONW*>(CoTaskMemAlloc(cbBlock != 0 ? cbBlock : 1));
    if (aInfo == nullptr)
        return nullptr;
    // The texts begin right after the last record, so the records can be indexed as an array and
    // the block can be freed as a whole.
    auto* pwszFree = reinterpret_cast<WCHAR*>(aInfo + aDevices.size());
    for (size_t i = 0; i < aDevices.size(); ++i) {
        const SDeviceInfo& device = aDevices[i];
        STI_DEVICE_INFORMATIONW& info = aInfo[i];
        // Zero-filling first leaves all unset fields zero and gives szDeviceInternalName its
        // terminator, because std::u16string::copy writes none.
        info = STI_DEVICE_INFORMATIONW{};
        info.dwSize = sizeof info;
        info.DeviceType = device.dwType;
        device.wstrName.copy(info.szDeviceInternalName, STI_MAX_INTERNAL_NAME_LENGTH - 1);
        info.DeviceCapabilities.dwGeneric = device.dwCapabilities;
        info.pszVendorDescription = PutText(device.wstrVendor, pwszFree);
        info.pszDeviceDescription = PutText(device.wstrDescription, pwszFree);
        info.pszPortName = PutText(device.wstrPort, pwszFree);
        info.pszLocalName = PutText(device.wstrLocalName, pwszFree);
    }
    return aInfo;
}

// Holds the port checker's call mutex for one reading of the whole list. A checker call in
// progress, here or in another process, is waited for; a holder that died leaves it to us.
class CDeviceListLock {
public:
    explicit CDeviceListLock(const char* pszLogName) : m_pszLogName(pszLogName)
    {
        // With a name, CreateMutex opens the mutex if another process already created it; FALSE
        // means this call does not take ownership, which the wait below does.
        m_hMutex.Reset(CreateMutex(nullptr, FALSE, ORVIO_MUTEXNAME));
        if (!m_hMutex) {
            LogErrorApi("%s::GetDeviceList - CreateMutex Failed = %lu", m_pszLogName,
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        const DWORD dwWait = WaitForSingleObject(m_hMutex.Get(), INFINITE);
        // A WAIT_ABANDONED_0 result still grants ownership, but the list may have been left
        // half-written; GetDeviceList therefore tolerates unreadable entries.
        if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED_0) {
            LogErrorApi("%s::GetDeviceList - WaitForSingleObject Failed = %lu", m_pszLogName,
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
    }
    // The mutex is released when GetDeviceList's lambda ends, including when an exception leaves
    // it. If the constructor throws, this destructor does not run, so a mutex that was never
    // acquired is never released.
    ~CDeviceListLock()
    {
        if (!ReleaseMutex(m_hMutex.Get())) {
            LogErrorApi("%s::GetDeviceList - ReleaseMutex Failed = %lu", m_pszLogName,
                        static_cast<unsigned long>(GetLastError()));
        }
    }
    CDeviceListLock(const CDeviceListLock&) = delete;
    CDeviceListLock& operator=(const CDeviceListLock&) = delete;

private:
    const char* const m_pszLogName;
    CUniqueHandle m_hMutex;
};

HRESULT NewOrvSti(IUnknown*, const UsdCF& factory, IUnknown** out_ppUnknown)
{
    // nothrow new turns lack of memory into E_OUTOFMEMORY instead of an exception. The outer
    // object argument is not used here.
    OrvSti* const pSti = new (std::nothrow) OrvSti(factory.GetLogLocking());
    if (pSti == nullptr) {
        LogErrorDev("OrvStiCF::CreateInstance - New OrvSti Failed");
        return E_OUTOFMEMORY;
    }
    *out_ppUnknown = pSti;
    return S_OK;
}

// IID_IStillImageW is the only interface listed as accepted by the factory kind.
constexpr const IID* g_apiidAccepted[] = {&IID_IStillImageW};

} // namespace

const UsdCFKind OrvSti::CF_KIND = {"OrvStiCF", g_apiidAccepted, EAggregation::IUnknownOnly, &NewOrvSti};

OrvSti::OrvSti(BOOL in_bLogLocking) : CStiUnknown(IID_IStillImageW, "OrvSti  ", in_bLogLocking) {}

// StiCreateInstance started COM on the thread for the object.
OrvSti::~OrvSti()
{
    HelpCoUninitialize(FALSE, FALSE);
}

HRESULT OrvSti::Initialize(HINSTANCE hinst, DWORD dwVersion)
{
    return m_object.Run("Initialize", [&] {
        // A second Initialize fails and leaves the stored hinst and version as they were.
        if (m_bInitialized) {
            LogErrorDev("%s::Initialize - Already Initialized - Failed", m_object.LogName());
            ThrowHr(HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
        }
        // Only the exact STI_VERSION is accepted.
        if (dwVersion != STI_VERSION) {
            LogErrorDev("%s::Initialize - Requested STI Version = %lu <> Actual STI Version = %lu", m_object.LogName(),
                        static_cast<unsigned long>(dwVersion), static_cast<unsigned long>(STI_VERSION));
            ThrowHr(E_INVALIDARG);
        }
        m_hinst = hinst;
        m_dwVersion = dwVersion;
        m_bInitialized = true;
        return S_OK;
    });
}

HRESULT OrvSti::GetDeviceList(DWORD dwType, DWORD dwFlags, DWORD* pdwItemsReturned, void** ppBuffer)
{
    return m_object.Run("GetDeviceList", [&] {
        // Wrong dwType or dwFlags values are only logged; the list is still built from every
        // entry, whatever its type.
        if (dwType != StiDeviceTypeScanner)
            LogErrorDev("%s::GetDeviceList - Invalid dwType", m_object.LogName());
        if (dwFlags != 0)
            LogErrorDev("%s::GetDeviceList - Invalid dwFlags", m_object.LogName());
        if (ppBuffer == nullptr) {
            LogErrorDev("%s::GetDeviceList - Invalid ppBuffer", m_object.LogName());
            ThrowHr(E_INVALIDARG);
        }
        if (pdwItemsReturned == nullptr) {
            LogErrorDev("%s::GetDeviceList - Invalid pdwItemsReturned", m_object.LogName());
            ThrowHr(E_INVALIDARG);
        }
        *ppBuffer = nullptr;
        *pdwItemsReturned = 0;
        m_object.CheckInitialized("GetDeviceList", m_bInitialized);

        // The lock is taken before the key is opened and held until the lambda returns, so it
        // covers the count, the walk and every entry read.
        const CDeviceListLock lockList(m_object.LogName());
        CRegKey keyImage;
        const HRESULT hrOpen = UtilRegOpenKeyEx(HKEY_LOCAL_MACHINE, ORVIO_STI_KEY, 0, KEY_READ, keyImage.Receive(), TRUE);
        if (FAILED(hrOpen)) {
            LogErrorApi("OrvSti::GetDeviceList - UtilRegOpenKeyEx %s\\%s Failed = %lXh",
                        UtilRegDiagKey(HKEY_LOCAL_MACHINE), ORVIO_STI_KEY,
                        static_cast<unsigned long>(static_cast<DWORD>(hrOpen)));
            ThrowHr(hrOpen);
        }
        DWORD nSubKeys = 0;
        // The subkey count is taken once and bounds both the reserve and the walk.
        ThrowIfFailed(UtilRegQueryInfoKey(keyImage.Get(), nullptr, nullptr, nullptr, &nSubKeys, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, TRUE));
        std::vector<SDeviceInfo> aDevices;
        aDevices.reserve(nSubKeys);
        // Never more devices than were counted, whatever the walk meets.
        for (DWORD dwIndex = 0; dwIndex < nSubKeys; ++dwIndex) {
            char szSubKey[MAX_PATH];
            DWORD cchSubKey = sizeof szSubKey;
            FILETIME ftWritten{};
            const HRESULT hr = UtilRegEnumKeyEx(keyImage.Get(), dwIndex, szSubKey, &cchSubKey, nullptr, nullptr,
                                                nullptr, &ftWritten, TRUE);
            // An index past the last subkey ends the walk quietly, so finding fewer entries than
            // counted is not an error; any other enumeration failure fails the whole list.
            if (hr == UTILREG_HR_NO_MORE_ITEMS)
                break;
            ThrowIfFailed(hr);
            // An entry that cannot be read (written in part when its writer died, or edited by
            // hand) is passed over: it must not hide the devices of every other port.
            try {
                aDevices.push_back(ReadListedDevice(m_object.LogName(), szSubKey));
            } catch (const CHrError& e) {
                LogWarningDev("%s::GetDeviceList - Device Image\\%s Unreadable = %lXh - Ignored", m_object.LogName(),
                              szSubKey, static_cast<unsigned long>(static_cast<DWORD>(e.hr)));
            }
        }
        // With no readable entries, a block is still handed out, with a count of 0.
        void* const pvList = NewDeviceRecords(aDevices);
        if (pvList == nullptr) {
            LogErrorDev("%s::GetDeviceList - New STI_DEVICE_INFORMATIONW [] Failed", m_object.LogName());
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        *ppBuffer = pvList;
        *pdwItemsReturned = static_cast<DWORD>(aDevices.size());
        return S_OK;
    });
}

HRESULT OrvSti::GetDeviceInfo(WCHAR* pwszDeviceName, void** ppBuffer)
{
    return m_object.Run("GetDeviceInfo", [&] {
        if (pwszDeviceName == nullptr) {
            LogErrorDev("%s::GetDeviceInfo - Invalid pwszDeviceName", m_object.LogName());
            ThrowHr(E_INVALIDARG);
        }
        if (ppBuffer == nullptr) {
            LogErrorDev("%s::GetDeviceInfo - Invalid ppBuffer", m_object.LogName());
            ThrowHr(E_INVALIDARG);
        }
        *ppBuffer = nullptr;
        m_object.CheckInitialized("GetDeviceInfo", m_bInitialized);
        // Unlike in the list, a failure to read the entry here fails the call itself. The caller
        // frees the block with CoTaskMemFree.
        void* const pvInfo = NewDeviceRecords({ReadDevice(m_object.LogName(), pwszDeviceName)});
        if (pvInfo == nullptr) {
            LogErrorDev("%s::GetDeviceInfo - New STI_DEVICE_INFORMATIONW Failed", m_object.LogName());
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        *ppBuffer = pvInfo;
        return S_OK;
    });
}

HRESULT OrvSti::CreateDevice(WCHAR* pwszDeviceName, DWORD dwMode, IStiDevice** pDevice, IUnknown* punkOuter)
{
    return m_object.Run("CreateDevice", [&] {
        if (pwszDeviceName == nullptr) {
            LogErrorDev("%s::CreateDevice - Invalid pwszDeviceName", m_object.LogName());
            ThrowHr(E_INVALIDARG);
        }
        if (pDevice == nullptr) {
            LogErrorDev("%s::CreateDevice - Invalid pDevice", m_object.LogName());
            ThrowHr(E_INVALIDARG);
        }
        *pDevice = nullptr;
        m_object.CheckInitialized("CreateDevice", m_bInitialized);
        CUniqueComPtr<UsdCF> pFactory(StiNewFactory(OrvStiDevice::CF_KIND));
        if (!pFactory) {
            LogErrorDev("%s::CreateDevice - New OrvStiDeviceCF Failed", m_object.LogName());
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        CUniqueComPtr<IStiDevice> pNew;
        // The caller's outer object is passed on, so the device can be aggregated as its factory
        // kind allows.
        ThrowIfFailed(pFactory->CreateInstance(punkOuter, IID_IStiDevice, pNew.Receive()));
        // The factory is released as soon as the device exists; Initialize does not need it.
        pFactory.Reset();
        // The device gets the hinst and version stored by this service's Initialize. If the call
        // fails, pNew releases the device and *pDevice stays null.
        ThrowIfFailed(pNew->Initialize(m_hinst, pwszDeviceName, m_dwVersion, dwMode));
        *pDevice = pNew.Detach();
        return S_OK;
    });
}

HRESULT OrvSti::GetDeviceValue(WCHAR*, WCHAR*, DWORD*, BYTE*, DWORD*)
{
    // The arguments are not examined; the call only reports that it is not implemented.
    return m_object.NotImplemented("GetDeviceValue");
}

HRESULT OrvSti::SetDeviceValue(WCHAR*, WCHAR*, DWORD, BYTE*, DWORD)
{
    return m_object.NotImplemented("SetDeviceValue");
}

HRESULT OrvSti::GetSTILaunchInformation(WCHAR*, DWORD*, WCHAR*)
{
    return m_object.NotImplemented("GetSTILaunchInformation");
}

HRESULT OrvSti::RegisterLaunchApplication(WCHAR*, WCHAR*)
{
    return m_object.NotImplemented("RegisterLaunchApplication");
}

HRESULT OrvSti::UnregisterLaunchApplication(WCHAR*)
{
    return m_object.NotImplemented("UnregisterLaunchApplication");
}

HRESULT OrvSti::EnableHwNotifications(const WCHAR*, BOOL)
{
    return m_object.NotImplemented("EnableHwNotifications");
}

HRESULT OrvSti::GetHwNotificationState(const WCHAR*, BOOL*)
{
    return m_object.NotImplemented("GetHwNotificationState");
}

HRESULT OrvSti::RefreshDeviceBus(const WCHAR*)
{
    return m_object.NotImplemented("RefreshDeviceBus");
}

HRESULT OrvSti::LaunchApplicationForDevice(WCHAR*, WCHAR*, STINOTIFY*)
{
    return m_object.NotImplemented("LaunchApplicationForDevice");
}

HRESULT OrvSti::SetupDeviceParameters(STI_DEVICE_INFORMATIONW*)
{
    return m_object.NotImplemented("SetupDeviceParameters");
}

HRESULT OrvSti::WriteToErrorLog(DWORD, const WCHAR*)
{
    return m_object.NotImplemented("WriteToErrorLog");
}
