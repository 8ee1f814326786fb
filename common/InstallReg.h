// InstallReg: the registration of an installation in the user's registry, run by the first start
// of its programs and by "orv-setup register".
//
// An installation is the folder of its programs, <prefix>/lib/orvane, with its user guide in
// <prefix>/share/orvane/guide. Its registration is what its programs need in the user's registry:
// the servers and plug-ins, every program's defaults, the guide's place. The registration's steps
// ("orv-setup defaults ROOT") write all of it into an empty registry of their own, under a scratch
// root; then what the user's registry lacks of it is added, in one transaction. A value the user's
// registry has is never replaced, with one exception: a value that names a file of the installation
// registered before, when that was another one (its programs' folder or its guide), takes this
// installation's value, since those files are not this installation's.
//
// A mark in the user's registry records the installation registered: its folder and the product's
// version. At a program's start the registration runs only when the mark names another folder or
// version; otherwise nothing is written. Programs that start together (the broker at login, the
// utility from the menu) register once: the registration holds a named mutex, and a start that
// waited for it reads the mark again.
#pragma once

#include <orv/platform/Types.h>

#include <string>

// The mark, in HKEY_LOCAL_MACHINE.
constexpr const char* INSTALLREG_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\Installation";
constexpr const char* INSTALLREG_VALUE_FOLDER = "Folder";
constexpr const char* INSTALLREG_VALUE_VERSION = "Version";

enum class EInstallRegWhen {
    eStale,    // only when the mark names another installation or version
    eAlways,   // whatever the mark says: "orv-setup register"
};

// Registers the installation whose programs, "orv-setup" among them, are in strFolder (without a
// trailing '/'): S_OK when it registered, S_FALSE when the mark was current and nothing was
// written, or the failure (logged; nothing is added then, and the mark stays as it was).
HRESULT InstallRegRegister(const std::string& strFolder, EInstallRegWhen eWhen) noexcept;

// At a program's ordinary start: registers the program's own installation when the program runs
// from one (its folder is <prefix>/lib/orvane) and the mark is stale. A failure is logged, and the
// program goes on. Not for the modes that the registration's steps run themselves (/RegServer,
// /UnregServer, "orv-config guide").
void InstallRegAtStart() noexcept;

// Removes the mark, so that the next start of a program registers again: "orv-setup unregister".
HRESULT InstallRegForget() noexcept;
