// The port checker's list of port records: one per process, in insertion order, touched only by
// the thread inside a call of the checker (OrvIo.cpp holds its lock around every call).
//
// Names compare without regard to ASCII case. Lookups answer S_OK and a copy when found, S_FALSE
// when not; a missing name is E_INVALIDARG. Records hold no link: their reserved field stays 0.
#pragma once

#include <orv/platform/Types.h>

#include "iocheck/OrvIoPort.h"

// Appends a hardware record (still-image fields empty). E_INVALIDARG without a name, for one that
// does not fit, or when a record has that name as hardware or still-image port name.
HRESULT PortListAddHw(DWORD in_dwType, const char* in_pcszHwName, DWORD in_dwHwStatus) noexcept;
// Appends a record known only from the still-image list (type and hardware fields 0).
// E_INVALIDARG for a missing or oversized name, or when a record has the port name as still-image
// or hardware port name.
HRESULT PortListAddSti(const char* in_pcszStiCreateFileName, const char* in_pcszStiDeviceName,
                       const WCHAR* in_pcwszStiCreateFileName, const WCHAR* in_pcwszStiDeviceName,
                       DWORD in_dwStiStatus) noexcept;

// The first record with that hardware (still-image port) name; out_pPort is optional.
HRESULT PortListGetHw(const char* in_pcszHwName, OrvIoPort* out_pPort) noexcept;
HRESULT PortListGetSti(const char* in_pcszStiCreateFileName, OrvIoPort* out_pPort) noexcept;

// A copy of the record at that index; ORVIO_HR_NO_MORE_ITEMS past the end.
HRESULT PortListEnum(DWORD in_dwIndex, OrvIoPort* out_pPort) noexcept;

// Replaces the first record whose hardware name (when the record's is not empty), else whose
// still-image port name, equals the record's; its place stays. S_FALSE when none matches;
// E_INVALIDARG when both names are empty, or both are set and differ.
HRESULT PortListSet(const OrvIoPort* in_pPort) noexcept;

// Removes the first record with that hardware (still-image port) name; S_FALSE when none has it.
HRESULT PortListRemoveHw(const char* in_pcszHwName) noexcept;
HRESULT PortListRemoveSti(const char* in_pcszStiCreateFileName) noexcept;

void PortListFreeAll() noexcept;

// Whether two names are equal without regard to ASCII case.
bool PortListSameName(const char* pszName1, const char* pszName2) noexcept;
