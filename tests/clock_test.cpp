// wrapit: MIT License, see LICENSE.
// The host's real clock: ticks since local midnight agree with the calendar.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(HostClock, TicksAgreeWithLocalTime) {
    // Read until a tick reading and a calendar reading fall within one second.
    for (int attempt = 0; attempt < 5; ++attempt) {
        wrapit::LocalTime before = wrapit::local_time();
        std::uint32_t ticks = wrapit::tick_count();
        wrapit::LocalTime after = wrapit::local_time();
        if (before.second != after.second) continue;
        long seconds = before.hour * 3600L + before.minute * 60L + before.second;
        // Whole seconds since midnight times 18.2065, within one second's ticks.
        double expected = seconds * 1193180.0 / 65536.0;
        EXPECT_GE(ticks + 0.0, expected - 1.0);
        EXPECT_LE(ticks + 0.0, expected + 19.0);
        EXPECT_LT(ticks, 1573041u);  // a day holds 1,573,040 ticks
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
