// wrapit: MIT License, see LICENSE.
// The clock of the fixed-clock test build of wrapit: the calendar always
// shows 5 March 1991, 14:07:09, Central European winter time (one hour east
// of UTC), and time moves only while the program waits, without really
// sleeping. A run's serials are the same every time, and its wait for the
// serial clock ends at once.
#include "platform/platform.h"

namespace wrapit {

namespace {

// 14:07:09 is 50,829 s after midnight: 925,417 whole ticks.
constexpr std::uint32_t START_TICKS = 925417;

std::uint64_t waited_ms = 0;

}  // namespace

std::uint32_t tick_count() {
    return START_TICKS + static_cast<std::uint32_t>(waited_ms * 1193180u / 65536000u);
}

LocalTime local_time() { return LocalTime{1991, 2, 5, 14, 7, 9, 63}; }

int utc_offset_minutes(const LocalTime&) { return 60; }

std::uint64_t monotonic_ms() { return waited_ms; }

void sleep_ms(unsigned ms) { waited_ms += ms; }

}  // namespace wrapit
