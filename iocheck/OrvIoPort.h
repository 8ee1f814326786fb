// The port checker's record and codes, as its callers (the configuration utility, the broker's
// dialogs, the firmware updater) receive them through OrvIo1.h.
//
// OrvIoPort, 1840 bytes, little-endian; the caller sets dwSize before the first OrvIoEnumPorts.
//   offset size  field
//        0    4  dwSize                 1840
//        4    4  dwType                 OrvIoPortType
//        8  260  szHwName               hardware port name ("ttyS0", "IR", "NONE_IRSOCK"); empty
//                                       for a port known only from the still-image device list
//      268    4  HwStatus               OrvIoHwStatus
//      272  260  szStiCreateFileName    port of the still-image device on this port, or empty
//      532  260  szStiDeviceName        that device's name, "Image\" and four digits
//      792  520  wszStiCreateFileName   UTF-16 copy of szStiCreateFileName
//     1312  520  wszStiDeviceName       UTF-16 copy of szStiDeviceName
//     1832    4  StiStatus              OrvIoStiStatus
//     1836    4  dwReserved             always 0
#pragma once

#include <orv/platform/Types.h>

#include <cstddef>

enum OrvIoPortType : DWORD {
    OrvIoPortTypeReserved = 0,        // known only from the still-image device list
    OrvIoPortTypeSerial = 0x1000,
    OrvIoPortTypeInfraRed = 0x2000,   // a virtual COM port of the infrared stack, "IR" or "NONE_IRSOCK"
    OrvIoPortTypeUnknown = 0xFFFF,    // never produced
};

enum OrvIoHwStatus : DWORD {
    OrvIoHwReserved = 0,              // no hardware record
    OrvIoHwSerAvailable = 0x1001,     // the port can be opened
    OrvIoHwSerOpenByUs = 0x1002,      // held by this system's serial transport
    OrvIoHwSerOpenByOther = 0x1003,   // held by another program
    OrvIoHwSerUnknown = 0x1FFF,       // cannot be opened for another reason
    OrvIoHwIrYesComYesSock = 0x2001,  // infrared COM port and infrared sockets present
    OrvIoHwIrYesComDisabled = 0x2002, // infrared COM port present, infrared switched off
    OrvIoHwIrYesComNoSock = 0x2003,   // infrared COM port present, no infrared sockets
    OrvIoHwIrNoComYesSock = 0x2004,   // no infrared COM port, infrared sockets present
    OrvIoHwIrNoComDisabled = 0x2005,  // no infrared COM port, infrared switched off
    OrvIoHwIrNoComNoSock = 0x2006,    // no infrared COM port and no infrared sockets
    OrvIoHwIrUnknown = 0x2FFF,        // infrared COM port found, state not yet known
    OrvIoHwUnknown = 0xFFFF,          // never produced
};

enum OrvIoStiStatus : DWORD {
    OrvIoStiReserved = 0,             // not yet looked at
    OrvIoStiYesStiPort = 1,           // the device list has a device of this system on the port
    OrvIoStiNoStiPort = 2,            // still-image support, no device of this system on the port
    OrvIoStiNoSti = 3,                // no still-image support
    OrvIoStiUnknown = 0xFFFF,         // known only from the still-image device list
};

// OrvIoGetStatus: whether a usable port exists (1xx) or not (2xx), and whether a device exists (x01),
// still-image support without a device (x02) or no support (x03).
enum OrvIoGetStatusCode : DWORD {
    OrvIoYesHwYesStiPort = 0x101,
    OrvIoYesHwNoStiPort = 0x102,
    OrvIoYesHwNoSti = 0x103,
    OrvIoNoHwYesStiPort = 0x201,
    OrvIoNoHwNoStiPort = 0x202,
    OrvIoNoHwNoSti = 0x203,
};

struct OrvIoPort {
    DWORD dwSize;
    DWORD dwType;
    char szHwName[MAX_PATH];
    DWORD HwStatus;
    char szStiCreateFileName[MAX_PATH];
    char szStiDeviceName[MAX_PATH];
    WCHAR wszStiCreateFileName[MAX_PATH];
    WCHAR wszStiDeviceName[MAX_PATH];
    DWORD StiStatus;
    DWORD dwReserved;
};
static_assert(offsetof(OrvIoPort, dwType) == 4 && offsetof(OrvIoPort, szHwName) == 8 &&
              offsetof(OrvIoPort, HwStatus) == 268 && offsetof(OrvIoPort, szStiCreateFileName) == 272 &&
              offsetof(OrvIoPort, szStiDeviceName) == 532 && offsetof(OrvIoPort, wszStiCreateFileName) == 792 &&
              offsetof(OrvIoPort, wszStiDeviceName) == 1312 && offsetof(OrvIoPort, StiStatus) == 1832 &&
              offsetof(OrvIoPort, dwReserved) == 1836);
static_assert(sizeof(OrvIoPort) == 1840);

// The end of an enumeration.
constexpr HRESULT ORVIO_HR_NO_MORE_ITEMS = HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
// A call of the checker is in progress in another process (or thread of this one, 0x800704DF):
// nothing waits for it, the caller tries again.
constexpr HRESULT ORVIO_HR_LOCKED = HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION);
constexpr HRESULT ORVIO_HR_ALREADY_INITIALIZED = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
