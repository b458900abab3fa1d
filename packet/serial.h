// wrapit: MIT License, see LICENSE.
// Serial numbers for MSGIDs and packet names: the UTC day of the year in bits
// 23 to 31 and, below it, a counter that starts at the serial clock's tick
// count, so serials of different days and times differ without any stored
// state. Runs of one installation draw them one run at a time (reserve.h).
#ifndef WRAPIT_PACKET_SERIAL_H
#define WRAPIT_PACKET_SERIAL_H

#include <cstdint>

#include "platform/platform.h"

namespace wrapit {

// Where the day lies in a serial, above the counter. A whole day's ticks
// (about 1.57 million) fit below bit 23.
constexpr unsigned SERIAL_DAY_SHIFT = 23;
constexpr std::uint32_t SERIAL_COUNTER_MASK = (1u << SERIAL_DAY_SHIFT) - 1;

// The state of one run's serial source; empty until the first draw.
struct SerialState {
    bool initialized = false;
    std::uint16_t day_of_year = 0;  // UTC day of the year at the last seeding
    std::uint32_t counter = 0;      // the next serial's low part
};

// Draws the next serial. The counter is seeded from one reading of the serial
// clock at the first draw, and again whenever the clock has passed it, so
// every serial of a run is greater than the one before within a day.
std::uint32_t next_serial(SerialState& state);

// Makes the next serial drawn greater than serial, when serial is of the day
// that state draws for and not below its next one: serials another run
// holds are passed over. Returns how many serials were passed over.
std::uint32_t skip_serials_past(SerialState& state, std::uint32_t serial);

// Whether a run that starts at the clock reading now draws serials above
// every one that state gave out: its day has come after the last seeding's
// (a new year after the old one's last day included), or on the same day
// its tick count has reached the counter.
bool serial_clock_passed(const SerialState& state, const SerialClock& now);

}  // namespace wrapit

#endif  // WRAPIT_PACKET_SERIAL_H
