// The VpiCustom functions a layer may leave out, each doing what a layer with nothing to do there
// does. They are weak definitions: a layer that defines one replaces it.
#include "plugin/VpiCustom.h"

[[gnu::weak]] BOOL VpiCustomInitInstance(HINSTANCE in_hInstance)
{
    return VpiCustomStartUp(in_hInstance);
}

[[gnu::weak]] HRESULT VpiCustomDllRegisterServer()
{
    return S_OK;
}

[[gnu::weak]] HRESULT VpiCustomDllUnregisterServer()
{
    return S_OK;
}

[[gnu::weak]] HRESULT VpiCustomBeginSession(VpiSdkBeginSessionInfo* /*in_pBeginSession*/)
{
    return S_OK;
}

[[gnu::weak]] HRESULT VpiCustomEndSession(HRESULT /*in_hrStatus*/)
{
    return S_OK;
}

[[gnu::weak]] HRESULT VpiCustomOnApply()
{
    return S_OK;
}

[[gnu::weak]] HRESULT VpiCustomOnCancel()
{
    return S_OK;
}

[[gnu::weak]] HRESULT VpiCustomOnOk()
{
    return S_OK;
}

[[gnu::weak]] HRESULT VpiCustomOnTrayIcon()
{
    return S_OK;
}

[[gnu::weak]] HRESULT VpiCustomUninit()
{
    return S_OK;
}
