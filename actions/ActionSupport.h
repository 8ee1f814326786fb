// What the action plug-ins that write received documents share: their texts, the failures of a
// creation in the host's codes, the search for a free numbered name, and the document record's
// name. Failures are logged under the calling entry point's name and raised as CHrError.
#pragma once

#include <orv/platform/Types.h>

#include "plugin/VpiSdk.h"

#include <functional>
#include <string>
#include <string_view>

// String uId of the module's resource module (its language library, else itself).
std::string ActionLoadText(UINT uId);

// A decline's reason for the user, into the record's message: string uId with svValue, shown as
// text (SaveNamesPrintable), in place of its "%s". What does not fit the message is cut.
void ActionDeclineMessage(WCHAR* out_wszMessage, UINT uId, std::string_view svValue);

// What every action's VpiCustomInit does first: refuse a language that is none of the five
// (VPI_E_INVALID_ARG), then describe the plug-in: an action that takes multi-page documents,
// described by string uDescriptionId, without a file extension. S_OK or the failure, logged.
HRESULT ActionDescribe(VpiSdkInitInfo* inout_pInit, UINT uDescriptionId);

// An action's VpiCustomDllUnregisterServer: its settings key goes with everything below it.
HRESULT ActionUnregister(const char* pszKey) noexcept;

// A folder as the actions keep it: without a trailing '/', but "/" itself.
std::string ActionFolder(std::string strFolder);

// What a name is taken as:
enum class EActionName {
    NewFile,     // a file created empty where nothing of that name exists: it reserves the name
    NewFolder,   // a folder created likewise
    FreeFile,    // a file name found free: nothing is created, so whatever later writes under it
                 // must not replace what may have appeared meanwhile
};

// A failed creation as the host's code: access denied and a full disk keep their meaning
// (VPI_E_ACCESS_DENIED, VPI_E_MEDIA_FULL), anything else is VPI_E_FAILED.
[[noreturn]] void ActionThrowCreateFailure(const char* pszFunction, EActionName eName, DWORD dwError);

struct ActionName {
    DWORD dwNumber;
    std::string strPath;
};

// Takes the first name of fnName(dwFirst), fnName(dwFirst + 1) ... inside strFolder that is free.
// A name taken by whatever is left alone and the next number tried; after a thousand tries (as
// many as a field of three digits has numbers) the search fails. A name that would reach outside
// the folder, or a path that a document record cannot hold, fails it too.
ActionName ActionTakeName(const char* pszFunction, EActionName eName, const std::string& strFolder, DWORD dwFirst,
                          const std::function<std::string(DWORD)>& fnName);

// Removes a file that did not end complete, if it is still there.
void ActionDropFile(const char* pszFunction, const std::string& strPath);

// Whether the path, in UTF-16, fits a document record's name with its terminator.
bool ActionFitsRecord(const std::string& strPath);
// Puts a path that fits into the record's name.
void ActionSetRecordName(VpiSdkBeginDocumentInfo& inout_document, const std::string& strPath);
