// The infrared transport server module Orv2001.so: its one class Usd over the infrared
// transport, and the values its registration writes under the server's key.
#include "comserver/ComServerMain.h"
#include "common/LogClient.h"
#include "transport/UsdClsid.h"
#include "transport/UsdFactory.h"
#include "transport/infrared/UsdIr.h"

ORV_LOG_MODULE_TEXT("Orv2001.so");

namespace {

constexpr ComServerValue g_aValues[] = {{"PollPeriod", 3000}, {"DisableDelay", 1500}};

} // namespace

const ComServerInfo g_ComServerInfo = {
    CLSID_Orv2001, "Orv2001 InfraRed USD Server", "Orv2001.dll", EDebugSettings::None, g_aValues, USD_FACTORY<UsdIr>,
};
