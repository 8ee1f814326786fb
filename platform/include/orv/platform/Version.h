// Version records: what a module's version block says about it, here the language it was built
// for and the version of the product it belongs to.
//
// A module carries its record in the ELF section ".orv_version", placed there by
// ORV_VERSION_RECORD in one of its own source files. The reader takes the record from the file's
// section headers without loading the module, so no code of the module runs, as the Win32 version
// calls read a file's resources. A module without the section has no version block.
//
// Layout of the record (the "version block" the calls hand out), little-endian:
//   offset size meaning
//        0    8 "ORVVER1" and a zero
//        8    4 size of the record, 16
//       12    2 language identifier (0x0409 US English)
//       14    2 code page (1200, UTF-16)
//       16   32 product version, zero-terminated text ("1.0.0")
// The language and code page read as one DWORD are the "\VarFileInfo\Translation" entry:
// 0x04B00409 for US English. The product version is the text named
// "\StringFileInfo\040904b0\ProductVersion" (the digits: the record's language and code page).
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <cstddef>

constexpr size_t ORV_PRODUCT_VERSION_CCH = 32;

struct OrvVersionRecord {
    char achMagic[8];                                 //  0
    DWORD cbRecord;                                   //  8
    WORD wLanguage;                                   // 12
    WORD wCodePage;                                   // 14
    char szProductVersion[ORV_PRODUCT_VERSION_CCH];   // 16
};
static_assert(sizeof(OrvVersionRecord) == 48);
static_assert(offsetof(OrvVersionRecord, cbRecord) == 8);
static_assert(offsetof(OrvVersionRecord, wLanguage) == 12);
static_assert(offsetof(OrvVersionRecord, wCodePage) == 14);
static_assert(offsetof(OrvVersionRecord, szProductVersion) == 16);
static_assert(sizeof(ORV_PRODUCT_VERSION) <= ORV_PRODUCT_VERSION_CCH, "the product version fits the record");

constexpr WORD ORV_LANGUAGE_US_ENGLISH = 0x0409;
constexpr WORD ORV_CODE_PAGE_UNICODE = 1200;

// clang's AddressSanitizer pads a global, in its own section too, with a red zone, which would
// leave the section larger than the record and the record refused.
#if defined(__clang__)
#define ORV_VERSION_RECORD_UNPADDED [[clang::no_sanitize("address")]]
#else
#define ORV_VERSION_RECORD_UNPADDED
#endif

// Defines the module's record, with the product's version (ORV_PRODUCT_VERSION, which the build
// sets from the project's version); once per module, in a file of the module itself (a record in
// a static library is linked only when something else pulls its object in). Hidden, so that each
// module keeps its own.
#define ORV_VERSION_RECORD(wLanguage, wCodePage)                                                    \
    extern "C" [[gnu::used, gnu::section(".orv_version"), gnu::visibility("hidden")]]                \
    ORV_VERSION_RECORD_UNPADDED                                                                      \
    const OrvVersionRecord g_orvVersionRecord = {{'O', 'R', 'V', 'V', 'E', 'R', '1', '\0'},          \
                                                 sizeof(OrvVersionRecord), (wLanguage), (wCodePage), \
                                                 ORV_PRODUCT_VERSION}

// The size of the file's version block, 0 on failure: the Win32 error of opening the file,
// ERROR_BAD_EXE_FORMAT for a file that is no module (or a damaged one),
// ERROR_RESOURCE_TYPE_NOT_FOUND for a module without a record. *pdwHandle (optional) is set to 0.
ORV_PLATFORM_API DWORD GetFileVersionInfoSize(const char* pszFile, DWORD* pdwHandle) noexcept;

// Copies the file's version block into pData, which holds dwLen bytes (at least the size above,
// else ERROR_INSUFFICIENT_BUFFER). dwHandle is not used.
ORV_PLATFORM_API BOOL GetFileVersionInfo(const char* pszFile, DWORD dwHandle, DWORD dwLen, void* pData) noexcept;

// Finds a value in a version block, by a name compared without regard to case:
// "\VarFileInfo\Translation" gives the one translation entry, a DWORD, with *puLen 4;
// "\StringFileInfo\<language><code page>\ProductVersion" (eight hexadecimal digits, "040904b0")
// gives the product version's text, with *puLen its characters and terminator. FALSE for any other
// name, another translation, or a block that is none.
ORV_PLATFORM_API BOOL VerQueryValue(const void* pBlock, const char* pszSubBlock, void** ppBuffer,
                                    UINT* puLen) noexcept;
