// What the class factory of a transport server makes: a Usd over a new transport of the server's
// kind, asked for as IUnknown, IStiUSD or IOrv9001, never aggregated. Each server module names
// USD_FACTORY<its transport> as its factory.
#pragma once

#include "comserver/UsdCF.h"
#include "common/LogClient.h"
#include "transport/Usd.h"

#include <memory>
#include <new>

namespace UsdFactory {

template <class Transport>
HRESULT NewUsd(IUnknown*, const UsdCF& in_factory, IUnknown** out_ppUnknown)
{
    Usd* pUsd = nullptr;
    try {
        pUsd = new Usd(std::make_unique<Transport>());
    } catch (const std::bad_alloc&) {
        LogErrorDev("UsdCF   ::CreateInstance - New Usd Failed");
        return E_OUTOFMEMORY;
    }
    pUsd->SetLogLocking(in_factory.GetLogLocking() ? 1 : 0);
    *out_ppUnknown = static_cast<IStiUSD*>(pUsd);
    return S_OK;
}

inline constexpr const IID* ACCEPTED[] = {&IID_IStiUSD, &IID_IOrv9001};

} // namespace UsdFactory

template <class Transport>
inline constexpr UsdCFKind USD_FACTORY = {"UsdCF   ", UsdFactory::ACCEPTED, EAggregation::Never,
                                          &UsdFactory::NewUsd<Transport>};
