// The port checker tests' still-image emulation, built as OrvSti1.so beside them: StiCreateInstance
// hands out an IStillImageW whose GetDeviceList lists the system's device entries of the registry
// (HKEY_LOCAL_MACHINE "SOFTWARE\Orvane\Vellora\Shared\Image"): one record per entry whose values
// can be read, entries that cannot left out; the records and their texts in one block of task
// memory. The other methods are not implemented.
//
// Tests steer it through the environment:
//   ORV_TEST_STI=absent       StiCreateInstance fails, as where there is no still-image support
//   ORV_TEST_STI=nolist       GetDeviceList fails
//   ORV_TEST_STI_GATE=<fifo>  GetDeviceList first reads one byte from that FIFO, so that a test can
//                             hold a call of the checker in progress
#include <orv/platform/Guid.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Unicode.h>

#include "comserver/Sti.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Key under HKEY_LOCAL_MACHINE whose subkeys are the device entries.
constexpr const char* IMAGE_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\Image";

// True only when ORV_TEST_STI is set and equals the given mode exactly; an unset variable matches
// no mode.
bool Mode(std::string_view svMode)
{
    const char* const psz = std::getenv("ORV_TEST_STI");
    return psz != nullptr && svMode == psz;
}

void PassGate()
{
    const char* const pszGate = std::getenv("ORV_TEST_STI_GATE");
    if (pszGate == nullptr)
        return;
    // Opening a FIFO for reading blocks until a writer opens it, and the read then blocks until
    // one byte arrives. A test can therefore hold GetDeviceList until it writes. If the open
    // fails, there is no wait.
    const int fd = open(pszGate, O_RDONLY | O_CLOEXEC);
    char c = 0;
    if (fd >= 0 && read(fd, &c, 1) < 0)
        c = 0;
    if (fd >= 0)
        close(fd);
}

bool ReadSz(HKEY hKey, const char* pszValue, std::u16string& out_wstr)
{
    char szData[MAX_PATH] = {};
    DWORD dwType = REG_NONE;
    // One byte less than the buffer is offered, so the zeroed last byte always terminates the
    // text, even for a value stored without a terminator.
    DWORD cbData = sizeof szData - 1;
    // Succeeds only for a REG_SZ value read whole and converted from UTF-8 to UTF-16.
    return RegQueryValueEx(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(szData), &cbData) ==
               ERROR_SUCCESS &&
           dwType == REG_SZ && OrvUtf8ToUtf16(szData, out_wstr) == ERROR_SUCCESS;
}

bool ReadDword(HKEY hKey, const char* pszValue, DWORD& out_dw)
{
    DWORD dwType = REG_NONE;
    DWORD cbData = sizeof out_dw;
    // Only a value of type REG_DWORD counts; any other type makes the entry unreadable.
    return RegQueryValueEx(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(&out_dw), &cbData) ==
               ERROR_SUCCESS &&
           dwType == REG_DWORD;
}

struct SDevice {
    std::u16string wstrName;   // "Image\" and the entry's name
    DWORD dwType = 0;
    DWORD dwSubType = 0;
    std::u16string wstrVendor, wstrDescription, wstrPort, wstrLocalName;
};

bool ReadDevice(HKEY hImage, const char* pszSubKey, SDevice& out_device)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(hImage, pszSubKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    std::u16string wstrSubKey;
    // The chain stops at the first value that cannot be read, so every one of the six values must
    // be present with the right type.
    const bool bRead = OrvUtf8ToUtf16(pszSubKey, wstrSubKey) == ERROR_SUCCESS &&
                       ReadDword(hKey, "DeviceType", out_device.dwType) &&
                       ReadDword(hKey, "DeviceSubType", out_device.dwSubType) &&
                       ReadSz(hKey, "Vendor", out_device.wstrVendor) &&
                       ReadSz(hKey, "DeviceDesc", out_device.wstrDescription) &&
                       ReadSz(hKey, "CreateFileName", out_device.wstrPort) &&
                       ReadSz(hKey, "FriendlyName", out_device.wstrLocalName);
    RegCloseKey(hKey);
    // For an entry named "0007" this gives "Image\0007", 10 characters.
    out_device.wstrName = u"Image\\" + wstrSubKey;
    // The name and its terminator must fit szDeviceInternalName, which NewDeviceList fills by
    // memcpy without a further check.
    return bRead && out_device.wstrName.size() < STI_MAX_INTERNAL_NAME_LENGTH;
}

std::vector<SDevice> ReadDevices()
{
    std::vector<SDevice> aDevices;
    HKEY hImage = nullptr;
    // Without the Image key the list is empty, and GetDeviceList then succeeds with zero items.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, IMAGE_KEY, 0, KEY_READ, &hImage) != ERROR_SUCCESS)
        return aDevices;
    char szSubKey[MAX_PATH];
    DWORD cchSubKey = sizeof szSubKey;
    // RegEnumKeyEx overwrites cchSubKey with the name's length, so it is reset to the buffer size
    // before each call. The loop ends at the first index that is not answered with success.
    for (DWORD i = 0; RegEnumKeyEx(hImage, i, szSubKey, &cchSubKey, nullptr, nullptr, nullptr, nullptr) ==
                      ERROR_SUCCESS;
         ++i, cchSubKey = sizeof szSubKey) {
        SDevice device;
        // An unreadable entry is skipped, so the index of a device in the list can differ from its
        // subkey index.
        if (ReadDevice(hImage, szSubKey, device))
            aDevices.push_back(std::move(device));
    }
    RegCloseKey(hImage);
    return aDevices;
}

// Copies a text behind the records and answers where it went.
WCHAR* PutText(const std::u16string& wstr, WCHAR*& inout_pwszFree)
{
    WCHAR* const pwsz = inout_pwszFree;
    // Copies the terminator too and moves the free pointer past it. The caller must have reserved
    // that room in the block.
    std::memcpy(pwsz, wstr.c_str(), (wstr.size() + 1) * sizeof(WCHAR));
    inout_pwszFree += wstr.size() + 1;
    return pwsz;
}

HRESULT NewDeviceList(const std::vector<SDevice>& aDevices, void** ppBuffer)
{
    // The records come first, then four texts per device, each with a terminator, which is where
    // the 4 comes from. Example: texts of 3, 5, 4 and 4 characters take (16 + 4) × sizeof(WCHAR)
    // bytes after the records.
    size_t cbBlock = aDevices.size() * sizeof(STI_DEVICE_INFORMATIONW);
    for (const SDevice& device : aDevices) {
        cbBlock += (device.wstrVendor.size() + device.wstrDescription.size() + device.wstrPort.size() +
                    device.wstrLocalName.size() + 4) * sizeof(WCHAR);
    }
    auto* const aInfo = static_cast<STI_DEVICE_INFORMATIONW*>(CoTaskMemAlloc(cbBlock));
    if (aInfo == nullptr)
        return E_OUTOFMEMORY;
    // The texts start right behind the last record.
    auto* pwszFree = reinterpret_cast<WCHAR*>(aInfo + aDevices.size());
    for (size_t i = 0; i < aDevices.size(); ++i) {
        const SDevice& device = aDevices[i];
        STI_DEVICE_INFORMATIONW& info = aInfo[i];
        // Zeroes the record first, so fields this emulation does not fill read as 0.
        info = STI_DEVICE_INFORMATIONW{};
        info.dwSize = sizeof info;
        // Type in the high 16 bits, subtype in the low ones: type 1 and subtype 2 give 0x10002.
        info.DeviceType = device.dwType << 16 | device.dwSubType;
        std::memcpy(info.szDeviceInternalName, device.wstrName.c_str(), (device.wstrName.size() + 1) * sizeof(WCHAR));
        info.pszVendorDescription = PutText(device.wstrVendor, pwszFree);
        info.pszDeviceDescription = PutText(device.wstrDescription, pwszFree);
        info.pszPortName = PutText(device.wstrPort, pwszFree);
        info.pszLocalName = PutText(device.wstrLocalName, pwszFree);
    }
    *ppBuffer = aInfo;
    return S_OK;
}

class CDeviceList final : public IStillImageW {
public:
    // Answers only for IUnknown and IStillImageW, adding a reference for the caller.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IStillImageW)) {
            *ppvObject = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *ppvObject = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++m_nRefs; }
    // The object starts with one reference, the creator's. The last Release deletes it, and the
    // private destructor leaves that as the only way to destroy it.
    ULONG Release() override
    {
        const ULONG nRefs = --m_nRefs;
        if (nRefs == 0)
            delete this;
        return nRefs;
    }

    HRESULT Initialize(HINSTANCE, DWORD) override { return S_OK; }
    HRESULT GetDeviceList(DWORD, DWORD, DWORD* pdwItemsReturned, void** ppBuffer) override
    {
        // The gate comes before the mode check, so a held call waits even when the list is to
        // fail.
        PassGate();
        if (Mode("nolist"))
            return E_FAIL;
        try {
            const std::vector<SDevice> aDevices = ReadDevices();
            const HRESULT hr = NewDeviceList(aDevices, ppBuffer);
            // The item count is written only on success; on failure the caller's count is left as
            // it was.
            if (SUCCEEDED(hr))
                *pdwItemsReturned = static_cast<DWORD>(aDevices.size());
            return hr;
        } catch (...) {
            // Failures of the registry reading, strings and vector are turned into E_OUTOFMEMORY.
            return E_OUTOFMEMORY;
        }
    }
    HRESULT GetDeviceInfo(WCHAR*, void**) override { return E_NOTIMPL; }
    HRESULT CreateDevice(WCHAR*, DWORD, IStiDevice**, IUnknown*) override { return E_NOTIMPL; }
    HRESULT GetDeviceValue(WCHAR*, WCHAR*, DWORD*, BYTE*, DWORD*) override { return E_NOTIMPL; }
    HRESULT SetDeviceValue(WCHAR*, WCHAR*, DWORD, BYTE*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetSTILaunchInformation(WCHAR*, DWORD*, WCHAR*) override { return E_NOTIMPL; }
    HRESULT RegisterLaunchApplication(WCHAR*, WCHAR*) override { return E_NOTIMPL; }
    HRESULT UnregisterLaunchApplication(WCHAR*) override { return E_NOTIMPL; }
    HRESULT EnableHwNotifications(const WCHAR*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetHwNotificationState(const WCHAR*, BOOL*) override { return E_NOTIMPL; }
    HRESULT RefreshDeviceBus(const WCHAR*) override { return E_NOTIMPL; }
    HRESULT LaunchApplicationForDevice(WCHAR*, WCHAR*, STINOTIFY*) override { return E_NOTIMPL; }
    HRESULT SetupDeviceParameters(STI_DEVICE_INFORMATIONW*) override { return E_NOTIMPL; }
    HRESULT WriteToErrorLog(DWORD, const WCHAR*) override { return E_NOTIMPL; }

private:
    ~CDeviceList() = default;

    ULONG m_nRefs = 1;
};

} // namespace

extern "C" ORV_EXPORT HRESULT StiCreateInstance(HINSTANCE, DWORD, IStillImageW** ppSti, IUnknown*) noexcept
{
    *ppSti = Mode("absent") ? nullptr : new (std::nothrow) CDeviceList;
    return *ppSti != nullptr ? S_OK : E_FAIL;
}
