/*
 * Set and Unset save a variable's current value before changing it. Restore replays the saves
 * newest first, so the oldest save of a name, its value before any change, is applied last. For X
 * unset, then Set X=a and Set X=b, the saves are [unset, a]: Restore sets a, then unsets X.
 */
#include <orv/testing/TestEnvironment.h>

#include <orv/testing/OrvTest.h>

#include <cstdlib>

void COrvTestEnvironment::Set(const char* pszName, const std::string& strValue)
{
    Save(pszName);
    setenv(pszName, strValue.c_str(), 1);
}

void COrvTestEnvironment::Unset(const char* pszName)
{
    Save(pszName);
    unsetenv(pszName);
}

void COrvTestEnvironment::SuppressLeaks(const std::string& strFile, const std::string& strSuppressions)
{
    OrvWriteFile(strFile, strSuppressions);
    Set("LSAN_OPTIONS", "suppressions=" + strFile);
    const char* const pszAsan = std::getenv("ASAN_OPTIONS");
    // Appends with ':' so that any options already in ASAN_OPTIONS are kept.
    Set("ASAN_OPTIONS", std::string(pszAsan != nullptr ? pszAsan : "") + ":fast_unwind_on_malloc=0");
}

void COrvTestEnvironment::Restore()
{
    for (auto it = m_aSaved.rbegin(); it != m_aSaved.rend(); ++it) {
        if (it->strValue)
            setenv(it->strName.c_str(), it->strValue->c_str(), 1);
        else
            unsetenv(it->strName.c_str());
    }
    m_aSaved.clear();
}

void COrvTestEnvironment::Save(const char* pszName)
{
    const char* const pszValue = std::getenv(pszName);
    // nullopt marks a variable that was unset, as against one set to "".
    m_aSaved.push_back({pszName, pszValue != nullptr ? std::optional<std::string>(pszValue) : std::nullopt});
}
