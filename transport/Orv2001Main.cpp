// The infrared transport server module Orv2001.so: its one class Usd over the infrared
// transport, the values its registration writes under the server's key, and its class factory
// UsdCF, which never lets an object be aggregated.
#include "comserver/ComServerMain.h"
#include "comserver/UsdCF.h"
#include "common/LogClient.h"
#include "transport/Usd.h"
#include "transport/UsdClsid.h"
#include "transport/UsdIr.h"

#include <new>

ORV_LOG_MODULE_TEXT("Orv2001.so");

namespace {

HRESULT NewUsd(IUnknown*, const UsdCF& factory, IUnknown** out_ppUnknown)
{
    Usd* pUsd = nullptr;
    try {
        pUsd = new Usd(std::make_unique<UsdIr>());
    } catch (const std::bad_alloc&) {
        LogErrorDev("UsdCF   ::CreateInstance - New Usd Failed");
        return E_OUTOFMEMORY;
    }
    pUsd->SetLogLocking(factory.GetLogLocking() ? 1 : 0);
    *out_ppUnknown = static_cast<IStiUSD*>(pUsd);
    return S_OK;
}

constexpr const IID* g_apiidAccepted[] = {&IID_IStiUSD, &IID_IOrv9001};
constexpr UsdCFKind g_kind = {"UsdCF   ", g_apiidAccepted, EAggregation::Never, &NewUsd};
constexpr ComServerValue g_aValues[] = {{"PollPeriod", 3000}, {"DisableDelay", 1500}};

} // namespace

const ComServerInfo g_ComServerInfo = {
    CLSID_Orv2001, "Orv2001 InfraRed USD Server", "Orv2001.dll", EDebugSettings::None, g_aValues, g_kind,
};
