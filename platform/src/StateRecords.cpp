#include <orv/platform/StateRecords.h>

#include <orv/platform/Folders.h>
#include <orv/platform/UniqueFd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::string OrvStateRecordFolder(const char* pszKind)
{
    std::string strState;
    if (OrvStateFolder(strState) != ERROR_SUCCESS)
        return "";
    const std::string strFolder = strState + pszKind;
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
    const CUniqueFd fd(open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd && write(fd.Get(), strData.data(), strData.size()) == static_cast<ssize_t>(strData.size());
}

std::optional<std::vector<std::string>> OrvReadStateRecord(int fdFolder, const char* pszName, size_t nFields)
{
    const CUniqueFd fd(openat(fdFolder, pszName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::string strData;
    char ach[4096];
    for (ssize_t cb; (cb = read(fd.Get(), ach, sizeof ach)) > 0;)
        strData.append(ach, static_cast<size_t>(cb));
    std::vector<std::string> astrFields;
    for (size_t iStart = 0, iEnd; (iEnd = strData.find('\0', iStart)) != std::string::npos; iStart = iEnd + 1)
        astrFields.push_back(strData.substr(iStart, iEnd - iStart));
    if (astrFields.size() != nFields)
        return std::nullopt;
    return astrFields;
}
