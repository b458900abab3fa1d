// wrapit: MIT License, see LICENSE.
// The clocks on Windows: the PC timer tick count since local midnight and the
// local calendar time, both from the local system time, and a monotonic
// clock. Kept apart from windows.cpp so that tests can link a fixed clock.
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

std::uint32_t tick_count() {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    std::uint64_t ms = (static_cast<std::uint64_t>(t.wHour) * 3600 + static_cast<std::uint64_t>(t.wMinute) * 60 +
                        t.wSecond) * 1000u + t.wMilliseconds;
    return static_cast<std::uint32_t>(ms * 1193180u / 65536000u);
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
