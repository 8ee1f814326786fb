// What the action plug-ins that write received documents share: their texts, the failures of a
// creation in the host's codes, the folders documents go into, the search for a free numbered
// name, working files and their publishing, and the document record's name. Failures are logged
// under the calling entry point's name and raised as CHrError.
#pragma once

#include <orv/platform/DocumentFolder.h>
#include <orv/platform/Handle.h>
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
// A value of the settings as a log line shows it: as text (SaveNamesPrintable), and one of more
// than 64 UTF-16 units cut with an ellipsis, so that the line keeps its end.
std::string ActionLogValue(std::string_view svValue);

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
    WorkingFile,   // a document's working file (COrvDocumentFolder::CreateWorkingFile: reserved for
                   // its writer, recorded until it has its name), where the name is free
    NewFolder,     // a folder created where nothing has the name
    FreeFile,      // a file name found free: nothing is created, so whatever later gives a file that
                   // name must not replace what may have appeared meanwhile
};

// A failed creation as the host's code: access denied and a full disk keep their meaning
// (VPI_E_ACCESS_DENIED, VPI_E_MEDIA_FULL), anything else is VPI_E_FAILED.
[[noreturn]] void ActionThrowCreateFailure(const char* pszFunction, EActionName eName, DWORD dwError);

// The folder documents go into, created when missing (as CreateDirectory does: 0700, its parent
// must exist) and opened; a failure is raised in the host's codes.
COrvDocumentFolder ActionOpenFolder(const char* pszFunction, const std::string& strFolder);

struct ActionName {
    DWORD dwNumber;
    std::string strName;      // in the folder
    std::string strWorking;   // the working file's name in the folder
    CUniqueHandle hFile;      // the working file, open for reading and writing
};

// Takes the first name of fnName(dwFirst), fnName(dwFirst + 1) ... inside the folder that is free.
// A name taken by whatever is left alone and the next number tried; after a thousand tries (as
// many as a field of three digits has numbers) the search fails. A name that would reach outside
// the folder, or a path that a document record cannot hold, fails it too.
ActionName ActionTakeName(const char* pszFunction, EActionName eName, const COrvDocumentFolder& folder, DWORD dwFirst,
                          const std::function<std::string(DWORD)>& fnName);

// Gives the complete working file hFile, named strWorking, of the document strName its name
// (COrvDocumentFolder::Publish): on the disk, under its name, the file that was written. A failure
// is logged and raised in the host's codes, and the working file goes.
void ActionPublish(const char* pszFunction, const COrvDocumentFolder& folder, HANDLE hFile,
                   const std::string& strWorking, const std::string& strName);

// Removes a working file that did not end complete, while its name is still that file's (the
// handle must be open); or a file by its path in a folder of the user's alone.
void ActionDropFile(const char* pszFunction, const COrvDocumentFolder& folder, HANDLE hFile, std::string_view svName);
void ActionDropFile(const char* pszFunction, const std::string& strPath);

// Removes the working files that writers ended before finishing left (the host killed, the machine
// stopped): only the system's own (COrvDocumentFolder::RemoveLeftoverWorkingFiles), each logged.
void ActionRemoveLeftovers(const char* pszFunction);

// Whether the path, in UTF-16, fits a document record's name with its terminator.
bool ActionFitsRecord(const std::string& strPath);
// Puts a path that fits into the record's name.
void ActionSetRecordName(VpiSdkBeginDocumentInfo& inout_document, const std::string& strPath);
