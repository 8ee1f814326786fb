/*
 * Gives Win32-style millisecond ticks and sleeps from the monotonic clock, and formats a day as
 * the environment's short date.
 */
#include <orv/platform/Time.h>

#include <locale.h>
#include <time.h>

#include <cerrno>

ULONGLONG GetTickCount64() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000;
}

DWORD GetTickCount() noexcept
{
    // Keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days.
    return static_cast<DWORD>(GetTickCount64());
}

void Sleep(DWORD dwMilliseconds) noexcept
{
    timespec ts{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000};
    // On a signal, clock_nanosleep returns EINTR and writes the time left into ts, so the loop
    // sleeps only the remainder.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

DWORD OrvShortDate(time_t tDay, std::string& out_strDate)
{
    tm tmDay{};
    if (localtime_r(&tDay, &tmDay) == nullptr)
        return ERROR_INVALID_PARAMETER;
    locale_t hLocale = newlocale(LC_TIME_MASK, "", locale_t{});
    if (hLocale == locale_t{})
        hLocale = newlocale(LC_TIME_MASK, "POSIX", locale_t{});
    if (hLocale == locale_t{})
        return ERROR_NOT_ENOUGH_MEMORY;
    char szDate[128];
    const size_t cch = strftime_l(szDate, sizeof szDate, "%x", &tmDay, hLocale);
    freelocale(hLocale);
    if (cch == 0)
        return ERROR_INVALID_PARAMETER;
    out_strDate.assign(szDate, cch);
    return ERROR_SUCCESS;
}
