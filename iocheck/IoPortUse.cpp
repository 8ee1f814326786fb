/*
 * Decides from a listed port's still-image and hardware status whether it can be received on and,
 * for infrared, which reason applies. IoPortInfraredUse asks IoPortIsUsable first, so its switch
 * only sees ports that failed that test.
 */
#include "iocheck/IoPortUse.h"

#include "iocheck/OrvIoPort.h"

namespace {

bool IsBetween(DWORD dw, DWORD dwFirst, DWORD dwLast)
{
    return dw >= dwFirst && dw <= dwLast;
}

} // namespace

bool IoPortIsUsable(const OrvIoPort& in_port)
{
    if (in_port.StiStatus != OrvIoStiYesStiPort)
        return false;
    if (in_port.dwType == OrvIoPortTypeSerial)
        return IsBetween(in_port.HwStatus, OrvIoHwSerAvailable, OrvIoHwSerOpenByOther);
    return in_port.dwType == OrvIoPortTypeInfraRed &&
           IsBetween(in_port.HwStatus, OrvIoHwIrYesComYesSock, OrvIoHwIrYesComNoSock);
}

EInfraredUse IoPortInfraredUse(const OrvIoPort* in_pIrPort)
{
    if (in_pIrPort == nullptr)
        return EInfraredUse::eNotAvailable;
    if (IoPortIsUsable(*in_pIrPort))
        return EInfraredUse::eUsable;
    // OrvIoHwIrYesComNoSock reaches here when the port lacks its still-image device, and then
    // counts as eNoService.
    switch (in_pIrPort->HwStatus) {
    case OrvIoHwIrYesComNoSock:
    case OrvIoHwIrNoComNoSock: return EInfraredUse::eNoService;
    case OrvIoHwIrYesComDisabled:
    case OrvIoHwIrNoComDisabled: return EInfraredUse::eSwitchedOff;
    default: return EInfraredUse::eNotAvailable;
    }
}
