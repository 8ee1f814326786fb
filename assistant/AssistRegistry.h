// The assistant's registration: the defaults of its settings, written by "/RegServer", and their
// removal by "/UnregServer" (the program's command line). The program ends with a non-zero status
// when either fails, so that an installer can tell.
#pragma once

#include <orv/platform/Types.h>

// Writes the values of the assistant's key in their order: PathToExe (the program's own file),
// RefreshDocListMsg, PathToHelp, SelSavePath (the user's documents folder, created), LastThumbPos,
// PromptOnExit, SelFilterPlugin, NameTmpl1, WndTop, WndLeft, PromptOnMulti2Single. The first
// failure (logged) stops the rest and is the result; S_OK once every value is written.
HRESULT AssistDoRegServer() noexcept;

// Deletes the assistant's key with everything below it (its debug settings too). S_OK also when
// there is nothing to delete.
HRESULT AssistDoUnregServer() noexcept;
