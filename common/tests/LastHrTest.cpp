/*
 * Tests the last-failure store and the helpers built on it. LastHrSet returns its argument and
 * keeps it only when it is a failure. LastHrMapError turns system error numbers into HRESULTs,
 * with a fallback for the rest. ThrowIfFailed, ThrowHr and RunHr carry a failure from a throw to
 * the function's answer and to the store. The rows of each table run in order, so each one sees
 * what the rows before it stored.
 */
#include "common/LastHr.h"

#include "common/LogClient.h"
#include "common/RunHr.h"

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

ORV_LOG_MODULE_TEXT("COMMONTESTS");

TEST(LastHr, StoresOnlyFailuresAndReturnsItsArgument)
{
    // Seeds the store with a failure, so that the success rows below show they leave the store
    // unchanged.
    EXPECT_EQ(LastHrSet(static_cast<HRESULT>(0x80041001)), static_cast<HRESULT>(0x80041001));
    EXPECT_EQ(LastHrGet(), static_cast<HRESULT>(0x80041001));
    struct Case { const char* pszName; HRESULT hr; HRESULT hrStored; };
    const Case aCases[] = {
        {"S_FALSE leaves the store", S_FALSE, ORVERR1_HR_FAILED},
        {"S_OK leaves the store", S_OK, ORVERR1_HR_FAILED},
        {"a count leaves the store", 1234, ORVERR1_HR_FAILED},
        {"a later failure replaces it", E_INVALIDARG, E_INVALIDARG},
        {"and so on", ORVERR1_HR_BUSY, ORVERR1_HR_BUSY},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Every call returns its argument whether or not it is stored; 1234 is a positive count,
        // so it is not stored.
        EXPECT_EQ(LastHrSet(c.hr), c.hr);
        EXPECT_EQ(LastHrGet(), c.hrStored);
    }
}

TEST(LastHr, MapErrorTellsAccessDeniedAndDiskFullApart)
{
    const HRESULT hrFallback = ORVERR1_HR_API_FAILED;
    const HRESULT hrFull = static_cast<HRESULT>(0x80070070);
    struct Case { DWORD dwError; HRESULT hr; };
    // Two groups map to E_ACCESSDENIED and to hrFull, including some HRESULT-shaped values; every
    // other input, 0 among them, answers the fallback.
    const Case aCases[] = {
        {3, E_ACCESSDENIED},  {5, E_ACCESSDENIED},  {19, E_ACCESSDENIED}, {21, E_ACCESSDENIED},
        {65, E_ACCESSDENIED}, {82, E_ACCESSDENIED}, {998, E_ACCESSDENIED}, {0x80070005, E_ACCESSDENIED},
        {39, hrFull},         {112, hrFull},        {0x80030070, hrFull},
        {2, hrFallback},      {0, hrFallback},      {13, hrFallback},     {28, hrFallback},
        {0x80070070, hrFallback},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.dwError);
        EXPECT_EQ(LastHrMapError(c.dwError, hrFallback), c.hr);
    }
}

TEST(LastHr, FailurePatternCarriesTheCodeToTheEndOfTheFunction)
{
    // The body's pattern: throw on a failing callee and answer through LastHrSet on both paths, so
    // that a failure is also stored.
    const auto fnBody = [](HRESULT hrCallee) {
        try {
            ThrowIfFailed(hrCallee);
            return LastHrSet(S_OK);
        } catch (const CHrError& e) {
            return LastHrSet(e.hr);
        }
    };
    // S_FALSE is not a failure, so ThrowIfFailed lets it pass and the body answers S_OK.
    EXPECT_EQ(fnBody(S_FALSE), S_OK);
    EXPECT_EQ(fnBody(ORVERR1_HR_TIMEOUT), ORVERR1_HR_TIMEOUT);
    EXPECT_EQ(LastHrGet(), ORVERR1_HR_TIMEOUT);
}

TEST(LastHr, RunHrAnswersTheBodysResultItsFailureOrTheUnexpectedCode)
{
    const HRESULT hrUnexpected = static_cast<HRESULT>(0x80041099);
    struct Case { const char* pszName; std::function<HRESULT()> fnBody; HRESULT hr; };
    const Case aCases[] = {
        {"a result", [] { return S_FALSE; }, S_FALSE},
        {"a failure answered", [] { return E_INVALIDARG; }, E_INVALIDARG},
        {"a failure raised", []() -> HRESULT { ThrowHr(ORVERR1_HR_BUSY); }, ORVERR1_HR_BUSY},
        {"anything else thrown", []() -> HRESULT { throw std::runtime_error("x"); }, hrUnexpected},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Reset before each row, so the check that follows shows the row's failure stored, or
        // ORVERR1_HR_FAILED left in place after a success.
        LastHrSet(ORVERR1_HR_FAILED);
        EXPECT_EQ(RunHr("RunHrTest - Unexpected Exception", c.fnBody, hrUnexpected), c.hr);
        EXPECT_EQ(LastHrGet(), FAILED(c.hr) ? c.hr : ORVERR1_HR_FAILED);
    }
    // Without a third argument, a throw that is not a CHrError answers E_UNEXPECTED.
    EXPECT_EQ(RunHr("RunHrTest - Unexpected Exception", []() -> HRESULT { throw 1; }), E_UNEXPECTED);
}
