// The script of the tests' still-image emulation (TestStiEmulation.cpp, built as OrvSti1.so
// beside the still-image client's tests): what each call answers, the data the device hands out,
// and the log of the calls it received. A shared library of its own, so that the tests and the
// emulation module share one script that outlives the module's loads.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include <string>
#include <vector>

namespace StiScript {

ORV_EXPORT void Reset();

// The result the named call answers from now on (S_OK unless set).
ORV_EXPORT void SetResult(const std::string& strCall, HRESULT hr);
ORV_EXPORT HRESULT Result(const std::string& strCall);

// Calls as the emulation received them, "Name(arguments)", joined by ';'.
ORV_EXPORT void LogCall(const std::string& strCall);
ORV_EXPORT std::string Calls();

// Bytes the device's next raw reads hand out.
ORV_EXPORT void QueueRead(const std::vector<BYTE>& abyData);
ORV_EXPORT std::vector<BYTE> TakeRead(size_t cbMax);

// The emulation's objects (instances and devices) alive.
ORV_EXPORT void ObjectMade();
ORV_EXPORT void ObjectGone();
ORV_EXPORT long LiveObjects();

} // namespace StiScript
