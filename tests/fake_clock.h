// wrapit: MIT License, see LICENSE.
// A clock for tests, linked in place of the host's: it shows whatever time and
// serial clock the test set, so dates, headers and serials are exact, and
// time moves only when the code under test sleeps (if the test lets it).
#ifndef WRAPIT_TESTS_FAKE_CLOCK_H
#define WRAPIT_TESTS_FAKE_CLOCK_H

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace wrapit_test {

// Sets the calendar time, and the serial clock to the first moment of tick
// ticks on the calendar's day of the year. Sleeping moves the monotonic clock
// only (the serial clock is frozen) until the test says otherwise.
void set_fake_clock(const wrapit::LocalTime& time, std::uint32_t ticks);

// Sets the serial clock to the first moment of the tick, on the same day.
void set_fake_ticks(std::uint32_t ticks);

// Sets the serial clock to a year, a day of it and milliseconds since
// midnight (the calendar time stays).
void set_fake_serial_clock(int year, int day_of_year, std::uint32_t ms);

// The offsets from UTC, in minutes, that utc_offset_minutes answers in turn,
// the last one from then on; as a run across a change of daylight saving
// time sees them. set_fake_clock sets the single offset 0.
void set_fake_utc_offsets(const std::vector<int>& minutes);

// How often utc_offset_minutes has been asked since the offsets were set.
int fake_utc_offset_reads();

// Whether sleep_ms moves the serial clock on with the time slept (across
// midnight into the next day); off, it stands still: a frozen clock.
void set_ticks_follow_sleep(bool follow);

// Whether sleep_ms moves the monotonic clock; off, every clock stands still:
// a stopped clock. On by default.
void set_monotonic_follows_sleep(bool follow);

// A function sleep_ms calls before it sleeps, with the milliseconds asked
// for: a test looks at what the code holds while it waits. Null: none.
void set_sleep_observer(void (*observer)(unsigned ms));

// Milliseconds slept through sleep_ms since the last set_fake_clock.
std::uint64_t fake_slept_ms();

// How often sleep_ms was called since the last set_fake_clock.
int fake_sleeps();

// How often the serial clock has been read since the last set_fake_clock.
int fake_clock_reads();

// Sets what boot_identity answers: a new value is a host started anew.
void set_fake_boot(std::uint64_t identity);

// 5 March 1991, 14:07:09, day 63 of the year.
constexpr wrapit::LocalTime MARCH_5_1991{1991, 2, 5, 14, 7, 9, 63};

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_FAKE_CLOCK_H
