/*
 * Copies the name after a path's last '/' into the caller's buffer, or gives the buffer size it
 * needs.
 */
#include <orv/platform/FileTitle.h>

#include <cstring>

short GetFileTitle(const char* pszFile, char* pszTitle, WORD cchSize) noexcept
{
    if (pszFile == nullptr)
        return -1;
    const char* pszSlash = std::strrchr(pszFile, '/');
    const char* pszName = pszSlash ? pszSlash + 1 : pszFile;
    const size_t cchName = std::strlen(pszName);
    if (cchName == 0)
        return -1;
    // A null or short buffer gets the size needed, terminator counted and capped at 0x7FFF:
    // "/a/doc.txt" with cchSize 4 gives 8.
    if (pszTitle == nullptr || cchName + 1 > cchSize)
        return static_cast<short>(cchName + 1 > 0x7FFF ? 0x7FFF : cchName + 1);
    std::memcpy(pszTitle, pszName, cchName + 1);
    return 0;
}
