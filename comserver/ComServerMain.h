// The frame of every in-process COM server of the system (OrvObx1, Orv0001, Orv2001, Orv3001,
// OrvSti1): the module's attach and detach hooks (its DllMain), the count of the server's live
// objects and server locks, and the four exported entry points DllGetClassObject,
// DllCanUnloadNow, DllRegisterServer and DllUnregisterServer.
//
// A server is built with orv_add_com_server (comserver/CMakeLists.txt) and defines, once, the
// description below as g_ComServerInfo. Every object and factory of the server calls
// Main::AddRef when it is made and Main::Release when it goes, so that DllCanUnloadNow answers
// S_OK only when nothing of the server is alive.
#pragma once

#include <orv/platform/Com.h>
#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include <span>

struct UsdCFKind;

// Whether the server reads its "Debug" key when it is loaded.
enum class EDebugSettings { Read, None };

// A DWORD value the server writes under its key at registration.
struct ComServerValue {
    const char* pszName;
    DWORD dwValue;
};

struct ComServerInfo {
    CLSID clsid;
    const char* pszRegisteredName;          // "Orv0001 USD Server"
    const char* pszKey;                     // "Orv0001.dll", under "SOFTWARE\Orvane\Vellora\Shared"
    EDebugSettings eDebugSettings;
    std::span<const ComServerValue> values; // the server's own values, after "Reference"
    const UsdCFKind& factory;               // what DllGetClassObject's factory creates
};

// Defined by each server.
extern const ComServerInfo g_ComServerInfo;

// The key of all servers, below HKEY_LOCAL_MACHINE.
constexpr const char* COM_SERVER_SHARED_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared";

namespace Main {

// The server's count of live objects and factories: raised by every constructor, lowered by
// every destructor. Both return the new count; lowering from 0 is logged and leaves 0.
ULONG AddRef();
ULONG Release();

// IClassFactory::LockServer of any of the server's factories: a lock holds the server like an
// object; an unlock without an outstanding lock is logged and ignored, so that no caller can
// lower the count below what live objects hold.
void LockServer(BOOL fLock);

// The module lock that serialises the entry points, and the module state a server's objects share.
void EnterCriticalSection();
void LeaveCriticalSection();

// Holds the module lock for one scope, through the logged enter and leave.
class CLock {
public:
    CLock() { EnterCriticalSection(); }
    ~CLock() { LeaveCriticalSection(); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
};

// The four flags of the server's "Debug" key; 0 for servers that read none.
struct DebugFlags {
    DWORD dwLoadAndUnload;
    DWORD dwLocking;
    DWORD dwSetup;
    DWORD dwStatus;
};
DebugFlags GetDebugFlags();

} // namespace Main

extern "C" ORV_EXPORT HRESULT DllRegisterServer(void) noexcept;
extern "C" ORV_EXPORT HRESULT DllUnregisterServer(void) noexcept;
