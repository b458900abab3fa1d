// wrapit: MIT License, see LICENSE.
// The clock of the fixed-clock test build of wrapit: the calendar always
// shows 5 March 1991, 14:07:09, Central European winter time (one hour east
// of UTC), and time moves only while the program waits, without really
// sleeping. A run's serials are the same every time, and its wait for the
// serial clock ends at once.
#include "platform/platform.h"

namespace wrapit {

namespace {

// 14:07:09 is 50,829 s after midnight, on day 63.
constexpr std::uint32_t START_MS = 50829000;
constexpr int DAY_OF_YEAR = 63;

std::uint64_t waited_ms = 0;

}  // namespace

SerialClock serial_clock() {
    SerialClock c{};
    c.day_of_year = DAY_OF_YEAR;
    c.ms = START_MS + static_cast<std::uint32_t>(waited_ms);
    c.ticks = static_cast<std::uint32_t>(std::uint64_t{c.ms} * 1193180u / 65536000u);  // 925,417 at the start
    c.year = 1991;
    return c;
}

LocalTime local_time() { return LocalTime{1991, 2, 5, 14, 7, 9, DAY_OF_YEAR}; }

int utc_offset_minutes(const LocalTime&) { return 60; }

std::uint64_t monotonic_ms() { return waited_ms; }

void sleep_ms(unsigned ms) { waited_ms += ms; }

std::uint64_t boot_identity() { return 0x1991; }

}  // namespace wrapit
