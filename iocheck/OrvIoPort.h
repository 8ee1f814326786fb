// OrvIoPort: the port checker's record of one port, as OrvIoEnumPorts hands it to its callers. The
// caller sets dwSize before each call; the checker overwrites the whole record.
#pragma once

#include <orv/platform/Types.h>

#include <cstddef>

// dwType.
constexpr DWORD ORVIO_PORT_TYPE_RESERVED = 0;        // known only from the still-image list
constexpr DWORD ORVIO_PORT_TYPE_SERIAL = 0x1000;
constexpr DWORD ORVIO_PORT_TYPE_INFRARED = 0x2000;

// HwStatus.
constexpr DWORD ORVIO_HW_SER_AVAILABLE = 0x1001;        // the port can be opened
constexpr DWORD ORVIO_HW_SER_OPEN_BY_US = 0x1002;       // held by this system's serial transport
constexpr DWORD ORVIO_HW_SER_OPEN_BY_OTHER = 0x1003;    // held by another program
constexpr DWORD ORVIO_HW_SER_UNKNOWN = 0x1FFF;          // cannot be opened for another reason
constexpr DWORD ORVIO_HW_IR_YES_COM_YES_SOCK = 0x2001;
constexpr DWORD ORVIO_HW_IR_YES_COM_DISABLED = 0x2002;  // infrared switched off
constexpr DWORD ORVIO_HW_IR_YES_COM_NO_SOCK = 0x2003;
constexpr DWORD ORVIO_HW_IR_NO_COM_YES_SOCK = 0x2004;
constexpr DWORD ORVIO_HW_IR_NO_COM_DISABLED = 0x2005;   // infrared switched off
constexpr DWORD ORVIO_HW_IR_NO_COM_NO_SOCK = 0x2006;
constexpr DWORD ORVIO_HW_IR_UNKNOWN = 0x2FFF;           // state not yet known
constexpr DWORD ORVIO_HW_UNKNOWN = 0xFFFF;

// StiStatus.
constexpr DWORD ORVIO_STI_YES_STI_PORT = 1;   // a still-image device of this system is on the port
constexpr DWORD ORVIO_STI_NO_STI_PORT = 2;    // still-image support, no device on the port
constexpr DWORD ORVIO_STI_NO_STI = 3;         // no still-image support

constexpr size_t ORVIO_NAME_CCH = 260;

struct OrvIoPort {
    DWORD dwSize;                                  //    0   4  sizeof(OrvIoPort)
    DWORD dwType;                                  //    4   4  ORVIO_PORT_TYPE_*
    char szHwName[ORVIO_NAME_CCH];                 //    8 260  "ttyS0", "IR", "NONE_IRSOCK"; empty: still-image only
    DWORD HwStatus;                                //  268   4  ORVIO_HW_*
    char szStiCreateFileName[ORVIO_NAME_CCH];      //  272 260  the still-image device's port; empty: none
    char szStiDeviceName[ORVIO_NAME_CCH];          //  532 260  "Image\" and four digits
    WCHAR wszStiCreateFileName[ORVIO_NAME_CCH];    //  792 520  UTF-16 copies of the two above
    WCHAR wszStiDeviceName[ORVIO_NAME_CCH];        // 1312 520
    DWORD StiStatus;                               // 1832   4  ORVIO_STI_*
    DWORD dwLink;                                  // 1836   4  the checker's own; callers ignore it
};

static_assert(sizeof(OrvIoPort) == 1840);
static_assert(offsetof(OrvIoPort, dwType) == 4);
static_assert(offsetof(OrvIoPort, szHwName) == 8);
static_assert(offsetof(OrvIoPort, HwStatus) == 268);
static_assert(offsetof(OrvIoPort, szStiCreateFileName) == 272);
static_assert(offsetof(OrvIoPort, szStiDeviceName) == 532);
static_assert(offsetof(OrvIoPort, wszStiCreateFileName) == 792);
static_assert(offsetof(OrvIoPort, wszStiDeviceName) == 1312);
static_assert(offsetof(OrvIoPort, StiStatus) == 1832);
static_assert(offsetof(OrvIoPort, dwLink) == 1836);
