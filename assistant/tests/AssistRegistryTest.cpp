// The assistant's registration: the defaults written in their order, a failure that stops the
// rest and tells, and the removal.
#include "assistant/AssistRegistry.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Registry.h>

#include "ActionTestSupport.h"
#include "assistant/AssistSettings.h"
#include "common/LastHr.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One value of the assistant's key as the tests compare it. The defaulted == compares name, type
// and data in turn, and the operator<< below lets a failed comparison print each value.
struct Value {
    std::string strName;
    DWORD dwType;
    std::string strData;   // a DWORD as its decimal number
    bool operator==(const Value&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Value& value)
{
    return os << value.strName << " (" << value.dwType << ") = \"" << value.strData << "\"";
}

// The values of the assistant's key, in the registry's order.
std::vector<Value> AssistValues()
{
    std::vector<Value> aValues;
    HKEY hKey = nullptr;
    // A missing key yields an empty list, so expectations of values fail by comparison rather than
    // by an error.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ASSIST_KEY, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return aValues;
    // Walks the values by index until RegEnumValue answers anything but ERROR_SUCCESS, which ends
    // the listing.
    for (DWORD i = 0;; ++i) {
        char szName[256];
        DWORD cchName = sizeof szName;
        DWORD dwType = 0;
        // One byte longer than cbData allows and zero-filled, so a string that fills all MAX_PATH
        // bytes still ends with a zero.
        BYTE abyData[MAX_PATH + 1] = {};
        DWORD cbData = MAX_PATH;
        if (RegEnumValue(hKey, i, szName, &cchName, nullptr, &dwType, abyData, &cbData) != ERROR_SUCCESS)
            break;
        DWORD dwData = 0;
        // The first four bytes are taken as a DWORD whatever the type, but they are used only for
        // REG_DWORD values.
        std::memcpy(&dwData, abyData, sizeof dwData);
        aValues.push_back({szName, dwType,
                           dwType == REG_DWORD ? std::to_string(dwData) : reinterpret_cast<const char*>(abyData)});
    }
    RegCloseKey(hKey);
    return aValues;
}

} // namespace

// The user's documents folder lies in the test's root (CActionTest's home).
class AssistRegistry : public CActionTest {
protected:
    void SetUp() override
    {
        CActionTest::SetUp();
        // The program's own path is what PathToExe must hold.
        ASSERT_EQ(OrvProgramFile(m_strProgram), ERROR_SUCCESS);
    }

    std::string m_strProgram;
};

TEST_F(AssistRegistry, WritesTheDefaultsInTheirOrderAndCreatesTheDocumentsFolder)
{
    ASSERT_EQ(AssistDoRegServer(), S_OK);
    // Compared in the order the registry lists them, which the test takes as the order they were
    // written.
    const std::vector<Value> aExpected = {
        {"PathToExe", REG_SZ, m_strProgram},
        {"RefreshDocListMsg", REG_SZ, "OVVelloraSTFA-RefreshDocListMsg"},
        {"PathToHelp", REG_SZ, ""},
        {"SelSavePath", REG_SZ, Root() + "home/Documents"},
        {"LastThumbPos", REG_DWORD, "0"},
        {"PromptOnExit", REG_DWORD, "1"},
        {"SelFilterPlugin", REG_SZ, ""},
        {"NameTmpl1", REG_SZ, "OV Capture ###"},
        {"WndTop", REG_DWORD, "40"},
        {"WndLeft", REG_DWORD, "40"},
        {"PromptOnMulti2Single", REG_DWORD, "1"},
    };
    EXPECT_EQ(AssistValues(), aExpected);
    EXPECT_TRUE(std::filesystem::is_directory(Root() + "home/Documents"));
}

// Before: the registration always answered 0, so an installer could not tell that it failed.
TEST_F(AssistRegistry, AFailureStopsTheRestAndIsTheResult)
{
    // The documents folder is pointed below a folder "none" that does not exist. Creating it
    // fails, and registration stops after the first three values.
    std::filesystem::create_directories(Root() + "home/.config");
    OrvWriteFile(Root() + "home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/none/Docs\"\n");
    EXPECT_EQ(AssistDoRegServer(), ORVERR1_HR_API_FAILED);
    EXPECT_TRUE(LogHas("COrvKSTFAApp::DoRegServer - CreateDirectory failed to create " + Root() +
                       "home/none/Docs, 3"));
    const std::vector<Value> aWritten = {
        {"PathToExe", REG_SZ, m_strProgram},
        {"RefreshDocListMsg", REG_SZ, "OVVelloraSTFA-RefreshDocListMsg"},
        {"PathToHelp", REG_SZ, ""},
    };
    EXPECT_EQ(AssistValues(), aWritten);
}

TEST_F(AssistRegistry, UnregisteringRemovesTheKeyWithItsDebugSettings)
{
    ASSERT_EQ(AssistDoRegServer(), S_OK);
    // A subkey with a value of its own, which the removal must take along with the key.
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, std::string(ASSIST_KEY) + "\\DEBUG", "Features", 1);
    EXPECT_EQ(AssistDoUnregServer(), S_OK);
    HKEY hKey = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, ASSIST_KEY, 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(std::filesystem::is_directory(Root() + "home/Documents")) << "the user's folder stays";
    EXPECT_EQ(AssistDoUnregServer(), S_OK) << "nothing left to remove";
}
