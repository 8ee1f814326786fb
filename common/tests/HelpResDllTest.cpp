/*
 * Tests how a module loads and drops a language library, using a test module that is copied with
 * its German library into a scratch folder and loaded from there. The module's exported entry
 * points load or unload a library whose language comes from the registry or from an INI file, and
 * report the module's language, its strings and its version-record language. Each test runs its
 * body through InChild, writes the setting it needs, builds a CLanguageModule and then checks
 * several things: return codes, which libraries IsMapped finds in the process, the strings the
 * module returns, and the lines in the log.
 */
#include "common/HelpResDll.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>

#include "LogTestSupport.h"
#include "common/HelpGetLanguage1.h"
#include "common/HelpReg.h"
#include "common/LastHr.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace {

// Level prefixes exactly as they appear in log lines, so that LogHas can match them together with
// the module text and the message.
constexpr const char* ERROR_API = "Error    Api    ";
constexpr const char* ERROR_DEV = "Error    Dev    ";
constexpr const char* MODULE_TEXT = "ORVTSTLANG  ";   // the test module's preset
// The code each test here expects when no language library can be found, or when the language is
// refused.
constexpr HRESULT HR_MOD_NOT_FOUND = static_cast<HRESULT>(0x8007007E);

// Any failure to read the program folder, where the build's libraries sit, is recorded by
// EXPECT_EQ but does not stop the test.
std::string BinFolder()
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder;
}

// With RTLD_NOLOAD, dlopen returns a handle only if the library is already mapped, and never loads
// it. The extra reference is closed at once, so the check leaves the library's load count as it
// found it.
bool IsMapped(const std::string& strPath)
{
    void* const pDl = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pDl != nullptr)
        dlclose(pDl);
    return pDl != nullptr;
}

// The size passed includes the terminator, so "de" is stored as 3 bytes of REG_SZ.
void SetRegistryLanguage(const std::string& strLanguage)
{
    ASSERT_EQ(HelpRegSet(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared", "Language",
                         reinterpret_cast<const BYTE*>(strLanguage.c_str()), static_cast<DWORD>(strLanguage.size() + 1),
                         REG_SZ, 1, "", 1),
              S_OK);
}

// The language test module, installed with its German library and the registry helpers' library
// in a folder of the test's own and loaded from there, as an installed module is.
class CLanguageModule {
public:
    // strFolder must end in a slash, since file names are appended to it directly.
    explicit CLanguageModule(const std::string& strFolder) : m_strFile(strFolder + "OrvTstLang.so")
    {
        namespace fs = std::filesystem;
        fs::remove_all(strFolder);   // the cases of a table install anew
        // The de subfolder must exist before the German library can be copied into it.
        fs::create_directories(strFolder + "de");
        // copy_file with default options fails if the target already exists, which the removal
        // above rules out.
        fs::copy_file(BinFolder() + "OrvTstLang.so", m_strFile);
        fs::copy_file(BinFolder() + "OrvReg1.so", strFolder + "OrvReg1.so");
        fs::copy_file(BinFolder() + "de/OrvTstLang_de.so", strFolder + "de/OrvTstLang_de.so");
        // The module is loaded by its full path in the scratch folder, so the language library it
        // looks for is resolved next to it. The log in LoadFailuresLeaveTheEnglishTexts shows
        // Folder()+"fr/OrvTstLang_fr.so".
        m_hModule = LoadLibrary(m_strFile.c_str());
        EXPECT_NE(m_hModule, nullptr);
    }
    ~CLanguageModule() { FreeLibrary(m_hModule); }
    CLanguageModule(const CLanguageModule&) = delete;
    CLanguageModule& operator=(const CLanguageModule&) = delete;

    // Each wrapper looks up its export by name on every call and casts it to the signature given
    // here.
    HRESULT Load(int eLangLoc) { return Entry<HRESULT (*)(int)>("TestLangLoad")(eLangLoc); }
    HRESULT Unload() { return Entry<HRESULT (*)()>("TestLangUnload")(); }
    HRESULT AfxLoad(int eLangLoc) { return Entry<HRESULT (*)(int)>("TestLangAfxLoad")(eLangLoc); }
    HRESULT AfxUnload() { return Entry<HRESULT (*)()>("TestLangAfxUnload")(); }
    HRESULT Version(DWORD* pdwLanguage) { return Entry<HRESULT (*)(DWORD*)>("TestLangVersion")(pdwLanguage); }
    std::string Language() { return Entry<const char* (*)()>("TestLangLanguage")(); }
    // A 128-byte buffer, which reads as an empty string if the module writes nothing into it.
    std::string String(UINT uId)
    {
        char szText[128] = "";
        Entry<int (*)(UINT, char*, int)>("TestLangString")(uId, szText, sizeof szText);
        return szText;
    }

private:
    // F must match the exported function's signature exactly, because the address is reinterpreted
    // without any check.
    template <typename F>
    F Entry(const char* pszName)
    {
        return reinterpret_cast<F>(GetProcAddress(m_hModule, pszName));
    }

    std::string m_strFile;
    // Null until the constructor's LoadLibrary succeeds; the destructor frees whatever is held
    // here.
    HMODULE m_hModule = nullptr;
};

} // namespace

class HelpResDll : public CLogTest {
protected:
    // The scratch folder lies under the test's Root(), and GermanLibrary() is the path IsMapped
    // probes for the German library.
    std::string Folder() const { return Root() + "F/"; }
    std::string GermanLibrary() const { return Folder() + "de/OrvTstLang_de.so"; }
};

TEST_F(HelpResDll, RegistryLanguageLibraryReplacesTheEnglishTexts)
{
    InChild([&] {
        SetUpLog();
        SetRegistryLanguage("de");
        CLanguageModule module(Folder());
        // Before any load, the module answers with its own English text and an empty language.
        EXPECT_EQ(module.String(1), "Receiving documents");
        EXPECT_EQ(module.Language(), "");

        // The registry holds "de", so the load maps de/OrvTstLang_de.so from the module's folder.
        EXPECT_EQ(module.AfxLoad(eLangLocRegistry), S_OK);
        EXPECT_TRUE(IsMapped(GermanLibrary()));
        EXPECT_EQ(module.Language(), "de");
        EXPECT_FALSE(IsMapped(Folder() + "OrvReg1.so"));   // loaded for the read only
        EXPECT_EQ(module.String(1), "Dokumente empfangen");
        EXPECT_EQ(module.String(2), "");   // the library has its own table, not the module's

        // A second load is refused and keeps the first.
        EXPECT_EQ(module.AfxLoad(eLangLocRegistry), static_cast<HRESULT>(0x800704DF));
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE_TEXT, "HelpResDll--HelpResDllLoad - Already Initialized - Failed"));
        EXPECT_EQ(module.String(1), "Dokumente empfangen");

        // Unloading unmaps the German library and gives back both the English text and the empty
        // language.
        EXPECT_EQ(module.AfxUnload(), S_OK);
        EXPECT_FALSE(IsMapped(GermanLibrary()));
        EXPECT_EQ(module.String(1), "Receiving documents");
        EXPECT_EQ(module.Language(), "");
        // Nothing loaded: nothing to undo, and the module keeps its texts.
        EXPECT_EQ(module.AfxUnload(), S_OK);
        EXPECT_EQ(module.String(1), "Receiving documents");
    });
}

TEST_F(HelpResDll, IniLanguageIsReadBesideTheModule)
{
    // Only the first case gives a usable language. An empty value, a Language key under another
    // section, and a missing file all fail with the same code and log the same line.
    struct Case { const char* pszName; const char* pszIni; HRESULT hr; };
    const Case aCases[] = {
        {"a language", "[OrvShared]\nLanguage=de\n", S_OK},
        {"an empty entry", "[OrvShared]\nLanguage=\n", HR_MOD_NOT_FOUND},
        {"no entry", "[Other]\nLanguage=de\n", HR_MOD_NOT_FOUND},
        {"no file", nullptr, HR_MOD_NOT_FOUND},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpLog();
            // The module is built before the INI file is written because the constructor's
            // remove_all would otherwise delete the file. It also shows that the file is read at
            // Load time.
            CLanguageModule module(Folder());
            if (c.pszIni)
                OrvWriteFile(Folder() + "ORVLANG.INI", c.pszIni);
            EXPECT_EQ(module.Load(eLangLocIni), c.hr);
            EXPECT_EQ(IsMapped(GermanLibrary()), c.hr == S_OK);
            if (c.hr != S_OK) {
                EXPECT_TRUE(LogHas(ERROR_DEV, MODULE_TEXT,
                                   "HelpResDll--HelpResDllLoad - Unable To Retrieve INI Language Entry - Failed"));
                // A failed Load leaves nothing initialized, so the Unload that follows is refused
                // and logged instead of reporting success.
                EXPECT_EQ(module.Unload(), static_cast<HRESULT>(0x80070015));
                EXPECT_TRUE(LogHas(ERROR_DEV, MODULE_TEXT, "HelpResDll--HelpResDllUnload - Not Initialized - Failed"));
            } else {
                // Without the framework wrappers the module's texts stay its own.
                EXPECT_EQ(module.String(1), "Receiving documents");
                EXPECT_EQ(module.Unload(), S_OK);
                EXPECT_FALSE(IsMapped(GermanLibrary()));
            }
        });
    }
}

// Mended: the language went into the path of a library that is then loaded and run, so a setting
// such as "../x" could load a library from anywhere.
TEST_F(HelpResDll, LanguageMustBeAPlainName)
{
    // Every value here contains a slash or a blank, or is empty, and each is refused before its
    // library path is used. The log line quotes the value; for the empty case this leaves two
    // blanks between "Language" and "- Failed".
    struct Case { const char* pszName; const char* pszLanguage; const char* pszLog; };
    const Case aCases[] = {
        {"a parent folder", "../x", "HelpResDll--HelpResDllLoad - Invalid Language ../x - Failed"},
        {"an absolute path", "/tmp/evil", "HelpResDll--HelpResDllLoad - Invalid Language /tmp/evil - Failed"},
        {"a path back to the language", "de/../de", "HelpResDll--HelpResDllLoad - Invalid Language de/../de - Failed"},
        {"blanks", "d e", "HelpResDll--HelpResDllLoad - Invalid Language d e - Failed"},
        {"empty", "", "HelpResDll--HelpResDllLoad - Invalid Language  - Failed"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpLog();
            SetRegistryLanguage(c.pszLanguage);
            CLanguageModule module(Folder());
            EXPECT_EQ(module.AfxLoad(eLangLocRegistry), HR_MOD_NOT_FOUND);
            EXPECT_TRUE(LogHas(ERROR_DEV, MODULE_TEXT, c.pszLog));
            // A refused language leaves the module's English strings in place.
            EXPECT_EQ(module.String(1), "Receiving documents");
        });
    }
}

TEST_F(HelpResDll, LoadFailuresLeaveTheEnglishTexts)
{
    InChild([&] {
        SetUpLog();
        CLanguageModule module(Folder());
        // No language set at all: the registry read fails quietly and is returned, and the
        // registry helpers' library is released on the failing path too.
        EXPECT_EQ(module.AfxLoad(eLangLocRegistry), ORVERR1_HR_API_FAILED);
        EXPECT_FALSE(IsMapped(Folder() + "OrvReg1.so"));

        // No fr library is installed in the folder, so the load fails and the log names the full
        // path it tried.
        SetRegistryLanguage("fr");
        EXPECT_EQ(module.AfxLoad(eLangLocRegistry), HR_MOD_NOT_FOUND);
        EXPECT_TRUE(LogHas(ERROR_API, MODULE_TEXT,
                           "HelpResDll--HelpResDllLoad - LoadLibrary " + Folder() + "fr/OrvTstLang_fr.so Failed = 126"));
        // 3 is not one of the language locations these tests pass, and it is refused as an invalid
        // argument.
        EXPECT_EQ(module.AfxLoad(3), E_INVALIDARG);
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE_TEXT, "HelpResDll--HelpResDllLoad - Invalid in_eLangLoc = 3 - Failed"));
        EXPECT_EQ(module.String(1), "Receiving documents");
    });
}

TEST_F(HelpResDll, LanguageComesFromTheVersionRecord)
{
    InChild([&] {
        SetUpLog();
        CLanguageModule module(Folder());
        DWORD dwLanguage = 0;
        EXPECT_EQ(module.Version(&dwLanguage), S_OK);
        // The value comes from the module's version record and is compared exactly as returned.
        EXPECT_EQ(dwLanguage, 0x04B00409u);

        // This program carries no version record.
        dwLanguage = 7;
        // A null module and an empty extension point at this test program, which has no version
        // record. On failure the output is left untouched, so 7 survives.
        EXPECT_EQ(HelpGetLanguageFromVersion(nullptr, "", &dwLanguage), ORVERR1_HR_API_FAILED);
        EXPECT_EQ(dwLanguage, 7u);
        // The log lines carry the test program's own module text, not the test module's.
        EXPECT_TRUE(LogHas(ERROR_API, "COMMONTESTS ",
                           "HelpGetLanguage1--HelpGetLanguageFromVersion - GetFileVersionInfoSize Failed = 1813"));
        EXPECT_EQ(HelpGetLanguageFromVersion(nullptr, nullptr, &dwLanguage), E_INVALIDARG);
        EXPECT_TRUE(LogHas(ERROR_DEV, "COMMONTESTS ",
                           "HelpGetLanguage1--HelpGetLanguageFromVersion - Invalid in_pszExtension"));
        EXPECT_EQ(HelpGetLanguageFromVersion(nullptr, "", nullptr), E_INVALIDARG);
        EXPECT_TRUE(LogHas(ERROR_DEV, "COMMONTESTS ",
                           "HelpGetLanguage1--HelpGetLanguageFromVersion - Invalid out_pdwLanguage"));
    });
}
