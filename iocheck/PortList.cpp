/*
 * Keeps the port records in one process-wide vector, looked up by hardware name or by still-image
 * port name, both compared with PortListSameName. The two adds refuse a name that any record
 * already holds under either name. Lookups and PortListEnum hand out copies, so a caller changes a
 * record only by passing it back to PortListSet, which replaces it where it stands. That keeps the
 * order that PortListEnum's indexes walk. Only removal erases a record, shifting those after it
 * down by one.
 */
#include "iocheck/PortList.h"

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "iocheck/OrvIo.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace {

// PortListEnum's indexes are positions in this vector.
std::vector<OrvIoPort> g_aPorts;   // in insertion order; the checker's call lock

// A name given, not empty, that fits the record's field with its terminator.
template <size_t N>
bool Fits(const char* psz, const char (&)[N])
{
    // The terminator must fit too, so a 260-character field takes at most 259 characters; an empty
    // name is refused.
    return psz != nullptr && *psz != '\0' && std::strlen(psz) < N;
}

std::vector<OrvIoPort>::iterator FindHw(const char* pszName)
{
    return std::find_if(g_aPorts.begin(), g_aPorts.end(),
                        [&](const OrvIoPort& port) { return PortListSameName(port.szHwName, pszName); });
}

std::vector<OrvIoPort>::iterator FindSti(const char* pszName)
{
    return std::find_if(g_aPorts.begin(), g_aPorts.end(),
                        [&](const OrvIoPort& port) { return PortListSameName(port.szStiCreateFileName, pszName); });
}

OrvIoPort NewRecord()
{
    OrvIoPort port{};
    port.dwSize = sizeof(OrvIoPort);
    return port;
}

// Only an allocation failure is turned into ORVERR1_HR_OUT_OF_MEMORY; any other exception passes
// on to the caller.
void Append(const OrvIoPort& port, const char* pszNoMemory)
{
    try {
        g_aPorts.push_back(port);
    } catch (const std::bad_alloc&) {
        LogErrorApi("%s", pszNoMemory);
        ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
    }
}

// A copy of the record found, when the caller wants one.
HRESULT Found(std::vector<OrvIoPort>::iterator it, OrvIoPort* out_pPort)
{
    // S_FALSE means not found; the copy is made only when the caller passes a pointer.
    if (it == g_aPorts.end())
        return S_FALSE;
    if (out_pPort != nullptr)
        *out_pPort = *it;
    return S_OK;
}

HRESULT Remove(std::vector<OrvIoPort>::iterator it)
{
    if (it == g_aPorts.end())
        return S_FALSE;
    g_aPorts.erase(it);
    return S_OK;
}

void CopyWide(WCHAR (&out_awsz)[MAX_PATH], const WCHAR* pwsz)
{
    // The caller has already checked that the name is shorter than MAX_PATH, so the copy and its
    // terminator fit.
    const std::u16string_view wsv(pwsz);
    std::copy(wsv.begin(), wsv.end(), out_awsz);
    out_awsz[wsv.size()] = 0;
}

} // namespace

bool PortListSameName(const char* pszName1, const char* pszName2) noexcept
{
    // Both names must be non-null; every public entry point checks this before searching.
    return strcasecmp(pszName1, pszName2) == 0;
}

HRESULT PortListAddHw(DWORD in_dwType, const char* in_pcszHwName, DWORD in_dwHwStatus) noexcept
{
    return RunHr("PortList--Unexpected Exception - Failed", [&] {
        OrvIoPort port = NewRecord();
        // The name is checked before the searches because the comparison they use cannot take a
        // null name.
        if (!Fits(in_pcszHwName, port.szHwName)) {
            LogErrorDev("PortList--PortListAddHw - Invalid in_pcszHwName");
            ThrowHr(E_INVALIDARG);
        }
        if (FindHw(in_pcszHwName) != g_aPorts.end()) {
            LogErrorDev("PortList--PortListAddHw - Port Already In List - Failed");
            ThrowHr(E_INVALIDARG);
        }
        // A name already used as a still-image port name would otherwise get a second record for
        // the same port.
        if (FindSti(in_pcszHwName) != g_aPorts.end()) {
            LogErrorDev("PortList--PortListAddHw - Port Already Added As STI - Failed");
            ThrowHr(E_INVALIDARG);
        }
        port.dwType = in_dwType;
        std::strcpy(port.szHwName, in_pcszHwName);
        port.HwStatus = in_dwHwStatus;
        Append(port, "PortList--PortListAddHw - new OrvIoPort Failed");
        return S_OK;
    });
}

HRESULT PortListAddSti(const char* in_pcszStiCreateFileName, const char* in_pcszStiDeviceName,
                       const WCHAR* in_pcwszStiCreateFileName, const WCHAR* in_pcwszStiDeviceName,
                       DWORD in_dwStiStatus) noexcept
{
    return RunHr("PortList--Unexpected Exception - Failed", [&] {
        OrvIoPort port = NewRecord();
        if (!Fits(in_pcszStiCreateFileName, port.szStiCreateFileName)) {
            LogErrorDev("PortList--PortListAddSti - Invalid in_pcszStiCreateFileName");
            ThrowHr(E_INVALIDARG);
        }
        if (!Fits(in_pcszStiDeviceName, port.szStiDeviceName)) {
            LogErrorDev("PortList--PortListAddSti - Invalid in_pcszStiDeviceName");
            ThrowHr(E_INVALIDARG);
        }
        // The wide names may be empty, unlike the narrow ones; they only need to fit.
        if (in_pcwszStiCreateFileName == nullptr ||
            std::u16string_view(in_pcwszStiCreateFileName).size() >= MAX_PATH) {
            LogErrorDev("PortList--PortListAddSti - Invalid in_pcwszStiCreateFileName");
            ThrowHr(E_INVALIDARG);
        }
        if (in_pcwszStiDeviceName == nullptr || std::u16string_view(in_pcwszStiDeviceName).size() >= MAX_PATH) {
            LogErrorDev("PortList--PortListAddSti - Invalid in_pcwszStiDeviceName");
            ThrowHr(E_INVALIDARG);
        }
        // Kept: the refusals name PortListAddHw.
        if (FindSti(in_pcszStiCreateFileName) != g_aPorts.end()) {
            LogErrorDev("PortList--PortListAddHw - Port Already In List - Failed");
            ThrowHr(E_INVALIDARG);
        }
        if (FindHw(in_pcszStiCreateFileName) != g_aPorts.end()) {
            LogErrorDev("PortList--PortListAddHw - Port Already Added As HW - Failed");
            ThrowHr(E_INVALIDARG);
        }
        std::strcpy(port.szStiCreateFileName, in_pcszStiCreateFileName);
        std::strcpy(port.szStiDeviceName, in_pcszStiDeviceName);
        CopyWide(port.wszStiCreateFileName, in_pcwszStiCreateFileName);
        CopyWide(port.wszStiDeviceName, in_pcwszStiDeviceName);
        // The type and hardware status stay 0, which marks the record as known only from the
        // still-image list.
        port.StiStatus = in_dwStiStatus;
        Append(port, "PortList--PortListAddSti - new OrvIoPort Failed");
        return S_OK;
    });
}

HRESULT PortListGetHw(const char* in_pcszHwName, OrvIoPort* out_pPort) noexcept
{
    if (in_pcszHwName == nullptr)
        return LastHrSet(E_INVALIDARG);
    return LastHrSet(Found(FindHw(in_pcszHwName), out_pPort));
}

HRESULT PortListGetSti(const char* in_pcszStiCreateFileName, OrvIoPort* out_pPort) noexcept
{
    if (in_pcszStiCreateFileName == nullptr)
        return LastHrSet(E_INVALIDARG);
    return LastHrSet(Found(FindSti(in_pcszStiCreateFileName), out_pPort));
}

HRESULT PortListEnum(DWORD in_dwIndex, OrvIoPort* out_pPort) noexcept
{
    if (out_pPort == nullptr) {
        LogErrorDev("PortList--PortListEnum - Invalid out_pOrvIoPort");
        return LastHrSet(E_INVALIDARG);
    }
    // Past the end the result is ORVIO_HR_NO_MORE_ITEMS, which the walking loops take as the end.
    if (in_dwIndex >= g_aPorts.size())
        return LastHrSet(ORVIO_HR_NO_MORE_ITEMS);
    *out_pPort = g_aPorts[in_dwIndex];
    return LastHrSet(S_OK);
}

HRESULT PortListSet(const OrvIoPort* in_pPort) noexcept
{
    if (in_pPort == nullptr)
        return LastHrSet(E_INVALIDARG);
    const char* const pszHw = in_pPort->szHwName;
    const char* const pszSti = in_pPort->szStiCreateFileName;
    // A record without any name could never be found again.
    if (*pszHw == '\0' && *pszSti == '\0') {
        LogErrorDev("PortList--PortListSet - Invalid Empty szHwName And szStiCreateFileName - Failed");
        return LastHrSet(E_INVALIDARG);
    }
    // For example, "ttyA" with "TTYA" is accepted, while "ttyA" with "ttyB" is refused.
    if (*pszHw != '\0' && *pszSti != '\0' && !PortListSameName(pszHw, pszSti)) {
        LogErrorDev("PortList--PortListSet - Mismatched szHwName = %s and szStiCreateFileName = %s", pszHw, pszSti);
        return LastHrSet(E_INVALIDARG);
    }
    // The first record matching either non-empty name is replaced, so a record given only a
    // still-image port name finds a record by that name.
    const auto it = std::find_if(g_aPorts.begin(), g_aPorts.end(), [&](const OrvIoPort& port) {
        return (*pszHw != '\0' && PortListSameName(port.szHwName, pszHw)) ||
               (*pszSti != '\0' && PortListSameName(port.szStiCreateFileName, pszSti));
    });
    if (it == g_aPorts.end())
        return LastHrSet(S_FALSE);
    *it = *in_pPort;
    // Whatever the caller passed, the reserved field is stored as 0.
    it->dwReserved = 0;
    return LastHrSet(S_OK);
}

HRESULT PortListRemoveHw(const char* in_pcszHwName) noexcept
{
    if (in_pcszHwName == nullptr)
        return LastHrSet(E_INVALIDARG);
    return LastHrSet(Remove(FindHw(in_pcszHwName)));
}

HRESULT PortListRemoveSti(const char* in_pcszStiCreateFileName) noexcept
{
    if (in_pcszStiCreateFileName == nullptr)
        return LastHrSet(E_INVALIDARG);
    return LastHrSet(Remove(FindSti(in_pcszStiCreateFileName)));
}

void PortListFreeAll() noexcept
{
    g_aPorts.clear();
    // The call also asks the vector to release its capacity, not only its elements.
    g_aPorts.shrink_to_fit();
}
