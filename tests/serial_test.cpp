// wrapit: MIT License, see LICENSE.
// Serial numbers on the test clock.
#include <gtest/gtest.h>

#include "packet/serial.h"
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

}  // namespace
