// wrapit: MIT License, see LICENSE.
// The clocks on Windows: the serial clock (PC timer ticks since UTC midnight)
// from the system time, the local calendar time, its offset from UTC from the
// system's time zone, a monotonic clock and the identity of the boot. Kept
// apart from windows.cpp so that tests can link a fixed clock.
#include <windows.h>

#include "platform/platform.h"

namespace wrapit {

namespace {

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int day_of_year(const SYSTEMTIME& t) {
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int day = before[t.wMonth - 1] + t.wDay - 1;
    if (t.wMonth > 2 && leap(t.wYear)) ++day;
    return day;
}

// FILETIME units, 100 ns, in a minute.
constexpr long long FILE_TIME_MINUTE = 600000000LL;

bool to_file_time(const SYSTEMTIME& t, long long* out) {
    FILETIME f;
    if (!::SystemTimeToFileTime(&t, &f)) return false;
    *out = static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
    return true;
}

bool to_system_time(long long t, SYSTEMTIME* out) {
    FILETIME f;
    f.dwLowDateTime = static_cast<DWORD>(static_cast<unsigned long long>(t) & 0xFFFFFFFFu);
    f.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(t) >> 32);
    return ::FileTimeToSystemTime(&f, out) != 0;
}

bool same_time(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

}  // namespace

SerialClock serial_clock() {
    // 100 ns intervals since 1601-01-01 UTC; 1970 is 11,644,473,600 s later.
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    std::uint64_t t = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    std::int64_t seconds = static_cast<std::int64_t>(t / 10000000u) - 11644473600LL;
    return serial_clock_at(seconds, static_cast<std::uint32_t>(t % 10000000u) * 100u);
}

LocalTime local_time() {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    LocalTime l{};
    l.year = t.wYear;
    l.month = t.wMonth - 1;
    l.day = t.wDay;
    l.hour = t.wHour;
    l.minute = t.wMinute;
    l.second = t.wSecond > 59 ? 59 : t.wSecond;
    l.day_of_year = day_of_year(t);
    return l;
}

int utc_offset_minutes(const LocalTime& at) {
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(at.year);
    local.wMonth = static_cast<WORD>(at.month + 1);
    local.wDay = static_cast<WORD>(at.day);
    local.wHour = static_cast<WORD>(at.hour);
    local.wMinute = static_cast<WORD>(at.minute);
    local.wSecond = static_cast<WORD>(at.second);
    long long local_ft = 0;
    TIME_ZONE_INFORMATION zone;
    if (!to_file_time(local, &local_ft) ||
        !::GetTimeZoneInformationForYear(static_cast<USHORT>(at.year), nullptr, &zone)) {
        return 0;
    }
    FILETIME now_f;
    ::GetSystemTimeAsFileTime(&now_f);
    const long long now = static_cast<long long>(
        (static_cast<unsigned long long>(now_f.dwHighDateTime) << 32) | now_f.dwLowDateTime);
    // The local time taken as standard time or as daylight saving time; a
    // reading is real when the zone shows it back unchanged. Both are real in
    // the repeated hour: the one nearer to now is taken.
    const long candidates[2] = {-(zone.Bias + zone.StandardBias), -(zone.Bias + zone.DaylightBias)};
    bool found = false;
    long offset = 0;
    long long distance = 0;
    for (long candidate : candidates) {
        long long utc = local_ft - candidate * FILE_TIME_MINUTE;
        SYSTEMTIME utc_time;
        SYSTEMTIME back;
        if (!to_system_time(utc, &utc_time) || !::SystemTimeToTzSpecificLocalTime(&zone, &utc_time, &back) ||
            !same_time(back, local)) {
            continue;
        }
        long long d = utc > now ? utc - now : now - utc;
        if (!found || d < distance) {
            found = true;
            offset = candidate;
            distance = d;
        }
    }
    if (!found) {
        // A time the clocks skip: the offset the zone gives it.
        SYSTEMTIME utc_time;
        long long utc = 0;
        if (!::TzSpecificLocalTimeToSystemTime(&zone, &local, &utc_time) || !to_file_time(utc_time, &utc)) return 0;
        offset = static_cast<long>((local_ft - utc) / FILE_TIME_MINUTE);
    }
    return static_cast<int>(offset);
}

std::uint64_t monotonic_ms() { return ::GetTickCount64(); }

void sleep_ms(unsigned ms) { ::Sleep(ms); }

std::uint64_t boot_identity() {
    // Windows numbers no boots: the moment the host started, the system time
    // less the time since the start, in whole minutes, stands for the boot.
    // A clock set meanwhile may give another minute, which only counts as a
    // new boot; two boots never share one, unless the clock went back by
    // just the time the first one lasted.
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    std::uint64_t now = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    std::uint64_t up = static_cast<std::uint64_t>(::GetTickCount64()) * 10000u;
    std::uint64_t minute = (now - up) / static_cast<std::uint64_t>(FILE_TIME_MINUTE);
    return minute == 0 ? 1 : minute;
}

}  // namespace wrapit
