// The system's still-image device list, which the port checker owns: HKEY_LOCAL_MACHINE
// ORVIO_STI_KEY holds one subkey per device, named by four digits 0000 to 0254 (at most 255
// devices; the generic driver takes a device's index from the name), and the value LastIrPortName.
// As the last step of every enumeration the checker asks the still-image interfaces which devices
// exist, marks each port record with what it found, creates an entry for every port without one
// and remembers the infrared port. Entries are never deleted one by one, so a device's name
// ("Image\" and its digits) stays valid; the whole list goes with OrvIoDeleteCustomStiReg.
#pragma once

#include <orv/platform/Types.h>

#include "comserver/Sti.h"

#include <string>
#include <vector>

constexpr const char* ORVIO_STI_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\Image";

// The checker's system-wide call mutex. The checker writes the list only while it holds it, so
// whoever reads the whole list takes it too.
constexpr const char* ORVIO_MUTEXNAME = "ORVIO_MUTEXNAME";

// One device entry of the list whose port can be read.
struct SStiEntry {
    std::string strSubKey;           // as named in the registry, "0000" ...
    std::string strCreateFileName;   // the port
};

// Every entry whose CreateFileName can be read, in the registry's order (the others are logged and
// skipped); none without a list.
HRESULT OrvIoStiReadEntries(std::vector<SStiEntry>& out_aEntries) noexcept;

// The still-image step of an enumeration: ORVERR1_HR_NOT_INITIALIZED (every record then NoSti)
// when the still-image interfaces cannot be created.
HRESULT OrvIoStiInit98() noexcept;
HRESULT OrvIoStiSetAllStatus(DWORD in_dwStiStatus) noexcept;
// Records one device of this system in the port list.
HRESULT OrvIoStiUpdatePortStatus(const STI_DEVICE_INFORMATIONW* in_pDevice) noexcept;
// Creates the entries that ports without a device lack (using again an entry that already names
// the port), and keeps LastIrPortName.
HRESULT OrvIoStiUpdateCustomReg() noexcept;
// Deletes the whole list; a list that does not exist is no failure.
HRESULT OrvIoStiDeleteCustomReg() noexcept;
