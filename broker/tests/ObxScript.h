// The script of the tests' OBEX server emulation (TestObx1Emulation.cpp, built as OrvTstObx1.so
// and registered for the OBEX server's class in place of OrvObx1.so): what each method answers, the
// events GetEvent hands out, the objects that arrive in the client's registered variables, and the
// log of the calls received. A shared library of its own, so that the tests and the module share
// one script that outlives the module's loads.
//
// The client's variables are written only by DeliverObject, on the test's thread, as the server's
// worker would write them while the object arrives.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include <string>
#include <vector>

namespace ObxScript {

ORV_EXPORT void Reset();

// The result the named method answers from now on (S_OK unless set); "CreateInstance" is the
// class factory's.
ORV_EXPORT void SetResult(const std::string& strMethod, HRESULT hr);
ORV_EXPORT HRESULT Result(const std::string& strMethod);

// Calls as the emulation received them, "Name(arguments)"; GetEvent is not logged.
ORV_EXPORT void LogCall(const std::string& strCall);
ORV_EXPORT std::vector<std::string> Calls();
ORV_EXPORT void ClearCalls();

// The events GetEvent hands out, oldest first; None (1) when none is queued.
ORV_EXPORT void QueueEvent(DWORD dwEvent);
ORV_EXPORT DWORD TakeEvent();

// The Name of the appliance's CONNECT, as GetConnectHeaders hands it out.
ORV_EXPORT void SetConnectName(const std::u16string& strName);
ORV_EXPORT std::u16string ConnectName();

// The client's variables for the next object, as SetupObjectBuffer registered them.
struct ObjectSetup {
    BYTE** ppbyBuffer;
    DWORD* pcbBuffer;
    WCHAR* pwszName;
    DWORD nNameUnits;
    WCHAR* pwszType;
    DWORD nTypeUnits;
    DWORD* pdwLength;
};
ORV_EXPORT void SetupObject(const ObjectSetup& setup);
// An object arriving whole: its bytes in a new buffer, its Type and Length in the registered
// variables, which serve this object only, and OBEXRead queued. An empty object hands over no
// buffer. False when no variables are registered.
ORV_EXPORT bool DeliverObject(const std::string& strType, const std::vector<BYTE>& abyData);
// Frees a buffer handed over and not returned yet; false for any other pointer.
ORV_EXPORT bool ReturnBuffer(BYTE* pbyBuffer);
ORV_EXPORT size_t BuffersHeld();
// As the real server, a released one leaves the buffers it handed over to the client, which frees
// them itself: they are no longer held here (a buffer the client never frees is then a leak the
// sanitizer reports).
ORV_EXPORT void HandOverHeldBuffers();

// The emulation's objects alive.
ORV_EXPORT void ObjectMade();
ORV_EXPORT void ObjectGone();
ORV_EXPORT long LiveObjects();

} // namespace ObxScript
