// wrapit: MIT License, see LICENSE.
// The clocks on POSIX systems: the serial clock (PC timer ticks since UTC
// midnight) and the local calendar time from the system's real-time clock,
// and a monotonic clock. Kept apart from posix.cpp so that tests can link a
// fixed clock instead.
#include <cerrno>
#include <ctime>
#include <time.h>

#include "platform/platform.h"

namespace wrapit {

namespace {

struct Now {
    std::tm local;
    long nanoseconds;
};

Now now() {
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    Now n{};
    localtime_r(&ts.tv_sec, &n.local);
    n.nanoseconds = ts.tv_nsec;
    return n;
}

}  // namespace

SerialClock serial_clock() {
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    return serial_clock_at(static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec));
}

LocalTime local_time() {
    Now n = now();
    LocalTime t{};
    t.year = n.local.tm_year + 1900;
    t.month = n.local.tm_mon;
    t.day = n.local.tm_mday;
    t.hour = n.local.tm_hour;
    t.minute = n.local.tm_min;
    // A leap second shows as 59, so the packet's second field stays in range.
    t.second = n.local.tm_sec > 59 ? 59 : n.local.tm_sec;
    t.day_of_year = n.local.tm_yday;
    return t;
}

std::uint64_t monotonic_ms() {
    std::timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void sleep_ms(unsigned ms) {
    std::timespec ts{static_cast<std::time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace wrapit
