// The plug-in interface: the binary contract between the hosts (broker, configuration utility,
// assistant, save and Pagis actions) and the plug-in libraries (".vpi") they load at run time.
//
// A plug-in exports the entry points declared below; a host binds them by name (CVpiImport) and
// calls them in this order: VpiSdkInit once; outside a session the four On calls; per session
// VpiSdkBeginSession, per document VpiSdkBeginDocument, VpiSdkAddPage once per page and
// VpiSdkEndDocument, then VpiSdkEndSession; VpiSdkUninit before the library is freed.
//
// The records are plain little-endian memory that belongs to the caller. Each opens with its own
// size: the host sets the full size below, the plug-in accepts that size or more. Strings are
// UTF-16, terminated within their arrays. Window objects are the layer's 32-bit window handles, so
// that the records keep their layout; only the page record holds a real pointer and so is laid
// out for x86_64. Every offset is pinned by a static_assert: a plug-in and a host built apart
// must agree on them.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include <cstddef>

// Plug-in result codes (facility 4; negative is failure).
constexpr HRESULT VPI_E_MEDIA_FULL = static_cast<HRESULT>(0x8004DEFE);     // the disk or medium is full
constexpr HRESULT VPI_E_ACCESS_DENIED = static_cast<HRESULT>(0x8004DEFF);  // access to the output denied
constexpr HRESULT VPI_E_INVALID_STATE = static_cast<HRESULT>(0x8004DFFE);  // not valid in the plug-in's state
constexpr HRESULT VPI_E_INVALID_ARG = static_cast<HRESULT>(0x8004DFFF);    // missing or short record, bad value
constexpr HRESULT VPI_E_DECLINED = static_cast<HRESULT>(0x8004EFFD);       // declined; out_wszMessage says why
constexpr HRESULT VPI_E_INCOMPLETE = static_cast<HRESULT>(0x8004EFFE);     // pages or documents were left
constexpr HRESULT VPI_E_FAILED = static_cast<HRESULT>(0x8004EFFF);         // the plug-in failed
constexpr HRESULT VPI_E_UNEXPECTED = static_cast<HRESULT>(0x8004FFFF);     // unexpected failure in an entry point
// Besides these, a page that cannot be read fails with the system's invalid data code, 0x8007000D,
// which hosts show as it is.

// VpiPlugInType
constexpr DWORD VPI_PLUGIN_TYPE_ACTION = 1;      // listed by the utility, loaded by the broker
constexpr DWORD VPI_PLUGIN_TYPE_FORMATTER = 2;   // listed by the save action and the assistant

// VpiPageFormat: the only one is a complete appliance page TIFF in memory.
constexpr DWORD VPI_PAGE_FORMAT_TIFF = 1;

// VpiLanguage: code page 1200 in the high word, a Windows language identifier in the low word.
constexpr DWORD VPI_LANGUAGE_ENGLISH = 0x04B00409;
constexpr DWORD VPI_LANGUAGE_GERMAN = 0x04B00407;
constexpr DWORD VPI_LANGUAGE_FRENCH = 0x04B0040C;
constexpr DWORD VPI_LANGUAGE_DUTCH = 0x04B00413;
constexpr DWORD VPI_LANGUAGE_SPANISH = 0x04B00C0A;

// Whether a host's language is one of the five; a plug-in refuses any other (VPI_E_INVALID_ARG).
constexpr bool VpiIsLanguage(DWORD dwLanguage)
{
    return dwLanguage == VPI_LANGUAGE_ENGLISH || dwLanguage == VPI_LANGUAGE_GERMAN ||
           dwLanguage == VPI_LANGUAGE_FRENCH || dwLanguage == VPI_LANGUAGE_DUTCH || dwLanguage == VPI_LANGUAGE_SPANISH;
}

constexpr size_t VPI_DESCRIPTION_CCH = 128;
constexpr size_t VPI_FILE_EXTENSION_CCH = 4;   // three characters and the terminator
constexpr size_t VPI_MESSAGE_CCH = 256;
constexpr size_t VPI_DOCUMENT_NAME_CCH = 260;

// The host's Init record (host: in; plug-in: out), 944 bytes.
struct VpiSdkInitInfo {
    DWORD in_dwSize;                                     //   0  944 or more
    HWND in_pParentWnd;                                  //   4  parent of the settings panel, or 0
    DWORD in_dwLanguage;                                 //   8  VpiLanguage of the host
    DWORD in_dwCreatePanel;                              //  12  1: create the settings panel
    DWORD out_dwReserved1;                               //  16  preset to 1; nobody reads it
    DWORD out_dwReserved2;                               //  20  preset to 0; nobody reads it
    DWORD out_dwPlugInType;                              //  24  VpiPlugInType
    DWORD out_dwMultiPage;                               //  28  1: many pages into one file
    DWORD out_dwSessionOption;                           //  32  0 or 1, sent back to the appliance
    WCHAR out_wszDescription[VPI_DESCRIPTION_CCH];       //  36  name for lists and dialogs
    WCHAR out_wszFileExtension[VPI_FILE_EXTENSION_CCH];  // 292  formatter's extension, no dot
    BYTE abyReserved[128];                               // 300  left as the host cleared it
    HWND out_pPanel;                                     // 428  the settings panel, or 0
    WCHAR out_wszMessage[VPI_MESSAGE_CCH];               // 432  text for the user on a decline
};
constexpr DWORD VPI_INIT_INFO_SIZE = 944;
static_assert(sizeof(VpiSdkInitInfo) == VPI_INIT_INFO_SIZE);
static_assert(offsetof(VpiSdkInitInfo, in_dwSize) == 0);
static_assert(offsetof(VpiSdkInitInfo, in_pParentWnd) == 4);
static_assert(offsetof(VpiSdkInitInfo, in_dwLanguage) == 8);
static_assert(offsetof(VpiSdkInitInfo, in_dwCreatePanel) == 12);
static_assert(offsetof(VpiSdkInitInfo, out_dwReserved1) == 16);
static_assert(offsetof(VpiSdkInitInfo, out_dwReserved2) == 20);
static_assert(offsetof(VpiSdkInitInfo, out_dwPlugInType) == 24);
static_assert(offsetof(VpiSdkInitInfo, out_dwMultiPage) == 28);
static_assert(offsetof(VpiSdkInitInfo, out_dwSessionOption) == 32);
static_assert(offsetof(VpiSdkInitInfo, out_wszDescription) == 36);
static_assert(offsetof(VpiSdkInitInfo, out_wszFileExtension) == 292);
static_assert(offsetof(VpiSdkInitInfo, abyReserved) == 300);
static_assert(offsetof(VpiSdkInitInfo, out_pPanel) == 428);
static_assert(offsetof(VpiSdkInitInfo, out_wszMessage) == 432);

// A session, 520 bytes.
struct VpiSdkBeginSessionInfo {
    DWORD in_dwSize;                         //   0  520 or more
    DWORD in_dwTotalDocuments;               //   4  documents in the session, 1 or more
    WCHAR out_wszMessage[VPI_MESSAGE_CCH];   //   8
};
constexpr DWORD VPI_BEGIN_SESSION_INFO_SIZE = 520;
static_assert(sizeof(VpiSdkBeginSessionInfo) == VPI_BEGIN_SESSION_INFO_SIZE);
static_assert(offsetof(VpiSdkBeginSessionInfo, in_dwSize) == 0);
static_assert(offsetof(VpiSdkBeginSessionInfo, in_dwTotalDocuments) == 4);
static_assert(offsetof(VpiSdkBeginSessionInfo, out_wszMessage) == 8);

// A document, 1044 bytes.
struct VpiSdkBeginDocumentInfo {
    DWORD in_dwSize;                                      //   0  1044 or more
    DWORD in_dwTotalPages;                                //   4  pages in the document, 1 or more
    DWORD in_dwTotalBytes;                                //   8  bytes of all pages, 1 or more
    WCHAR inout_wszDocumentName[VPI_DOCUMENT_NAME_CCH];   //  12  in: proposed name; out: name used
    WCHAR out_wszMessage[VPI_MESSAGE_CCH];                // 532
};
constexpr DWORD VPI_BEGIN_DOCUMENT_INFO_SIZE = 1044;
static_assert(sizeof(VpiSdkBeginDocumentInfo) == VPI_BEGIN_DOCUMENT_INFO_SIZE);
static_assert(offsetof(VpiSdkBeginDocumentInfo, in_dwSize) == 0);
static_assert(offsetof(VpiSdkBeginDocumentInfo, in_dwTotalPages) == 4);
static_assert(offsetof(VpiSdkBeginDocumentInfo, in_dwTotalBytes) == 8);
static_assert(offsetof(VpiSdkBeginDocumentInfo, inout_wszDocumentName) == 12);
static_assert(offsetof(VpiSdkBeginDocumentInfo, out_wszMessage) == 532);

// A page, 536 bytes on x86_64: the data pointer is 8 bytes at its natural alignment.
struct VpiSdkAddPageInfo {
    DWORD in_dwSize;                         //   0  536 or more
    DWORD in_dwTotalBytes;                   //   4  size of the page data, 1 or more
    DWORD in_dwPageFormat;                   //   8  VpiPageFormat
    DWORD dwPadding;                         //  12  alignment of the pointer
    const BYTE* in_pbyPageData;              //  16  the page's bytes, valid only during the call
    WCHAR out_wszMessage[VPI_MESSAGE_CCH];   //  24
};
constexpr DWORD VPI_ADD_PAGE_INFO_SIZE = 536;
static_assert(sizeof(VpiSdkAddPageInfo) == VPI_ADD_PAGE_INFO_SIZE);
static_assert(offsetof(VpiSdkAddPageInfo, in_dwSize) == 0);
static_assert(offsetof(VpiSdkAddPageInfo, in_dwTotalBytes) == 4);
static_assert(offsetof(VpiSdkAddPageInfo, in_dwPageFormat) == 8);
static_assert(offsetof(VpiSdkAddPageInfo, in_pbyPageData) == 16);
static_assert(offsetof(VpiSdkAddPageInfo, out_wszMessage) == 24);

// The entry points of every plug-in. End calls take a status: 0 for a normal end, a failure code
// to discard what is unfinished.
extern "C" {
ORV_EXPORT HRESULT DllRegisterServer(void) noexcept;
ORV_EXPORT HRESULT DllUnregisterServer(void) noexcept;
ORV_EXPORT HRESULT VpiSdkAddPage(VpiSdkAddPageInfo* in_pAddPage) noexcept;
ORV_EXPORT HRESULT VpiSdkBeginDocument(VpiSdkBeginDocumentInfo* in_pBeginDocument) noexcept;
ORV_EXPORT HRESULT VpiSdkBeginSession(VpiSdkBeginSessionInfo* in_pBeginSession) noexcept;
ORV_EXPORT HRESULT VpiSdkEndDocument(HRESULT in_hrStatus) noexcept;
ORV_EXPORT HRESULT VpiSdkEndSession(HRESULT in_hrStatus) noexcept;
ORV_EXPORT HRESULT VpiSdkInit(VpiSdkInitInfo* inout_pInit) noexcept;
ORV_EXPORT HRESULT VpiSdkOnApply(void) noexcept;
ORV_EXPORT HRESULT VpiSdkOnCancel(void) noexcept;
ORV_EXPORT HRESULT VpiSdkOnOk(void) noexcept;
ORV_EXPORT HRESULT VpiSdkOnTrayIcon(void) noexcept;
ORV_EXPORT HRESULT VpiSdkUninit(void) noexcept;
}

// The entry points' types, as a host binds them.
using PFNVPISDKADDPAGE = HRESULT (*)(VpiSdkAddPageInfo*) noexcept;
using PFNVPISDKBEGINDOCUMENT = HRESULT (*)(VpiSdkBeginDocumentInfo*) noexcept;
using PFNVPISDKBEGINSESSION = HRESULT (*)(VpiSdkBeginSessionInfo*) noexcept;
using PFNVPISDKENDDOCUMENT = HRESULT (*)(HRESULT) noexcept;
using PFNVPISDKENDSESSION = HRESULT (*)(HRESULT) noexcept;
using PFNVPISDKINIT = HRESULT (*)(VpiSdkInitInfo*) noexcept;
using PFNVPISDKNOTIFY = HRESULT (*)() noexcept;   // OnApply, OnCancel, OnOk, OnTrayIcon, Uninit

// A host terminates the strings a plug-in returned before it uses them: a plug-in that fills an
// array to its end must not make the host read past the record.
inline void VpiTerminateStrings(VpiSdkInitInfo& inout_info)
{
    inout_info.out_wszDescription[VPI_DESCRIPTION_CCH - 1] = u'\0';
    inout_info.out_wszFileExtension[VPI_FILE_EXTENSION_CCH - 1] = u'\0';
    inout_info.out_wszMessage[VPI_MESSAGE_CCH - 1] = u'\0';
}

inline void VpiTerminateStrings(VpiSdkBeginSessionInfo& inout_info)
{
    inout_info.out_wszMessage[VPI_MESSAGE_CCH - 1] = u'\0';
}

inline void VpiTerminateStrings(VpiSdkBeginDocumentInfo& inout_info)
{
    inout_info.inout_wszDocumentName[VPI_DOCUMENT_NAME_CCH - 1] = u'\0';
    inout_info.out_wszMessage[VPI_MESSAGE_CCH - 1] = u'\0';
}

inline void VpiTerminateStrings(VpiSdkAddPageInfo& inout_info)
{
    inout_info.out_wszMessage[VPI_MESSAGE_CCH - 1] = u'\0';
}
