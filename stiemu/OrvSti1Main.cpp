// The still-image emulation module OrvSti1.so: its entry point StiCreateInstance, through which
// the still-image clients (CStiCli1, loaded by DynOrvSti1) get the emulated service, and its
// registration as the COM class "OrvSti1 Test USD Server", whose class factory OrvStiCF makes the
// same objects (not initialised).
#include "comserver/ComServerMain.h"
#include "comserver/UsdCF.h"
#include "common/HelpCo.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"
#include "stiemu/OrvSti.h"

ORV_LOG_MODULE_TEXT("OrvSti1.so");

const ComServerInfo g_ComServerInfo = {
    CLSID_OrvSti1, "OrvSti1 Test USD Server", "OrvSti1.dll", EDebugSettings::Read, {}, OrvSti::CF_KIND,
};

namespace {

// A new emulated service for the outer object, through the server's class factory.
HRESULT NewInstance(IUnknown* punkOuter, CUniqueComPtr<IStillImageW>& out_pSti)
{
    const CUniqueComPtr<UsdCF> pFactory(StiNewFactory(OrvSti::CF_KIND));
    if (!pFactory) {
        LogErrorDev("OrvSti  --StiCreateInstance - New OrvStiCF Failed");
        return ORVERR1_HR_OUT_OF_MEMORY;
    }
    return pFactory->CreateInstance(punkOuter, IID_IStillImageW, out_pSti.Receive());
}

} // namespace

// COM is started on the calling thread for the object, whose end ends it again.
extern "C" ORV_EXPORT HRESULT StiCreateInstance(HINSTANCE hinst, DWORD dwVer, IStillImageW** ppSti,
                                                IUnknown* punkOuter) noexcept
{
    return RunHr("OrvSti  --StiCreateInstance - Unexpected Exception - Failed", [&] {
        if (ppSti == nullptr) {
            LogErrorDev("OrvSti  --StiCreateInstance - Invalid ppSti");
            ThrowHr(E_INVALIDARG);
        }
        *ppSti = nullptr;
        const HRESULT hrCom = HelpCoInitialize();
        if (hrCom != S_OK && hrCom != S_FALSE)
            ThrowHr(hrCom);
        CUniqueComPtr<IStillImageW> pSti;
        if (const HRESULT hr = NewInstance(punkOuter, pSti); FAILED(hr)) {
            HelpCoUninitialize(FALSE, FALSE);   // no object took it over
            ThrowHr(hr);
        }
        ThrowIfFailed(pSti->Initialize(hinst, dwVer));
        *ppSti = pSti.Detach();
        return LastHrSet(S_OK);
    });
}
