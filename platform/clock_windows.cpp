// wrapit: MIT License, see LICENSE.
// The clocks on Windows: the serial clock (PC timer ticks since UTC midnight)
// from the system time, the local calendar time, and a monotonic clock. Kept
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

std::uint64_t monotonic_ms() { return ::GetTickCount64(); }

void sleep_ms(unsigned ms) { ::Sleep(ms); }

}  // namespace wrapit
