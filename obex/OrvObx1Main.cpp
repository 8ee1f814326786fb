// The OBEX server module OrvObx1.so: its one class Obx1, the values its registration writes under
// the server's key, and its class factory ObxCF, which makes Obx1 objects and never lets them be
// aggregated.
#include "comserver/ComServerMain.h"
#include "comserver/UsdCF.h"
#include "common/LogClient.h"
#include "obex/Obx1.h"
#include "obex/ObxReceiver.h"

#include <new>

ORV_LOG_MODULE_TEXT("OrvObx1.so");

namespace {

HRESULT NewObx1(IUnknown*, const UsdCF& factory, IUnknown** out_ppUnknown)
{
    Obx1* const pObx1 = new (std::nothrow) Obx1;
    if (pObx1 == nullptr) {
        LogErrorDev("ObxCF   ::CreateInstance - New Obx Failed");
        return E_OUTOFMEMORY;
    }
    pObx1->SetLogGetStatus(Main::GetDebugFlags().dwStatus != 0 ? TRUE : FALSE);
    pObx1->SetLogLocking(factory.GetLogLocking());
    *out_ppUnknown = pObx1;
    return S_OK;
}

constexpr const IID* g_apiidAccepted[] = {&IID_IOrvObx1};
constexpr UsdCFKind g_kind = {"ObxCF   ", g_apiidAccepted, EAggregation::Never, &NewObx1};
// Kept: the installer and the server read the mutex timeout's name in this spelling.
constexpr ComServerValue g_aValues[] = {
    {"ObxThreadEventTimeout", Obx1::DEFAULT_THREAD_TIMEOUT_MS},
    {"OBxThreadMutexTimeout", Obx1::DEFAULT_THREAD_TIMEOUT_MS},
    {"MaxObjectSize", OBX_DEFAULT_MAX_OBJECT_SIZE},
};

} // namespace

const ComServerInfo g_ComServerInfo = {
    CLSID_Obx1, "OrvObx1 Server", "OrvObx1.dll", EDebugSettings::Read, g_aValues, g_kind,
};
