// wrapit: MIT License, see LICENSE.
// Serial numbers on the test clock, and the serial clock itself: UTC, day and
// tick from one sample.
#include <gtest/gtest.h>

#include "serials/serial.h"
#include "tests/fake_clock.h"

namespace {

wrapit::LocalTime day(int day_of_year) {
    wrapit::LocalTime t = wrapit_test::MARCH_5_1991;
    t.day_of_year = day_of_year;
    return t;
}

TEST(Serial, SameTickGivesConsecutiveValues) {
    wrapit_test::set_fake_clock(day(63), 0x1234);
    wrapit::SerialState s;
    std::uint32_t msgid = wrapit::next_serial(s);
    std::uint32_t name = wrapit::next_serial(s);
    EXPECT_EQ(msgid, (63u << 23) | 0x1234u);
    EXPECT_EQ(name, msgid + 1);
    EXPECT_EQ(wrapit::next_serial(s), msgid + 2);
}

TEST(Serial, ClockPastTheCounterJumpsForward) {
    wrapit_test::set_fake_clock(day(0), 100);
    wrapit::SerialState s;
    EXPECT_EQ(wrapit::next_serial(s), 100u);
    EXPECT_EQ(wrapit::next_serial(s), 101u);
    wrapit_test::set_fake_ticks(101);  // not past the counter (102): no jump
    EXPECT_EQ(wrapit::next_serial(s), 102u);
    wrapit_test::set_fake_ticks(500);
    EXPECT_EQ(wrapit::next_serial(s), 500u);
    wrapit_test::set_fake_ticks(10);  // a clock that went back never lowers a serial
    EXPECT_EQ(wrapit::next_serial(s), 501u);
}

TEST(Serial, DayOfYearInTheHighBits) {
    struct Row {
        int day_of_year;
        std::uint32_t ticks;
        std::uint32_t serial;
    } rows[] = {
        {0, 1, 1u},                           // 1 January, one tick after midnight
        {1, 1, (1u << 23) | 1u},              // 2 January
        {365, 1573039, (365u << 23) | 1573039u},  // last tick of 31 December, leap year
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.day_of_year);
        wrapit_test::set_fake_clock(day(row.day_of_year), row.ticks);
        wrapit::SerialState s;
        EXPECT_EQ(wrapit::next_serial(s), row.serial);
    }
}

TEST(Serial, ReseedTakesTheNewDay) {
    wrapit_test::set_fake_clock(day(10), 1000);
    wrapit::SerialState s;
    EXPECT_EQ(wrapit::next_serial(s), (10u << 23) | 1000u);
    wrapit_test::set_fake_clock(day(11), 2000);
    EXPECT_EQ(wrapit::next_serial(s), (11u << 23) | 2000u);
}

// Whether a run starting at a reading would draw above all that a state gave
// out (next: one above the last serial), in the state's year and after it.
TEST(Serial, ClockPassed) {
    wrapit::SerialState s;
    s.initialized = true;
    s.year = 2026;
    s.next = (100u << 23) | 5000u;
    struct Row {
        const char* name;
        int year;
        int day;
        std::uint32_t ticks;
        bool passed;
    } rows[] = {
        {"same day, behind", 2026, 100, 4999, false},
        {"same day, at next", 2026, 100, 5000, true},
        {"same day, beyond", 2026, 100, 9000, true},
        {"next day, early", 2026, 101, 3, true},
        {"clock set back a day", 2026, 99, 9000, false},
        {"a new year, at its first tick", 2027, 0, 0, true},
        {"clock set back a year", 2025, 300, 9000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wrapit::SerialClock c{row.day, row.ticks, 0, row.year};
        EXPECT_EQ(wrapit::serial_clock_passed(s, c), row.passed);
    }
    EXPECT_TRUE(wrapit::serial_clock_passed(wrapit::SerialState{}, wrapit::SerialClock{0, 0, 0, 1970}));
}

// UTC seconds and nanoseconds to day and tick: one sample, so that midnight
// never falls between them.
TEST(SerialClockAt, DayAndTickFromOneSample) {
    struct Row {
        const char* name;
        std::int64_t seconds;
        std::uint32_t nanoseconds;
        int day;
        std::uint32_t ticks;
        std::uint32_t ms;
    } rows[] = {
        {"1970-01-01 00:00:00", 0, 0, 0, 0, 0},
        {"one tick in", 0, 54925000, 0, 0, 54},      // 54.925 ms is not yet a whole tick
        {"one tick in, just", 0, 54926000, 0, 1, 54},
        {"1991-03-05 14:07:09 UTC", 668182029, 0, 63, 925417, 50829000},
        {"2024-02-29 23:59:59.997", 1709251199, 997000000, 59, 1573039, 86399997},
        {"2024-02-29 23:59:59.998: the day's last tick", 1709251199, 998000000, 59, 1573040, 86399998},
        {"2024-03-01 00:00:00", 1709251200, 0, 60, 0, 0},
        {"2024-12-31 23:59:59.999 (leap year)", 1735689599, 999000000, 365, 1573040, 86399999},
        {"2025-01-01 00:00:00", 1735689600, 0, 0, 0, 0},
        {"2100-03-01 (no leap day in 2100)", 4107542400, 0, 59, 0, 0},
        {"1969-12-31 23:59:59", -1, 0, 364, 1573021, 86399000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wrapit::SerialClock c = wrapit::serial_clock_at(row.seconds, row.nanoseconds);
        EXPECT_EQ(c.day_of_year, row.day);
        EXPECT_EQ(c.ticks, row.ticks);
        EXPECT_EQ(c.ms, row.ms);
    }
}

TEST(SerialClockAt, TickStartIsTheFirstMillisecondOfTheTick) {
    for (std::uint32_t ticks : {0u, 1u, 2u, 925417u, 1573039u}) {
        SCOPED_TRACE(ticks);
        std::uint32_t ms = wrapit::tick_start_ms(ticks);
        auto ticks_at = [](std::uint32_t at) {
            return static_cast<std::uint32_t>(std::uint64_t{at} * 1193180u / 65536000u);
        };
        EXPECT_EQ(ticks_at(ms), ticks);
        if (ms > 0) {
            EXPECT_EQ(ticks_at(ms - 1), ticks - 1);
        }
    }
}

}  // namespace
