/*
 * Stores small records as files of NUL-terminated fields, one folder per kind under the state
 * folder. A writer replaces a record by renaming a hidden temporary file over it; a reader opens
 * by name relative to a folder descriptor and accepts only a record with the expected field count.
 */
#include <orv/platform/StateRecords.h>

#include <orv/platform/Folders.h>
#include <orv/platform/UniqueFd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

std::string OrvStateRecordFolder(const char* pszKind)
{
    std::string strState;
    if (OrvStateFolder(strState) != ERROR_SUCCESS)
        return "";
    const std::string strFolder = strState + pszKind;
    // An existing folder is used whatever its mode; 0700 applies only to a new one.
    if (mkdir(strFolder.c_str(), 0700) != 0 && errno != EEXIST)
        return "";
    return strFolder + '/';
}

bool OrvWriteStateRecord(const std::string& strPath, const std::vector<std::string>& astrFields)
{
    std::string strData;
    for (const std::string& strField : astrFields) {
        strData += strField;
        strData += '\0';
    }
    // Written under a hidden name, which no reader takes, and then given the record's: a reader
    // never finds a record half written, nor does one rewritten go.
    const size_t iName = strPath.rfind('/') + 1;
    std::string strTemporary = strPath.substr(0, iName) + '.' + strPath.substr(iName) + ".XXXXXX";
    // mkostemp replaces the six X with unique characters and creates the file exclusively.
    const CUniqueFd fd(mkostemp(strTemporary.data(), O_CLOEXEC));
    if (!fd)
        return false;
    // A short write counts as failure, with no retry.
    if (write(fd.Get(), strData.data(), strData.size()) == static_cast<ssize_t>(strData.size()) &&
        rename(strTemporary.c_str(), strPath.c_str()) == 0)
        return true;
    unlink(strTemporary.c_str());
    return false;
}

std::optional<std::vector<std::string>> OrvReadStateRecord(int fdFolder, const char* pszName, size_t nFields)
{
    // O_NOFOLLOW refuses a record that is a symbolic link.
    const CUniqueFd fd(openat(fdFolder, pszName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::string strData;
    char ach[4096];
    // The loop stops at end of file or on a read error.
    for (ssize_t cb; (cb = read(fd.Get(), ach, sizeof ach)) > 0;)
        strData.append(ach, static_cast<size_t>(cb));
    std::vector<std::string> astrFields;
    // Each field must end in a NUL; bytes after the last NUL are ignored. "a\0b\0" gives {a, b},
    // and "\0" gives one empty field.
    for (size_t iStart = 0, iEnd; (iEnd = strData.find('\0', iStart)) != std::string::npos; iStart = iEnd + 1)
        astrFields.push_back(strData.substr(iStart, iEnd - iStart));
    if (astrFields.size() != nFields)
        return std::nullopt;
    return astrFields;
}
