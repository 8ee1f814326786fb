// Names of modules and files: a module's full file name, the folder and the title of a path, each
// optionally with an extension forced on (a module passes its own, ".exe" or ".vpi", so that the
// names it derives read the same whatever its file is called).
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

// The module's full file name (the program's for NULL), with in_pszExtension appended when it does
// not end with it (compared without regard to case). *inout_pdwSize: the buffer's size; on
// return the name's length. E_INVALIDARG when the buffer cannot hold the longer name;
// ORVERR1_HR_API_FAILED when the name cannot be had or does not fit.
HRESULT HelpGetNameModuleFileName(HMODULE in_hModule, char* out_pszFilename, DWORD* inout_pdwSize,
                                  const char* in_pszExtension) noexcept;

// The part of the path before its last separator, without it; empty for a path without one.
// *inout_pwBuf: the buffer's size; on return the folder's length.
HRESULT HelpGetNameFilePath(const char* in_pszPathAndFile, char* out_pszPath, WORD* inout_pwBuf) noexcept;

// The file's title (its name without the folder), with in_pszExtension appended when it does not
// end with it. *inout_pwBuf: the buffer's size; on return the title's length.
HRESULT HelpGetNameFileTitle(const char* in_pszPathAndFile, char* out_pszTitle, WORD* inout_pwBuf,
                             const char* in_pszExtension) noexcept;
