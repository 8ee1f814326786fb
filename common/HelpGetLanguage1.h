// The language a module was built for, read from its version record: hosts pass it to the
// plug-ins they load (VpiSdkInitInfo::in_dwLanguage).
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

// The first "\VarFileInfo\Translation" entry of the module's file (the program's for NULL, with
// in_pszExtension forced on its name): the language identifier in the low word, the code page in
// the high word (0x04B00409 for US English). ORVERR1_HR_API_FAILED when the file has no version
// record; out_pdwLanguage changes only on success.
HRESULT HelpGetLanguageFromVersion(HMODULE in_hModule, const char* in_pszExtension, DWORD* out_pdwLanguage) noexcept;
