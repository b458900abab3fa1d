// wrapit: MIT License, see LICENSE.
// Serial numbers for MSGIDs and packet names: the UTC day of the year in bits
// 23 to 31 and, below it, a counter that starts at the serial clock's tick
// count, so serials of different days and times differ. Runs of one
// installation draw them one run at a time (reserve.h), each from where the
// serial record (serial_record.h) says the last one stopped, or from the
// clock where none is kept.
#ifndef WRAPIT_SERIALS_SERIAL_H
#define WRAPIT_SERIALS_SERIAL_H

#include <cstdint>

#include "platform/platform.h"

namespace wrapit {

// Where the day lies in a serial, above the counter. A whole day's ticks
// (about 1.57 million) fit below bit 23.
constexpr unsigned SERIAL_DAY_SHIFT = 23;
constexpr std::uint32_t SERIAL_COUNTER_MASK = (1u << SERIAL_DAY_SHIFT) - 1;

// The serial the clock reading stands for: its day and its tick count.
inline std::uint32_t clock_serial(const SerialClock& c) {
    return (static_cast<std::uint32_t>(c.day_of_year) << SERIAL_DAY_SHIFT) | c.ticks;
}

// Where a serial of year lies on one line with those of every other year,
// in ticks: for how far apart two lie. Ticks past a day's last count on
// into the next day.
std::int64_t serial_place(int year, std::uint32_t serial);

// The state of one run's serial source; empty until the first draw. Serials
// are counted within their year: a serial of one year says nothing about
// those of another.
struct SerialState {
    bool initialized = false;
    int year = 0;             // UTC year the serials are of
    std::uint32_t next = 0;   // the next serial; one above the last given out
};

// Draws the next serial: next, seeded from one reading of the serial clock
// at the first draw, and again whenever the clock has passed it (a later
// year, or a later serial of the same year), so every serial of a run is
// greater than the one before within its year.
std::uint32_t next_serial(SerialState& state);

// Makes the next serial drawn greater than serial, when it is not below the
// next one: serials another run holds are passed over. Returns how many
// serials were passed over.
std::uint32_t skip_serials_past(SerialState& state, std::uint32_t serial);

// Whether a run that starts at the clock reading now draws serials above
// every one that state gave out: a later year, or the same year and a clock
// serial that has reached next.
bool serial_clock_passed(const SerialState& state, const SerialClock& now);

}  // namespace wrapit

#endif  // WRAPIT_SERIALS_SERIAL_H
