// wrapit: MIT License, see LICENSE.
// The serial number source.
#include "serials/serial.h"

namespace wrapit {

std::uint32_t serial_after(int year, std::uint32_t serial) {
    const std::uint32_t bits = serial_year_bits(year);
    std::uint64_t next = std::uint64_t{serial} + 1;
    std::uint32_t next_bits = static_cast<std::uint32_t>(next) & SERIAL_YEAR_MASK;
    std::uint64_t day = next >> SERIAL_DAY_SHIFT;
    if (next_bits == bits) return static_cast<std::uint32_t>(next);
    // Year bits past this year's belong to no serial of it: the next day.
    if (next_bits > bits) ++day;
    return static_cast<std::uint32_t>((day << SERIAL_DAY_SHIFT) | bits);
}

namespace {

// The serial's position among its year's serials: one step for each draw.
std::uint32_t serial_index(std::uint32_t serial) {
    return ((serial >> SERIAL_DAY_SHIFT) << SERIAL_YEAR_SHIFT) | (serial & SERIAL_COUNTER_MASK);
}

}  // namespace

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
    std::uint32_t serial = state.next;
    state.next = serial_after(state.year, serial);
    return serial;
}

std::uint32_t skip_serials_past(SerialState& state, std::uint32_t serial) {
    if (!state.initialized || serial < state.next) return 0;
    std::uint32_t next = serial_after(state.year, serial);
    std::uint32_t passed = serial_index(next) - serial_index(state.next);
    state.next = next;
    return passed;
}

bool serial_clock_passed(const SerialState& state, const SerialClock& now) {
    if (!state.initialized || now.year > state.year) return true;
    // A year before the state's is a clock set back: it has passed nothing.
    return now.year == state.year && clock_serial(now) >= state.next;
}

}  // namespace wrapit
