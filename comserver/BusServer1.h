// The I/O broker's description of itself and its per-device image entries, in the registry.
//
// The description (HKLM "SOFTWARE\Orvane\Vellora\Shared\BusServer": window class and title, the
// program's folder, file and command line, its show mode and the names of three window messages)
// lets other programs find, start and signal the broker: BusServer1GetStaticValues reads it into
// the module's state and registers the three messages. The image entries
// ("...\BusServer\Image\NNNN", six DWORDs per device index 0 to 255) are written by the broker
// and read by the generic still-image driver in other processes; the reference counts of the
// entries are the calling module's own, so only the broker, which creates and removes them, keeps
// them meaningful.
//
// The registry helpers of the image entries are the caller's (its loaded registry helper library):
// each operation takes the one it needs.
#pragma once

#include <orv/platform/Types.h>

#include "common/DynOrvReg1.h"

constexpr const char* BUSSERVER1_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer";
constexpr int BUSSERVER1_MAX_DEVICE_INDEX = 255;
constexpr int BUSSERVER1_ALL_DEVICES = -1;   // BusServer1RemoveImageEntry: every entry

// The description as BusServer1GetStaticValues read it.
struct BusServer1Static {
    int iShowCommand;               // 0 hide, 1 show normal, 6 minimise, 3 maximise; -1 before a read
    char szClassName[MAX_PATH];     // of the broker's main window
    char szWindowName[MAX_PATH];    // its title
    char szPathName[MAX_PATH];      // folder of the broker program
    char szFileName[MAX_PATH];      // file name of the broker program
    char szCommandLine[MAX_PATH];   // what the broker is started with ("/BusServer")
    char szCommandMessage[MAX_PATH];    // asks the broker to open the configuration utility
    char szStartupMessage[MAX_PATH];    // a still-image client starts
    char szShutdownMessage[MAX_PATH];   // a still-image client ends
    UINT uCommandMessage;           // the registered numbers; 0 before a read
    UINT uStartupMessage;
    UINT uShutdownMessage;
};

// The module's description; reset and filled by BusServer1GetStaticValues.
const BusServer1Static& BusServer1GetStatic() noexcept;

// The module's DebugSetup flag (0 or 1): with 1 every value read is logged.
void BusServer1SetDebugSetup(DWORD in_dwDebugSetup) noexcept;

// Reads the description. The first value that cannot be read ends the call with the helper's
// failure, the values before it stay read; "ShowWindow" above 3 gives E_INVALIDARG; a message
// name that cannot be registered gives ORVERR1_HR_API_FAILED.
HRESULT BusServer1GetStaticValues() noexcept;

// Starts the broker as the description read last names it: the program PathName/FileName with the
// arguments of CommandLine, split as a Windows program splits its command line; never through a
// shell or one command-line string, so a folder with blanks or a command line with shell syntax
// can neither break nor extend the command. Answers the process's handle (signalled when it
// ends), which the caller closes. ORVERR1_HR_FAILED without a FileName, ORVERR1_HR_API_FAILED
// when the program cannot be started.
HRESULT BusServer1StartBroker(HANDLE* out_phProcess) noexcept;

// Writes the values given (NULL ones are skipped), creating the device's entry, and counts one
// more reference to it.
HRESULT BusServer1CreateImageEntry(PFNHELPREGSET HelpRegSet, int in_iDeviceIndex, const DWORD* in_pdwEventHandlingState,
                                   const DWORD* in_pdwGenericCaps, const DWORD* in_pdwHardwareStatusCode,
                                   const DWORD* in_pdwOnlineState, const DWORD* in_pdwPollingInterval,
                                   const DWORD* in_pdwVersion) noexcept;

// Writes the values given into an existing entry.
HRESULT BusServer1SetImageValues(PFNHELPREGSET HelpRegSet, int in_iDeviceIndex, const DWORD* in_pdwEventHandlingState,
                                 const DWORD* in_pdwGenericCaps, const DWORD* in_pdwHardwareStatusCode,
                                 const DWORD* in_pdwOnlineState, const DWORD* in_pdwPollingInterval,
                                 const DWORD* in_pdwVersion) noexcept;

// Reads the values asked for, quietly: one that cannot be read leaves the caller's preset, and
// the call still succeeds.
HRESULT BusServer1GetImageValues(PFNHELPREGGETDWORD HelpRegGetDword, PFNHELPREGGETSZ HelpRegGetSz,
                                 int in_iDeviceIndex, DWORD* out_pdwEventHandlingState, DWORD* out_pdwGenericCaps,
                                 DWORD* out_pdwHardwareStatusCode, DWORD* out_pdwOnlineState,
                                 DWORD* out_pdwPollingInterval, DWORD* out_pdwVersion) noexcept;

// Drops one reference to the entry and deletes it with the last; BUSSERVER1_ALL_DEVICES deletes
// every entry and forgets every count. ORVERR1_HR_NOT_INITIALIZED for an entry without references.
HRESULT BusServer1RemoveImageEntry(PFNHELPREGRECURSIVEDELETE HelpRegRecursiveDelete, int in_iDeviceIndex) noexcept;
