// wrapit: MIT License, see LICENSE.
// Serial numbers for MSGIDs and packet names: the day of the year in bits 23
// to 31 and, below it, a counter that starts at the clock's tick count, so
// serials of different days and times differ without any stored state.
#ifndef WRAPIT_PACKET_SERIAL_H
#define WRAPIT_PACKET_SERIAL_H

#include <cstdint>

namespace wrapit {

// The state of one run's serial source; empty until the first draw.
struct SerialState {
    bool initialized = false;
    std::uint16_t day_of_year = 0;  // local day of the year at the last seeding
    std::uint32_t counter = 0;      // the next serial's low part
};

// Draws the next serial. The counter is seeded from the tick count at the
// first draw and again whenever the clock has passed it, so every serial of a
// run is greater than the one before within a day.
std::uint32_t next_serial(SerialState& state);

}  // namespace wrapit

#endif  // WRAPIT_PACKET_SERIAL_H
