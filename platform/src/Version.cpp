// Reads a module's version record from its file: the ELF header, the section headers, their name
// table, then the ".orv_version" section. The file is outside input: every offset and size is
// checked against the file's length, as counts, before anything is read.
#include <orv/platform/Version.h>

#include <orv/platform/LastError.h>
#include <orv/platform/UniqueFd.h>

#include <elf.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace {

// Seven characters and a terminator, compared over all eight bytes.
constexpr char VERSION_MAGIC[8] = {'O', 'R', 'V', 'V', 'E', 'R', '1', '\0'};
constexpr std::string_view VERSION_SECTION = ".orv_version";
// Matched with strcasecmp, so letter case in the caller's name is ignored.
constexpr const char* TRANSLATION_NAME = "\\VarFileInfo\\Translation";

// An open module file and its length.
struct CModuleFile {
    CUniqueFd fd;
    // Taken from fstat when the file is opened; every later read is checked against it.
    uint64_t cbFile = 0;
};

// Whether cb bytes at ofs lie within a file of cbFile bytes.
bool Within(uint64_t ofs, uint64_t cb, uint64_t cbFile)
{
    // Written as cb <= cbFile - ofs so that no sum can overflow: with ofs 10, cb 2^64-1 and cbFile
    // 100, this gives 90 < cb and fails, whereas ofs + cb would wrap to 9 and pass.
    return ofs <= cbFile && cb <= cbFile - ofs;
}

[[nodiscard]] DWORD ReadAt(const CModuleFile& file, uint64_t ofs, void* pBuffer, size_t cb) noexcept
{
    if (!Within(ofs, cb, file.cbFile))
        return ERROR_BAD_EXE_FORMAT;
    // pread leaves the descriptor's offset alone, so the reads do not depend on the order they run
    // in.
    const ssize_t cbRead = pread(file.fd.Get(), pBuffer, cb, static_cast<off_t>(ofs));
    if (cbRead < 0)
        return OrvWin32FromErrno(errno);
    // The file may have shrunk since fstat, so a short read counts as a bad format, not a partial
    // success.
    return static_cast<size_t>(cbRead) == cb ? ERROR_SUCCESS : ERROR_BAD_EXE_FORMAT;
}

[[nodiscard]] DWORD OpenModuleFile(const char* pszFile, CModuleFile& out_file) noexcept
{
    // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    CUniqueFd fd(open(pszFile, O_RDONLY | O_CLOEXEC));
    if (!fd)
        return OrvWin32FromErrno(errno);
    struct stat st{};
    if (fstat(fd.Get(), &st) != 0)
        return OrvWin32FromErrno(errno);
    // Only a regular file has an st_size that can bound every later read.
    if (!S_ISREG(st.st_mode))
        return ERROR_BAD_EXE_FORMAT;
    out_file.fd = std::move(fd);
    out_file.cbFile = static_cast<uint64_t>(st.st_size);
    return ERROR_SUCCESS;
}

[[nodiscard]] DWORD ReadElfHeader(const CModuleFile& file, Elf64_Ehdr& out_header) noexcept
{
    if (const DWORD dwError = ReadAt(file, 0, &out_header, sizeof out_header))
        return dwError;
    const unsigned char* pbyIdent = out_header.e_ident;
    // Only 64-bit little-endian ELF is accepted, since the structures below are used exactly as
    // they lie in the file.
    if (std::memcmp(pbyIdent, ELFMAG, SELFMAG) != 0 || pbyIdent[EI_CLASS] != ELFCLASS64 ||
        pbyIdent[EI_DATA] != ELFDATA2LSB)
        return ERROR_BAD_EXE_FORMAT;
    // Extended numbering (SHN_XINDEX and a count in section 0) is for files with tens of
    // thousands of sections; our modules have a few dozen.
    if (out_header.e_shentsize != sizeof(Elf64_Shdr) || out_header.e_shnum == 0 ||
        out_header.e_shstrndx >= out_header.e_shnum)
        return ERROR_BAD_EXE_FORMAT;
    return ERROR_SUCCESS;
}

[[nodiscard]] DWORD ReadSectionHeaders(const CModuleFile& file, const Elf64_Ehdr& header,
                                       std::vector<Elf64_Shdr>& out_sections)
{
    // e_shnum is 16-bit, so at most 65535 headers of 64 bytes, about 4 MiB, are allocated, and the
    // size product below cannot overflow.
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (const DWORD dwError = ReadAt(file, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
        return dwError;
    out_sections = std::move(sections);
    return ERROR_SUCCESS;
}

// The name of a section, or an empty view when its offset or terminator lies outside the table.
std::string_view SectionName(const std::vector<char>& names, Elf64_Word ofsName)
{
    // An offset past the table gives an empty view, which matches no section name.
    if (ofsName >= names.size())
        return {};
    const char* const pszName = names.data() + ofsName;
    const void* const pEnd = std::memchr(pszName, '\0', names.size() - ofsName);
    // memchr found the terminator within the table, so the length scan done by string_view stays
    // inside it.
    return pEnd ? std::string_view(pszName) : std::string_view();
}

// Whether the record's fields are whole: its magic, its size and a terminated product version.
bool IsSound(const OrvVersionRecord& record)
{
    // The terminator check lets later code call strlen on szProductVersion; cbRecord rejects a
    // record of another size that carries the same magic.
    return std::memcmp(record.achMagic, VERSION_MAGIC, sizeof VERSION_MAGIC) == 0 && record.cbRecord == sizeof record &&
           std::memchr(record.szProductVersion, '\0', sizeof record.szProductVersion) != nullptr;
}

[[nodiscard]] DWORD ReadRecord(const CModuleFile& file, const Elf64_Shdr& section, OrvVersionRecord& out_record)
{
    OrvVersionRecord record{};
    // SHT_PROGBITS excludes SHT_NOBITS sections, which have a size but no bytes in the file.
    if (section.sh_type != SHT_PROGBITS || section.sh_size != sizeof record)
        return ERROR_BAD_EXE_FORMAT;
    if (const DWORD dwError = ReadAt(file, section.sh_offset, &record, sizeof record))
        return dwError;
    if (!IsSound(record))
        return ERROR_BAD_EXE_FORMAT;
    out_record = record;
    return ERROR_SUCCESS;
}

[[nodiscard]] DWORD ReadVersionRecord(const char* pszFile, OrvVersionRecord& out_record) noexcept
{
    if (pszFile == nullptr)
        return ERROR_INVALID_PARAMETER;
    try {
        CModuleFile file;
        Elf64_Ehdr header{};
        std::vector<Elf64_Shdr> sections;
        if (const DWORD dwError = OpenModuleFile(pszFile, file))
            return dwError;
        if (const DWORD dwError = ReadElfHeader(file, header))
            return dwError;
        if (const DWORD dwError = ReadSectionHeaders(file, header, sections))
            return dwError;
        // ReadElfHeader checked that e_shstrndx is below e_shnum, so this index lies within
        // sections.
        const Elf64_Shdr& namesSection = sections[header.e_shstrndx];
        // Checked before the vector is sized, so an sh_size larger than the file cannot force a
        // huge allocation.
        if (!Within(namesSection.sh_offset, namesSection.sh_size, file.cbFile))
            return ERROR_BAD_EXE_FORMAT;
        // An empty table gives an empty vector, and SectionName then returns an empty view for
        // every offset.
        std::vector<char> names(namesSection.sh_size);
        if (const DWORD dwError = ReadAt(file, namesSection.sh_offset, names.data(), names.size()))
            return dwError;
        for (const Elf64_Shdr& section : sections) {
            // Only the first section with that name is read; a malformed first one fails the whole
            // call, even if a later section has the same name.
            if (SectionName(names, section.sh_name) == VERSION_SECTION)
                return ReadRecord(file, section, out_record);
        }
        return ERROR_RESOURCE_TYPE_NOT_FOUND;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

const OrvVersionRecord* AsRecord(const void* pBlock)
{
    const auto* pRecord = static_cast<const OrvVersionRecord*>(pBlock);
    // VerQueryValue accepts any pointer, so the block is checked as a record before any of its
    // fields is used.
    return pRecord != nullptr && IsSound(*pRecord) ? pRecord : nullptr;
}

} // namespace

DWORD GetFileVersionInfoSize(const char* pszFile, DWORD* pdwHandle) noexcept
{
    // The handle is always 0, and GetFileVersionInfo ignores it.
    if (pdwHandle != nullptr)
        *pdwHandle = 0;
    OrvVersionRecord record{};
    if (const DWORD dwError = ReadVersionRecord(pszFile, record)) {
        SetLastError(dwError);
        return 0;
    }
    // The version block is exactly one record, so its size is fixed.
    return sizeof record;
}

BOOL GetFileVersionInfo(const char* pszFile, DWORD /*dwHandle*/, DWORD dwLen, void* pData) noexcept
{
    if (pData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    OrvVersionRecord record{};
    if (const DWORD dwError = ReadVersionRecord(pszFile, record)) {
        SetLastError(dwError);
        return FALSE;
    }
    // The file is read and checked first, so an unreadable file reports its own error even when
    // the buffer is also too short.
    if (dwLen < sizeof record) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(pData, &record, sizeof record);
    return TRUE;
}

BOOL VerQueryValue(const void* pBlock, const char* pszSubBlock, void** ppBuffer, UINT* puLen) noexcept
{
    const OrvVersionRecord* const pRecord = AsRecord(pBlock);
    if (pRecord == nullptr || pszSubBlock == nullptr || ppBuffer == nullptr || puLen == nullptr)
        return FALSE;
    if (strcasecmp(pszSubBlock, TRANSLATION_NAME) == 0) {
        // The language and the code page side by side are the translation entry.
        *ppBuffer = const_cast<WORD*>(&pRecord->wLanguage);
        *puLen = sizeof(DWORD);
        return TRUE;
    }
    // Both fields print as four hex digits, so the name is always 39 characters, well within 64.
    char szProductVersionName[64];
    // With wLanguage 0x1A2B and wCodePage 0x03C4 the name is
    // \StringFileInfo\1a2b03c4\ProductVersion; strcasecmp then accepts the caller's hex in either
    // case.
    std::snprintf(szProductVersionName, sizeof szProductVersionName, "\\StringFileInfo\\%04x%04x\\ProductVersion",
                  static_cast<unsigned>(pRecord->wLanguage), static_cast<unsigned>(pRecord->wCodePage));
    // The returned length counts the terminator, which IsSound already found within the field.
    if (strcasecmp(pszSubBlock, szProductVersionName) == 0) {
        *ppBuffer = const_cast<char*>(pRecord->szProductVersion);
        *puLen = static_cast<UINT>(std::strlen(pRecord->szProductVersion) + 1);
        return TRUE;
    }
    // Any other sub-block name finds nothing, and the output pointers are left untouched.
    return FALSE;
}
