// wrapit: MIT License, see LICENSE.
// A clock for tests, linked in place of the host's: it shows whatever time and
// tick count the test set, so dates, headers and serials are exact.
#ifndef WRAPIT_TESTS_FAKE_CLOCK_H
#define WRAPIT_TESTS_FAKE_CLOCK_H

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace wrapit_test {

// Sets the calendar time and the tick count that the clock shows from now on.
void set_fake_clock(const wrapit::LocalTime& time, std::uint32_t ticks);

// Sets only the tick count.
void set_fake_ticks(std::uint32_t ticks);

// The offsets from UTC, in minutes, that utc_offset_minutes answers in turn,
// the last one from then on; as a run across a change of daylight saving
// time sees them. set_fake_clock sets the single offset 0.
void set_fake_utc_offsets(const std::vector<int>& minutes);

// How often utc_offset_minutes has been asked since the offsets were set.
int fake_utc_offset_reads();

// Whether sleep_ms moves the tick count on with the time slept (at 55 ms a
// tick); off, the tick count stands still: a frozen clock.
void set_ticks_follow_sleep(bool follow);

// Milliseconds slept through sleep_ms since the last set_fake_clock.
std::uint64_t fake_slept_ms();

// How often tick_count has been read since the last set_fake_clock.
int fake_tick_reads();

// 5 March 1991, 14:07:09, day 63 of the year.
constexpr wrapit::LocalTime MARCH_5_1991{1991, 2, 5, 14, 7, 9, 63};

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_FAKE_CLOCK_H
