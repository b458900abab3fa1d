// wrapit: MIT License, see LICENSE.
// The serial number source.
#include "packet/serial.h"

namespace wrapit {

std::uint32_t next_serial(SerialState& state) {
    SerialClock now = serial_clock();
    if (!state.initialized || now.ticks > state.counter) {
        state.counter = now.ticks;
        state.day_of_year = static_cast<std::uint16_t>(now.day_of_year);
        state.initialized = true;
    }
    std::uint32_t serial = (static_cast<std::uint32_t>(state.day_of_year) << SERIAL_DAY_SHIFT) | state.counter;
    state.counter += 1;
    return serial;
}

std::uint32_t skip_serials_past(SerialState& state, std::uint32_t serial) {
    std::uint32_t counter = serial & SERIAL_COUNTER_MASK;
    if (!state.initialized || (serial >> SERIAL_DAY_SHIFT) != state.day_of_year || counter < state.counter) return 0;
    std::uint32_t passed = counter + 1 - state.counter;
    state.counter = counter + 1;
    return passed;
}

bool serial_clock_passed(const SerialState& state, const SerialClock& now) {
    if (!state.initialized) return true;
    if (now.day_of_year == state.day_of_year) return now.ticks >= state.counter;
    // Day 0 of a new year follows day 364 or 365 of the old one; a day before
    // the last seeding is a clock set back, which has not passed anything.
    return now.day_of_year > state.day_of_year || (now.day_of_year == 0 && state.day_of_year >= 364);
}

}  // namespace wrapit
