// The generic still-image driver module Orv0001.so: its one class GenericStiDriver, which an outer object may
// aggregate, and its class factory UsdCF, which gives each new object the module's debug switches.
#include "comserver/ComServerMain.h"
#include "comserver/UsdCF.h"
#include "common/LogClient.h"
#include "transport/UsdClsid.h"
#include "transport/generic/GenericStiDriver.h"

#include <new>

ORV_LOG_MODULE_TEXT("Orv0001.so");

namespace {

HRESULT NewDriver(IUnknown* pUnkOuter, const UsdCF& factory, IUnknown** out_ppUnknown)
{
    GenericStiDriver* pDriver = nullptr;
    try {
        pDriver = new GenericStiDriver(pUnkOuter);
    } catch (const std::bad_alloc&) {
        LogErrorDev("UsdCF   ::CreateInstance - New Usd Failed");
        return E_OUTOFMEMORY;
    }
    pDriver->SetLogGetStatus(Main::GetDebugFlags().dwStatus != 0 ? 1 : 0);
    pDriver->SetLogLocking(factory.GetLogLocking() ? 1 : 0);
    *out_ppUnknown = pDriver->NonDelegatingUnknown();
    return S_OK;
}

constexpr const IID* g_apiidAccepted[] = {&IID_IStiUSD};
constexpr UsdCFKind g_kind = {"UsdCF   ", g_apiidAccepted, EAggregation::IUnknownOnly, &NewDriver};

} // namespace

const ComServerInfo g_ComServerInfo = {
    CLSID_Orv0001, "Orv0001 USD Server", "Orv0001.dll", EDebugSettings::Read, {}, g_kind,
};
