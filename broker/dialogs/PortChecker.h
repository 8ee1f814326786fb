// The port checker (OrvIo1.so) as the broker's dialogs use it: loaded for the dialog's life, and
// its ports handed over one record at a time.
#pragma once

#include <orv/platform/Types.h>

#include "common/DynOrvIo1.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

// A text field of the checker's record, which the checker terminates (one that is not is cut at
// the field's end).
inline std::string_view PortCheckerText(const char (&szField)[MAX_PATH])
{
    return {szField, strnlen(szField, sizeof szField)};
}

class CPortChecker {
public:
    // Loads the checker; it stays loaded until the object goes. The loader's result.
    HRESULT Load();
    bool IsLoaded() const { return m_loaded.has_value(); }

    // With the checker's status lines on, every port in turn to fnPort: S_OK once the checker has
    // no more, or the result (any other than S_OK) that ended the enumeration. Only while loaded.
    HRESULT EnumPorts(const std::function<void(const OrvIoPort& port)>& fnPort) const;

private:
    PFNORVIOENUMPORTS m_pfnOrvIoEnumPorts = nullptr;
    PFNORVIOSETRELEASELOGGING m_pfnOrvIoSetReleaseLogging = nullptr;
    std::optional<CDynOrvIo1Loaded> m_loaded;
};
