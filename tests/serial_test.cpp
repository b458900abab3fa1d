// wrapit: MIT License, see LICENSE.
// Serial numbers on the test clock, and the serial clock itself: UTC, day and
// tick from one sample.
#include <gtest/gtest.h>

#include "serials/serial.h"
#include "tests/fake_clock.h"

namespace {

// The year bits of 1991's serials (1991 % 4 = 3), the fake calendar's year.
constexpr std::uint32_t Y1991 = 3u << 21;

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
    EXPECT_EQ(msgid, (63u << 23) | Y1991 | 0x1234u);
    EXPECT_EQ(name, msgid + 1);
    EXPECT_EQ(wrapit::next_serial(s), msgid + 2);
}

TEST(Serial, ClockPastTheCounterJumpsForward) {
    wrapit_test::set_fake_clock(day(0), 100);
    wrapit::SerialState s;
    EXPECT_EQ(wrapit::next_serial(s), Y1991 | 100u);
    EXPECT_EQ(wrapit::next_serial(s), Y1991 | 101u);
    wrapit_test::set_fake_ticks(101);  // not past the counter (102): no jump
    EXPECT_EQ(wrapit::next_serial(s), Y1991 | 102u);
    wrapit_test::set_fake_ticks(500);
    EXPECT_EQ(wrapit::next_serial(s), Y1991 | 500u);
    wrapit_test::set_fake_ticks(10);  // a clock that went back never lowers a serial
    EXPECT_EQ(wrapit::next_serial(s), Y1991 | 501u);
}

TEST(Serial, DayOfYearInTheHighBits) {
    struct Row {
        int day_of_year;
        std::uint32_t ticks;
        std::uint32_t serial;
    } rows[] = {
        {0, 1, Y1991 | 1u},                           // 1 January, one tick after midnight
        {1, 1, (1u << 23) | Y1991 | 1u},              // 2 January
        {365, 1573039, (365u << 23) | Y1991 | 1573039u},  // last tick of 31 December, leap year
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.day_of_year);
        wrapit_test::set_fake_clock(day(row.day_of_year), row.ticks);
        wrapit::SerialState s;
        EXPECT_EQ(wrapit::next_serial(s), row.serial);
    }
}

// The year modulo 4 in bits 21 and 22, below the day: the same day and tick
// of four years in a row give four serials.
TEST(Serial, YearBitsBelowTheDay) {
    struct Row {
        int year;
        int day_of_year;
        std::uint32_t ticks;
        std::uint32_t serial;
    } rows[] = {
        {2027, 3, 0x0A0123, (3u << 23) | (3u << 21) | 0x0A0123u},
        {2028, 3, 0x0A0123, (3u << 23) | (0u << 21) | 0x0A0123u},
        {2029, 3, 0x0A0123, (3u << 23) | (1u << 21) | 0x0A0123u},
        {2030, 3, 0x0A0123, (3u << 23) | (2u << 21) | 0x0A0123u},
        {2028, 365, 1573040, (365u << 23) | 1573040u},  // the last tick of a leap year
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.year);
        EXPECT_EQ(wrapit::clock_serial(wrapit::SerialClock{row.day_of_year, row.ticks, 0, row.year}), row.serial);
    }
}

// The serial drawn after another: one more, but never into the year bits,
// and never below a serial whose year bits are not its year's.
TEST(Serial, SerialAfter) {
    constexpr std::uint32_t FULL = (1u << 21) - 1;  // a counter run full
    struct Row {
        const char* name;
        int year;
        std::uint32_t serial;
        std::uint32_t after;
    } rows[] = {
        {"within the day", 2027, (7u << 23) | Y1991 | 0x1234u, (7u << 23) | Y1991 | 0x1235u},
        {"past the day's ticks, counting on", 2027, (7u << 23) | Y1991 | 1573040u, (7u << 23) | Y1991 | 1573041u},
        {"a full counter, year bits 3", 2027, (7u << 23) | Y1991 | FULL, 8u << 23 | Y1991},
        {"a full counter, year bits 0", 2028, (7u << 23) | FULL, 8u << 23},
        {"a full counter, year bits 1", 2029, (7u << 23) | (1u << 21) | FULL, (8u << 23) | (1u << 21)},
        {"written before the year bits: the year's first above it", 2027, (7u << 23) | 0x1234u,
         (7u << 23) | Y1991},
        {"year bits above the year's: the next day", 2029, (7u << 23) | (2u << 21) | 5u, (8u << 23) | (1u << 21)},
        {"one below a day's first of year bits 2", 2026, (7u << 23) | (1u << 21) | FULL, (7u << 23) | (2u << 21)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(wrapit::serial_after(row.year, row.serial), row.after);
        EXPECT_GT(row.after, row.serial);
    }
}

// A counter run full within a run goes on at the next day's first, in the
// year's bits: no serial with another year's bits comes out of it.
TEST(Serial, FullCounterStaysInItsYear) {
    wrapit_test::set_fake_clock(day(9), 1000);
    wrapit::SerialState s;
    EXPECT_EQ(wrapit::next_serial(s), (9u << 23) | Y1991 | 1000u);
    s.next = (9u << 23) | Y1991 | ((1u << 21) - 1);
    EXPECT_EQ(wrapit::next_serial(s), (9u << 23) | Y1991 | ((1u << 21) - 1));
    EXPECT_EQ(wrapit::next_serial(s), (10u << 23) | Y1991);
    // A taken serial passed over counts the draws skipped, not the gap.
    s.next = (9u << 23) | Y1991 | ((1u << 21) - 2);
    EXPECT_EQ(wrapit::skip_serials_past(s, (9u << 23) | Y1991 | ((1u << 21) - 1)), 2u);
    EXPECT_EQ(s.next, (10u << 23) | Y1991);
}

TEST(Serial, ReseedTakesTheNewDay) {
    wrapit_test::set_fake_clock(day(10), 1000);
    wrapit::SerialState s;
    EXPECT_EQ(wrapit::next_serial(s), (10u << 23) | Y1991 | 1000u);
    wrapit_test::set_fake_clock(day(11), 2000);
    EXPECT_EQ(wrapit::next_serial(s), (11u << 23) | Y1991 | 2000u);
}

// Whether a run starting at a reading would draw above all that a state gave
// out (next: one above the last serial), in the state's year and after it.
TEST(Serial, ClockPassed) {
    wrapit::SerialState s;
    s.initialized = true;
    s.year = 2026;
    s.next = (100u << 23) | (2u << 21) | 5000u;  // 2026 % 4 = 2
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
