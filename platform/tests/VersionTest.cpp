/*
 * Tests GetFileVersionInfoSize, GetFileVersionInfo and VerQueryValue on ELF modules whose version
 * record sits in a section named ".orv_version". Translation runs the size, read and translation
 * query in the order a caller would, and reports failure as 0 plus the last error. The record must
 * be read without loading the module. Files with no record, or no valid ELF shape, get distinct
 * errors, and damaged headers, section tables or records are refused. CElfImage reaches header and
 * section fields inside a copy of the module's bytes, so each case can damage one of them.
 */
#include <orv/platform/Version.h>

#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>

#include <orv/testing/OrvTest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace {

std::string BesideProgram(const char* pszName)
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder + pszName;
}

// The language of a file's version block as its readers ask for it, or 0 with the error.
DWORD Translation(const std::string& strFile, DWORD& out_dwError)
{
    out_dwError = ERROR_SUCCESS;
    SetLastError(ERROR_SUCCESS);
    // Starting at 7 shows that the size call writes 0 to the handle rather than leaving it
    // untouched.
    DWORD dwHandle = 7;
    const DWORD cbBlock = GetFileVersionInfoSize(strFile.c_str(), &dwHandle);
    EXPECT_EQ(dwHandle, 0u);
    // A zero size is the only failure signal, so the reason comes from the last error, which was
    // cleared above so that no stale code is reported.
    if (cbBlock == 0) {
        out_dwError = GetLastError();
        return 0;
    }
    std::string block(cbBlock, '\0');
    EXPECT_TRUE(GetFileVersionInfo(strFile.c_str(), 0, cbBlock, block.data()));
    void* pValue = nullptr;
    UINT cbValue = 0;
    EXPECT_TRUE(VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &pValue, &cbValue));
    EXPECT_EQ(cbValue, sizeof(DWORD));
    DWORD dwTranslation = 0;
    std::memcpy(&dwTranslation, pValue, sizeof dwTranslation);
    return dwTranslation;
}

// The parts of a module file a damaged copy changes.
struct CElfImage {
    std::string strBytes;

    // Header and Section reinterpret strBytes in place, so writes through the returned references
    // edit the copy directly. The bytes must reach as far as the fields read.
    Elf64_Ehdr& Header() { return *reinterpret_cast<Elf64_Ehdr*>(strBytes.data()); }
    Elf64_Shdr& Section(size_t i)
    {
        return reinterpret_cast<Elf64_Shdr*>(strBytes.data() + Header().e_shoff)[i];
    }
    // Looks up each section's name in the section-name string table. It throws when no section is
    // named ".orv_version", which ends that case with an exception.
    Elf64_Shdr& VersionSection()
    {
        const char* const pszNames = strBytes.data() + Section(Header().e_shstrndx).sh_offset;
        for (size_t i = 0; i < Header().e_shnum; ++i) {
            if (std::strcmp(pszNames + Section(i).sh_name, ".orv_version") == 0)
                return Section(i);
        }
        throw std::runtime_error("no version section");
    }
};

} // namespace

class VersionTest : public COrvTest {
protected:
    const std::string m_strModule = BesideProgram("OrvTestVersion.so");
};

TEST_F(VersionTest, RecordIsReadFromTheFileWithoutLoadingIt)
{
    DWORD dwError = 0;
    EXPECT_EQ(Translation(m_strModule, dwError), 0x04B00409u);
    EXPECT_EQ(dwError, ERROR_SUCCESS);

    // With RTLD_NOLOAD, dlopen returns a handle only for a module already loaded in this process,
    // so null shows that reading the version did not load it.
    void* const pDl = dlopen(m_strModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(pDl, nullptr);
    EXPECT_FALSE(std::filesystem::exists(Root() + "hooks.log"));
}

TEST_F(VersionTest, FilesWithoutARecordFail)
{
    OrvWriteFile(Root() + "text.so", "plain text, long enough to hold an ELF header's worth of bytes........\n");
    const std::string strModule = OrvReadFile(m_strModule);
    // Forty bytes are fewer than the 64 of an ELF64 header, giving a module cut inside its header.
    OrvWriteFile(Root() + "short.so", strModule.substr(0, 40));

    struct Case { const char* pszName; std::string strFile; DWORD dwError; };
    const Case aCases[] = {
        {"a module without a record", BesideProgram("OrvTestModA.so"), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"a missing file", Root() + "missing.so", ERROR_FILE_NOT_FOUND},
        {"a folder", Root(), ERROR_BAD_EXE_FORMAT},
        {"a file that is no module", Root() + "text.so", ERROR_BAD_EXE_FORMAT},
        {"a module cut inside its header", Root() + "short.so", ERROR_BAD_EXE_FORMAT},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        DWORD dwError = 0;
        EXPECT_EQ(Translation(c.strFile, dwError), 0u);
        EXPECT_EQ(dwError, c.dwError);
        // The full read must fail with the same error as the size query, even with a buffer it
        // could write into.
        char abyBlock[64];
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(GetFileVersionInfo(c.strFile.c_str(), 0, sizeof abyBlock, abyBlock));
        EXPECT_EQ(GetLastError(), c.dwError);
    }
}

// A module file is outside input: a damaged one is refused, never read past its end.
TEST_F(VersionTest, DamagedModulesAreRefused)
{
    // Each function damages one field of a fresh copy. The section-table cases include an offset
    // so close to the largest 64-bit value that adding the table's size wraps around. A bad
    // section name only hides the record, hence ERROR_RESOURCE_TYPE_NOT_FOUND rather than
    // ERROR_BAD_EXE_FORMAT.
    struct Case { const char* pszName; std::function<void(CElfImage&)> fnDamage; DWORD dwError; };
    const Case aCases[] = {
        {"32-bit class", [](CElfImage& e) { e.Header().e_ident[EI_CLASS] = ELFCLASS32; }, ERROR_BAD_EXE_FORMAT},
        {"big-endian", [](CElfImage& e) { e.Header().e_ident[EI_DATA] = ELFDATA2MSB; }, ERROR_BAD_EXE_FORMAT},
        {"section headers past the end", [](CElfImage& e) { e.Header().e_shoff = e.strBytes.size() - 8; },
         ERROR_BAD_EXE_FORMAT},
        {"section headers at a huge offset", [](CElfImage& e) { e.Header().e_shoff = ~Elf64_Off{0} - 16; },
         ERROR_BAD_EXE_FORMAT},
        {"no sections", [](CElfImage& e) { e.Header().e_shnum = 0; }, ERROR_BAD_EXE_FORMAT},
        {"name table out of range", [](CElfImage& e) { e.Header().e_shstrndx = e.Header().e_shnum; },
         ERROR_BAD_EXE_FORMAT},
        {"name table past the end",
         [](CElfImage& e) { e.Section(e.Header().e_shstrndx).sh_size = e.strBytes.size(); }, ERROR_BAD_EXE_FORMAT},
        {"name offset outside the table", [](CElfImage& e) { e.VersionSection().sh_name = 0xFFFFFFF0; },
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"record of another size", [](CElfImage& e) { e.VersionSection().sh_size = 12; }, ERROR_BAD_EXE_FORMAT},
        {"record past the end", [](CElfImage& e) { e.VersionSection().sh_offset = e.strBytes.size() - 4; },
         ERROR_BAD_EXE_FORMAT},
        {"record without its magic", [](CElfImage& e) { e.strBytes[e.VersionSection().sh_offset] = 'X'; },
         ERROR_BAD_EXE_FORMAT},
        {"product version without its terminator",
         [](CElfImage& e) {
             // The product version field is located through the version section. The replace
             // overwrites all ORV_PRODUCT_VERSION_CCH characters with '9', leaving the field
             // without a NUL.
             const size_t ofs = e.VersionSection().sh_offset + offsetof(OrvVersionRecord, szProductVersion);
             e.strBytes.replace(ofs, ORV_PRODUCT_VERSION_CCH, ORV_PRODUCT_VERSION_CCH, '9');
         },
         ERROR_BAD_EXE_FORMAT},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Every case damages its own unmodified copy of the module, so no damage carries into the
        // next case. The same damaged.so is overwritten each time.
        CElfImage image{OrvReadFile(m_strModule)};
        c.fnDamage(image);
        const std::string strFile = Root() + "damaged.so";
        OrvWriteFile(strFile, image.strBytes);
        DWORD dwError = 0;
        EXPECT_EQ(Translation(strFile, dwError), 0u);
        EXPECT_EQ(dwError, c.dwError);
    }
}

TEST_F(VersionTest, QueriesAreChecked)
{
    // The record serves as the caller's buffer. One byte less than its size is refused with
    // ERROR_INSUFFICIENT_BUFFER, and a null buffer with ERROR_INVALID_PARAMETER, before the real
    // read fills it.
    OrvVersionRecord record{};
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetFileVersionInfo(m_strModule.c_str(), 0, sizeof record - 1, &record));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_FALSE(GetFileVersionInfo(m_strModule.c_str(), 0, sizeof record, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(GetFileVersionInfo(m_strModule.c_str(), 0, sizeof record, &record));

    struct Case { const char* pszName; const void* pBlock; const char* pszSubBlock; BOOL bFound; };
    const OrvVersionRecord notARecord{};
    const Case aCases[] = {
        {"the translation", &record, "\\VarFileInfo\\Translation", TRUE},
        {"names compare without regard to case", &record, "\\varfileinfo\\TRANSLATION", TRUE},
        {"the product version", &record, "\\StringFileInfo\\040904B0\\ProductVersion", TRUE},
        {"the product version of another translation", &record, "\\StringFileInfo\\040704b0\\ProductVersion",
         FALSE},
        {"another value", &record, "\\StringFileInfo\\040904b0\\FileVersion", FALSE},
        {"the root", &record, "\\", FALSE},
        {"no name", &record, nullptr, FALSE},
        {"a block that is no record", &notARecord, "\\VarFileInfo\\Translation", FALSE},
        {"no block", nullptr, "\\VarFileInfo\\Translation", FALSE},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        void* pValue = nullptr;
        UINT cbValue = 0;
        EXPECT_EQ(VerQueryValue(c.pBlock, c.pszSubBlock, &pValue, &cbValue), c.bFound);
        // pValue starts null, so this shows that a found value comes with a pointer and a refused
        // query leaves none.
        EXPECT_EQ(pValue != nullptr, c.bFound == TRUE);
    }
    void* pValue = nullptr;
    UINT cchValue = 0;
    ASSERT_TRUE(VerQueryValue(&record, "\\StringFileInfo\\040904b0\\ProductVersion", &pValue, &cchValue));
    EXPECT_STREQ(static_cast<const char*>(pValue), ORV_PRODUCT_VERSION);
    // The product version's reported size includes its terminator, matching sizeof on the string
    // literal.
    EXPECT_EQ(cchValue, sizeof ORV_PRODUCT_VERSION);
}
