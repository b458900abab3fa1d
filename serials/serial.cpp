// wrapit: MIT License, see LICENSE.
// The serial number source.
#include "serials/serial.h"

namespace wrapit {

std::int64_t serial_place(int year, std::uint32_t serial) {
    std::int64_t day = days_from_civil(year, 1, 1) + static_cast<std::int64_t>(serial >> SERIAL_DAY_SHIFT);
    return day * (std::int64_t{TICKS_PER_DAY} + 1) + static_cast<std::int64_t>(serial & SERIAL_COUNTER_MASK);
}

std::uint32_t next_serial(SerialState& state) {
    SerialClock now = serial_clock();
    if (!state.initialized || serial_clock_passed(state, now)) {
        state.next = clock_serial(now);
        state.year = now.year;
        state.initialized = true;
    }
    return state.next++;
}

std::uint32_t skip_serials_past(SerialState& state, std::uint32_t serial) {
    if (!state.initialized || serial < state.next) return 0;
    std::uint32_t passed = serial + 1 - state.next;
    state.next = serial + 1;
    return passed;
}

bool serial_clock_passed(const SerialState& state, const SerialClock& now) {
    if (!state.initialized || now.year > state.year) return true;
    // A year before the state's is a clock set back: it has passed nothing.
    return now.year == state.year && clock_serial(now) >= state.next;
}

}  // namespace wrapit
