// The serial transport server module Orv3001.so: its one class Usd over the serial link, and the
// values its registration writes under the server's key (the link reads them at initialisation).
#include "comserver/ComServerMain.h"
#include "common/LogClient.h"
#include "transport/UsdClsid.h"
#include "transport/UsdFactory.h"
#include "transport/serial/UsdSerial.h"

ORV_LOG_MODULE_TEXT("Orv3001.so");

namespace {

constexpr ComServerValue g_aValues[] = {
    {"ComThreadEventTimeout", 10000},
    {"ComThreadMutexTimeout", 10000},
    {"DisableTimers", 0},
    {"ZazodTesting", 0},
};

} // namespace

const ComServerInfo g_ComServerInfo = {
    CLSID_Orv3001, "Orv3001 Serial USD Server", "Orv3001.dll", EDebugSettings::None, g_aValues, USD_FACTORY<CUsdSerial>,
};
