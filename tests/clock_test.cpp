// wrapit: MIT License, see LICENSE.
// The host's real clocks: the serial clock counts UTC, and the calendar is in
// range.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/platform.h"

namespace {

TEST(HostClock, SerialClockCountsUtc) {
    // Read until a serial clock reading and the C library's UTC time agree
    // on the second.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::time_t before = std::time(nullptr);
        wrapit::SerialClock c = wrapit::serial_clock();
        std::time_t after = std::time(nullptr);
        if (before != after) continue;
        std::tm utc{};
#if defined(_WIN32)
        gmtime_s(&utc, &before);
#else
        gmtime_r(&before, &utc);
#endif
        long seconds = utc.tm_hour * 3600L + utc.tm_min * 60L + utc.tm_sec;
        EXPECT_EQ(c.day_of_year, utc.tm_yday);
        EXPECT_EQ(c.ms / 1000, static_cast<std::uint32_t>(seconds));
        // Whole seconds since midnight times 18.2065, within one second's ticks.
        double expected = seconds * 1193180.0 / 65536.0;
        EXPECT_GE(c.ticks + 0.0, expected - 1.0);
        EXPECT_LE(c.ticks + 0.0, expected + 19.0);
        EXPECT_LE(c.ticks, wrapit::TICKS_PER_DAY);
        return;
    }
    FAIL() << "the clock never held still for a second";
}

TEST(HostClock, CalendarFieldsInRange) {
    wrapit::LocalTime t = wrapit::local_time();
    EXPECT_GE(t.year, 2020);
    EXPECT_GE(t.month, 0);
    EXPECT_LE(t.month, 11);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
    EXPECT_GE(t.day_of_year, 0);
    EXPECT_LE(t.day_of_year, 365);
    EXPECT_LE(t.second, 59);
}

}  // namespace
