/*
 * Checks that OrvShortDate writes a noon date as "12/13/98" whether no locale variable is set,
 * LC_TIME names the C locale, or LC_ALL names a locale that is not installed. SetUp saves LC_ALL,
 * LC_TIME and LANG and unsets them, so each case starts from no locale. TearDown then sets back
 * each saved value, or unsets the variable when the saved string is empty.
 */
#include <orv/platform/Time.h>

#include <orv/testing/OrvTest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Noon of a day in local time, so that no time zone moves it to another day.
time_t Noon(int iYear, int iMonth, int iDay)
{
    // tm_isdst of -1 lets mktime decide whether daylight saving applies, and the zero
    // initialisation leaves minutes and seconds at 0.
    tm tmDay{};
    tmDay.tm_year = iYear - 1900;
    tmDay.tm_mon = iMonth - 1;
    tmDay.tm_mday = iDay;
    tmDay.tm_hour = 12;
    tmDay.tm_isdst = -1;
    return mktime(&tmDay);
}

} // namespace

class ShortDate : public COrvTest {
protected:
    void SetUp() override
    {
        COrvTest::SetUp();
        for (const char* pszName : {"LC_ALL", "LC_TIME", "LANG"}) {
            const char* pszValue = std::getenv(pszName);
            m_astrSaved.push_back(pszValue ? pszValue : "");
            unsetenv(pszName);
        }
    }
    void TearDown() override
    {
        const char* apszNames[] = {"LC_ALL", "LC_TIME", "LANG"};
        for (size_t i = 0; i < m_astrSaved.size(); ++i) {
            if (m_astrSaved[i].empty())
                unsetenv(apszNames[i]);
            else
                setenv(apszNames[i], m_astrSaved[i].c_str(), 1);
        }
        COrvTest::TearDown();
    }

private:
    std::vector<std::string> m_astrSaved;
};

TEST_F(ShortDate, TheUsersLocaleWritesTheDay)
{
    struct Case { const char* pszName; const char* pszVariable; const char* pszLocale; };
    const Case aCases[] = {
        {"no locale set", nullptr, nullptr},
        {"the C locale for dates", "LC_TIME", "C.UTF-8"},
        {"a locale that is not installed falls back", "LC_ALL", "xx_NOWHERE.UTF-8"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        if (c.pszVariable != nullptr)
            setenv(c.pszVariable, c.pszLocale, 1);
        std::string strDate;
        ASSERT_EQ(OrvShortDate(Noon(1998, 12, 13), strDate), ERROR_SUCCESS);
        EXPECT_EQ(strDate, "12/13/98");
        // Unsetting after each case keeps one case's variable from leaking into the next; LC_TIME
        // from the second case would otherwise still be set during the third.
        if (c.pszVariable != nullptr)
            unsetenv(c.pszVariable);
    }
}
