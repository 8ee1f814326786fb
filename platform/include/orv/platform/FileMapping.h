// Named shared memory: a mapping "in the paging file" that all processes of the user share by
// name, and views of it in the address space.
//
// The memory is a file in the runtime folder, mapped with mmap. The mapping exists while any
// process has a handle or a view of it; when the last is gone it is removed, and the next mapping
// of that name starts again with zeros, as a Win32 mapping does.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <cstddef>

// Page protection of a mapping.
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;

// Access of a view.
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;

// Only named mappings in the paging file exist: hFile must be INVALID_HANDLE_VALUE and pszName
// neither NULL nor empty (else ERROR_NOT_SUPPORTED). The size is the mapping's when it is new; an
// existing mapping keeps its own, and the last error is then ERROR_ALREADY_EXISTS (else 0).
// pSecurity is ignored.
ORV_PLATFORM_API HANDLE CreateFileMapping(HANDLE hFile, void* pSecurity, DWORD flProtect, DWORD dwMaximumSizeHigh,
                                          DWORD dwMaximumSizeLow, const char* pszName) noexcept;

// A view of cbToMap bytes (0: up to the end) from the offset, which must be a multiple of the page
// size; NULL with the last error set on failure. The view keeps the mapping alive after its
// handle is closed, until it is unmapped.
ORV_PLATFORM_API void* MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                     DWORD dwFileOffsetLow, size_t cbToMap) noexcept;

// Only the base address that MapViewOfFile returned (else FALSE, ERROR_INVALID_ADDRESS).
ORV_PLATFORM_API BOOL UnmapViewOfFile(const void* pBaseAddress) noexcept;
