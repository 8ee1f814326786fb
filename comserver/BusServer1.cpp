/*
 * Keeps the broker's registry description and its per-device image entries.
 * BusServer1GetStaticValues resets g_static and has ReadStatic fill it field by field through a
 * registry library loaded for that one read, registering each message name right after it is read.
 * BusServer1StartBroker then builds its program and arguments from that state. The image functions
 * take the caller's registry helpers, build the entry's key from the device index and share the
 * six value names; create and remove keep a per-index reference count in this module, and only
 * remove deletes a key.
 */
#include "comserver/BusServer1.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Process.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"

#include <array>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Module state, changed by one thread of the module at a time (the broker: its user-interface thread).
BusServer1Static g_static = {-1, "", "", "", "", "", "", "", "", 0, 0, 0};
// Non-zero turns on the debug logging of each value ReadStatic reads; set by
// BusServer1SetDebugSetup.
DWORD g_dwDebugSetup = 0;
// One count per device index 0 to BUSSERVER1_MAX_DEVICE_INDEX, raised by each successful
// BusServer1CreateImageEntry and lowered by BusServer1RemoveImageEntry; the counts live only in
// this process and start at 0.
std::array<DWORD, BUSSERVER1_MAX_DEVICE_INDEX + 1> g_adwImageRefs{};   // references per image entry

// The show command of each "ShowWindow" value: hide, show normal, minimise, show maximised.
constexpr int SHOW_COMMANDS[] = {0, 1, 6, 3};

// The six values of an image entry, in the order they are written and read.
constexpr const char* IMAGE_VALUE_NAMES[] = {"EventHandlingState", "GenericCaps", "HardwareStatusCode",
                                             "OnlineState", "PollingInterval", "Version"};
// Six; the pointer lists built by the create, set and get functions follow this order, so position
// i of a list always pairs with IMAGE_VALUE_NAMES[i].
constexpr size_t N_IMAGE_VALUES = std::size(IMAGE_VALUE_NAMES);

std::string ImageKey()
{
    // The parent of every image entry; removing BUSSERVER1_ALL_DEVICES deletes this key with
    // everything below it.
    return std::string(BUSSERVER1_KEY) + "\\Image";
}

std::string ImageEntryKey(int iDeviceIndex)
{
    char szKey[MAX_PATH];
    // %4.4i pads the index to four digits, so index 7 gives "...\Image\0007" and 255 gives
    // "...\Image\0255"; snprintf truncates rather than overruns if the key would exceed MAX_PATH.
    std::snprintf(szKey, sizeof szKey, "%s\\%4.4i", ImageKey().c_str(), iDeviceIndex);
    return szKey;
}

bool IsDeviceIndex(int iDeviceIndex)
{
    // Also bounds g_adwImageRefs: every index that passes is a valid position in it.
    return iDeviceIndex >= 0 && iDeviceIndex <= BUSSERVER1_MAX_DEVICE_INDEX;
}

// The registry helpers' library, loaded for one read of the description.
class CRegReaders {
public:
    // Throws the loader's failure, in which case the destructor does not run and nothing is
    // unloaded.
    CRegReaders()
    {
        ThrowIfFailed(DynOrvReg1Load(&m_pfnHelpRegGetDword, &m_pfnHelpRegGetSz, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    // Runs on every exit of ReadStatic once construction succeeded, including when a read throws.
    ~CRegReaders() { DynOrvReg1Unload(); }
    CRegReaders(const CRegReaders&) = delete;
    CRegReaders& operator=(const CRegReaders&) = delete;

    void ReadDword(const char* pszValue, DWORD& out_dwValue) const
    {
        // Reads from HKEY_LOCAL_MACHINE under the broker key; a failed read throws and ends
        // ReadStatic at that value.
        ThrowIfFailed(m_pfnHelpRegGetDword(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, pszValue, &out_dwValue, TRUE));
    }
    void ReadSz(const char* pszValue, char (&out_szText)[MAX_PATH]) const
    {
        // The buffer's size in bytes, MAX_PATH, given to the helper as the limit for the text.
        DWORD cbText = sizeof out_szText;
        ThrowIfFailed(m_pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, pszValue, out_szText, &cbText, TRUE));
    }

private:
    PFNHELPREGGETDWORD m_pfnHelpRegGetDword = nullptr;
    PFNHELPREGGETSZ m_pfnHelpRegGetSz = nullptr;
};

// Chooses only which log text a failed registration writes.
enum class EMessage { Command, Other };

// Registers a message name as it is read.
UINT RegisterMessage(const char* pszName, EMessage eMessage)
{
    // The same name gives the same number to every process in the session, which is what lets
    // other programs signal the broker with it; 0 means failure.
    const UINT uMessage = RegisterWindowMessage(pszName);
    if (uMessage == 0) {
        // Taken before logging, which could change the thread's last error.
        const auto ulError = static_cast<unsigned long>(GetLastError());
        if (eMessage == EMessage::Command)
            LogErrorApi("BusServer1--InitRegistryVars - RegisterCommandMessage Failed = %lu", ulError);
        else
            LogErrorApi("BusServer1--InitRegistryVars - RegisterWindowMessage Failed = %lu", ulError);
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    return uMessage;
}

// Reads the description into g_static, in the order the broker's setup expects.
void ReadStatic()
{
    // One library load serves every read of the description.
    const CRegReaders reg;
    DWORD dwShowWindow = 0;
    reg.ReadDword("ShowWindow", dwShowWindow);
    if (g_dwDebugSetup)
        LogStatusDebug("BusServer1--BusServer1GetStaticValues - ShowWindow = %lu",
                       static_cast<unsigned long>(dwShowWindow));
    // Values 0 to 3 index SHOW_COMMANDS; 4 or more is refused before iShowCommand changes, so it
    // stays -1 from the reset.
    if (dwShowWindow >= std::size(SHOW_COMMANDS)) {
        LogErrorDev("BusServer1--InitRegistryVars - Invalid dwBusServerShowWindow");
        ThrowHr(E_INVALIDARG);
    }
    // For example ShowWindow 2 becomes command 6, minimise.
    g_static.iShowCommand = SHOW_COMMANDS[dwShowWindow];

    reg.ReadSz("ClassName", g_static.szClassName);
    if (g_dwDebugSetup)
        LogStatusDebug("BusServer1--BusServer1GetStaticValues - Class = %s", g_static.szClassName);
    reg.ReadSz("CommandLine", g_static.szCommandLine);
    if (g_dwDebugSetup)
        LogStatusDebug("BusServer1--BusServer1GetStaticValues - CommandLine = %s", g_static.szCommandLine);
    reg.ReadSz("CommandMessage", g_static.szCommandMessage);
    if (g_dwDebugSetup)
        LogStatusDebug("BusServer1--BusServer1GetStaticValues - CommandMessage = %s", g_static.szCommandMessage);
    // Registered right after its name is read, so a failed registration leaves every later field
    // as the reset left it.
    g_static.uCommandMessage = RegisterMessage(g_static.szCommandMessage, EMessage::Command);
    reg.ReadSz("FileName", g_static.szFileName);
    if (g_dwDebugSetup)
        LogStatusDebug("BusServer1--BusServer1GetStaticValues - File = %s", g_static.szFileName);
    reg.ReadSz("PathName", g_static.szPathName);
    if (g_dwDebugSetup)
        LogStatusDebug("BusServer1--BusServer1GetStaticValues - Path = %s", g_static.szPathName);
    reg.ReadSz("ShutdownMessage", g_static.szShutdownMessage);
    if (g_dwDebugSetup)
        LogStatusDebug("BusServer1--BusServer1GetStaticValues - ShutdownMessage = %s", g_static.szShutdownMessage);
    g_static.uShutdownMessage = RegisterMessage(g_static.szShutdownMessage, EMessage::Other);
    reg.ReadSz("StartupMessage", g_static.szStartupMessage);
    if (g_dwDebugSetup)
        LogStatusDebug("BusServer1--BusServer1GetStaticValues - StartupMessage = %s", g_static.szStartupMessage);
    g_static.uStartupMessage = RegisterMessage(g_static.szStartupMessage, EMessage::Other);
    reg.ReadSz("WindowName", g_static.szWindowName);
    if (g_dwDebugSetup)
        LogStatusDebug("BusServer1--BusServer1GetStaticValues - Window = %s", g_static.szWindowName);
}

// Writes the values given into the device's entry; creates the entry's key when bCreate.
void WriteImageValues(PFNHELPREGSET pfnHelpRegSet, int iDeviceIndex, const DWORD* const (&apdwValues)[N_IMAGE_VALUES],
                      BOOL bCreate)
{
    // Built once for all six values.
    const std::string strKey = ImageEntryKey(iDeviceIndex);
    for (size_t i = 0; i < N_IMAGE_VALUES; ++i) {
        // A null pointer leaves that value as the registry has it, or absent when the entry is
        // new.
        if (apdwValues[i] == nullptr)
            continue;
        // bCreate is passed through to the helper; the first failed write throws and leaves the
        // earlier values written.
        ThrowIfFailed(pfnHelpRegSet(HKEY_LOCAL_MACHINE, strKey.c_str(), IMAGE_VALUE_NAMES[i],
                                    reinterpret_cast<const BYTE*>(apdwValues[i]), sizeof(DWORD), REG_DWORD, bCreate,
                                    "", TRUE));
    }
}

} // namespace

// Refers to the module's state; its contents change with each BusServer1GetStaticValues.
const BusServer1Static& BusServer1GetStatic() noexcept
{
    return g_static;
}

void BusServer1SetDebugSetup(DWORD in_dwDebugSetup) noexcept
{
    g_dwDebugSetup = in_dwDebugSetup;
}

HRESULT BusServer1GetStaticValues() noexcept
{
    return RunHr("BusServer1--BusServer1GetStaticValues - Unexpected Exception - Failed", [&] {
        // Reset first, so a failed read leaves only fields read earlier in this call, none from a
        // previous call.
        g_static = BusServer1Static{-1, "", "", "", "", "", "", "", "", 0, 0, 0};
        ReadStatic();
        // Reached only when every read and registration succeeded; a thrown failure becomes the
        // call's result through RunHr.
        return LastHrSet(S_OK);
    });
}

HRESULT BusServer1StartBroker(HANDLE* out_phProcess) noexcept
{
    return RunHr("BusServer1--BusServer1StartBroker - Unexpected Exception - Failed", [&] {
        if (out_phProcess == nullptr) {
            LogErrorDev("BusServer1--BusServer1StartBroker - Invalid out_phProcess");
            ThrowHr(E_INVALIDARG);
        }
        *out_phProcess = nullptr;
        // *out_phProcess is already null here, so every failure below leaves the caller without a
        // handle.
        if (g_static.szFileName[0] == '\0') {
            LogErrorDev("BusServer1--BusServer1StartBroker - No Bus Server Specified - Failed");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        std::string strProgram = g_static.szPathName;
        // Adds a '/' separator unless PathName is empty or already ends with one: "C:/Broker" and
        // "X.exe" give "C:/Broker/X.exe", and an empty PathName gives just "X.exe".
        if (!strProgram.empty() && strProgram.back() != '/')
            strProgram += '/';
        strProgram += g_static.szFileName;
        // The program and the arguments split from CommandLine are passed separately, not as one
        // string.
        const HANDLE hProcess =
            OrvCreateProcess(strProgram, OrvSplitCommandLine(g_static.szCommandLine), nullptr, nullptr);
        if (hProcess == nullptr) {
            LogErrorApi("BusServer1--BusServer1StartBroker - CreateProcess %s Failed - Code = %lu", strProgram.c_str(),
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        *out_phProcess = hProcess;
        return LastHrSet(S_OK);
    });
}

HRESULT BusServer1CreateImageEntry(PFNHELPREGSET HelpRegSet, int in_iDeviceIndex, const DWORD* in_pdwEventHandlingState,
                                   const DWORD* in_pdwGenericCaps, const DWORD* in_pdwHardwareStatusCode,
                                   const DWORD* in_pdwOnlineState, const DWORD* in_pdwPollingInterval,
                                   const DWORD* in_pdwVersion) noexcept
{
    return RunHr("BusServer1--BusServer1CreateImageEntry - Unexpected Exception - Failed", [&] {
        if (HelpRegSet == nullptr) {
            LogErrorDev("BusServer1--BusServer1CreateImageEntry - Invalid HelpRegSet");
            ThrowHr(E_INVALIDARG);
        }
        if (!IsDeviceIndex(in_iDeviceIndex)) {
            LogErrorDev("BusServer1--BusServer1CreateImageEntry - Invalid in_iDeviceIndex");
            ThrowHr(E_INVALIDARG);
        }
        // Checked before anything is written, so that a refused call leaves the entry as it was.
        DWORD& dwRefs = g_adwImageRefs[static_cast<size_t>(in_iDeviceIndex)];
        // A count at DWORD's maximum would wrap to 0 on the next increment.
        if (dwRefs == std::numeric_limits<DWORD>::max()) {
            LogErrorDev("BusServer1--BusServer1CreateImageEntry - Unexpected Reference Count Rollover - Failed");
            ThrowHr(E_UNEXPECTED);
        }
        // TRUE lets the helper create the entry's key.
        WriteImageValues(HelpRegSet, in_iDeviceIndex,
                         {in_pdwEventHandlingState, in_pdwGenericCaps, in_pdwHardwareStatusCode, in_pdwOnlineState,
                          in_pdwPollingInterval, in_pdwVersion},
                         TRUE);
        // Raised only after every write succeeded; a write that throws leaves the count unchanged.
        ++dwRefs;
        return LastHrSet(S_OK);
    });
}

HRESULT BusServer1SetImageValues(PFNHELPREGSET HelpRegSet, int in_iDeviceIndex, const DWORD* in_pdwEventHandlingState,
                                 const DWORD* in_pdwGenericCaps, const DWORD* in_pdwHardwareStatusCode,
                                 const DWORD* in_pdwOnlineState, const DWORD* in_pdwPollingInterval,
                                 const DWORD* in_pdwVersion) noexcept
{
    return RunHr("BusServer1--BusServer1SetImageValues - Unexpected Exception - Failed", [&] {
        if (HelpRegSet == nullptr) {
            LogErrorDev("BusServer1--BusServer1SetImageValues - Invalid HelpRegSet");
            ThrowHr(E_INVALIDARG);
        }
        if (!IsDeviceIndex(in_iDeviceIndex)) {
            LogErrorDev("BusServer1--BusServer1SetImageValues - Invalid in_iDeviceIndex");
            ThrowHr(E_INVALIDARG);
        }
        // FALSE: the key is not created here, and the reference count is not touched.
        WriteImageValues(HelpRegSet, in_iDeviceIndex,
                         {in_pdwEventHandlingState, in_pdwGenericCaps, in_pdwHardwareStatusCode, in_pdwOnlineState,
                          in_pdwPollingInterval, in_pdwVersion},
                         FALSE);
        return LastHrSet(S_OK);
    });
}

HRESULT BusServer1GetImageValues(PFNHELPREGGETDWORD HelpRegGetDword, PFNHELPREGGETSZ HelpRegGetSz,
                                 int in_iDeviceIndex, DWORD* out_pdwEventHandlingState, DWORD* out_pdwGenericCaps,
                                 DWORD* out_pdwHardwareStatusCode, DWORD* out_pdwOnlineState,
                                 DWORD* out_pdwPollingInterval, DWORD* out_pdwVersion) noexcept
{
    return RunHr("BusServer1--BusServer1GetImageValues - Unexpected Exception - Failed", [&] {
        if (HelpRegGetDword == nullptr || HelpRegGetSz == nullptr) {
            LogErrorDev("BusServer1--BusServer1GetImageValues - Invalid HelpRegGetDword");
            ThrowHr(E_INVALIDARG);
        }
        if (!IsDeviceIndex(in_iDeviceIndex)) {
            LogErrorDev("BusServer1--BusServer1GetImageValues - Invalid in_iDeviceIndex");
            ThrowHr(E_INVALIDARG);
        }
        const std::string strKey = ImageEntryKey(in_iDeviceIndex);
        DWORD* const apdwValues[] = {out_pdwEventHandlingState, out_pdwGenericCaps, out_pdwHardwareStatusCode,
                                     out_pdwOnlineState, out_pdwPollingInterval, out_pdwVersion};
        for (size_t i = 0; i < N_IMAGE_VALUES; ++i) {
            if (apdwValues[i] == nullptr)
                continue;
            // Quietly: the caller's preset stands for a value that cannot be read, and for one that
            // is no DWORD, which the helper would answer as 0.
            DWORD dwValue = 0;
            // Only an S_OK answer replaces the caller's value; any other answer leaves it.
            if (HelpRegGetDword(HKEY_LOCAL_MACHINE, strKey.c_str(), IMAGE_VALUE_NAMES[i], &dwValue, FALSE) == S_OK)
                *apdwValues[i] = dwValue;
        }
        // Succeeds even when no value could be read.
        return LastHrSet(S_OK);
    });
}

HRESULT BusServer1RemoveImageEntry(PFNHELPREGRECURSIVEDELETE HelpRegRecursiveDelete, int in_iDeviceIndex) noexcept
{
    return RunHr("BusServer1--BusServer1RemoveImageEntry - Unexpected Exception - Failed", [&] {
        if (HelpRegRecursiveDelete == nullptr) {
            LogErrorDev("BusServer1--BusServer1RemoveImageEntry - Invalid HelpRegRecursiveDelete");
            ThrowHr(E_INVALIDARG);
        }
        // Checked before IsDeviceIndex, which refuses -1.
        if (in_iDeviceIndex == BUSSERVER1_ALL_DEVICES) {
            // Counts are cleared before the delete, so they are 0 even when the delete fails; the
            // delete's answer becomes the call's result.
            g_adwImageRefs.fill(0);
            return LastHrSet(HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, ImageKey().c_str(), TRUE));
        }
        if (!IsDeviceIndex(in_iDeviceIndex)) {
            LogErrorDev("BusServer1--BusServer1RemoveImageEntry - Invalid in_iDeviceIndex");
            ThrowHr(E_INVALIDARG);
        }
        DWORD& dwRefs = g_adwImageRefs[static_cast<size_t>(in_iDeviceIndex)];
        // Refuses a removal without a matching create, so the count never goes below 0.
        if (dwRefs == 0) {
            LogErrorDev("BusServer1--BusServer1RemoveImageEntry - Reference Count = 0 - Failed");
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        // With count 2 this leaves 1 and keeps the entry; with count 1 it reaches 0 and the key is
        // deleted.
        if (--dwRefs > 0)
            return LastHrSet(S_OK);
        // The count is already 0 when the delete runs, so a failed delete still leaves the entry
        // without references.
        return LastHrSet(HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, ImageEntryKey(in_iDeviceIndex).c_str(), TRUE));
    });
}
