// wrapit: MIT License, see LICENSE.
// The serial number source.
#include "packet/serial.h"

#include "platform/platform.h"

namespace wrapit {

std::uint32_t next_serial(SerialState& state) {
    std::uint32_t ticks = tick_count();
    if (!state.initialized || ticks > state.counter) {
        state.counter = ticks;
        state.day_of_year = static_cast<std::uint16_t>(local_time().day_of_year);
        state.initialized = true;
    }
    // A whole day's ticks (about 1.57 million) fit below bit 23.
    std::uint32_t serial = (static_cast<std::uint32_t>(state.day_of_year) << 23) | state.counter;
    state.counter += 1;
    return serial;
}

}  // namespace wrapit
