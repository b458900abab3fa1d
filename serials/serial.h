// wrapit: MIT License, see LICENSE.
// Serial numbers for MSGIDs and packet names: the UTC day of the year in bits
// 23 to 31, the UTC year modulo 4 in bits 21 and 22 and, below them, a
// counter that starts at the serial clock's tick count, so serials of
// different days, times and years (four in a row) differ. Runs of one
// installation draw them one run at a time (reserve.h), each from where the
// serial record (serial_record.h) says the last one stopped, or from the
// clock where none is kept.
#ifndef WRAPIT_SERIALS_SERIAL_H
#define WRAPIT_SERIALS_SERIAL_H

#include <cstdint>

#include "platform/platform.h"

namespace wrapit {

// Where the day and the year lie in a serial, above the counter. A whole
// day's ticks (1,573,040) fit below bit 21; the year modulo 4 keeps a MSGID
// from coming again in the next three years on the same day and tick.
constexpr unsigned SERIAL_DAY_SHIFT = 23;
constexpr unsigned SERIAL_YEAR_SHIFT = 21;
constexpr std::uint32_t SERIAL_YEAR_MASK = 3u << SERIAL_YEAR_SHIFT;
constexpr std::uint32_t SERIAL_COUNTER_MASK = (1u << SERIAL_YEAR_SHIFT) - 1;

// The year bits of the serials of year.
inline std::uint32_t serial_year_bits(int year) {
    return (static_cast<std::uint32_t>(year) & 3u) << SERIAL_YEAR_SHIFT;
}

// The serial the clock reading stands for: its day, its year and its tick
// count.
inline std::uint32_t clock_serial(const SerialClock& c) {
    return (static_cast<std::uint32_t>(c.day_of_year) << SERIAL_DAY_SHIFT) | serial_year_bits(c.year) | c.ticks;
}

// The least serial of year above serial: the next one drawn after it. A
// counter that has run full goes on at the next day's 0, never into the
// year bits; a serial whose year bits are not year's (one written before
// serials held the year) is followed by the least of year's above it, so
// that nothing is drawn below it.
std::uint32_t serial_after(int year, std::uint32_t serial);

// Where a serial of year lies on one line with those of every other year,
// in ticks: for how far apart two lie. Ticks past a day's last count on
// into the next day. The year bits are not looked at.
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
// draws were passed over.
std::uint32_t skip_serials_past(SerialState& state, std::uint32_t serial);

// Whether a run that starts at the clock reading now draws serials above
// every one that state gave out: a later year, or the same year and a clock
// serial that has reached next.
bool serial_clock_passed(const SerialState& state, const SerialClock& now);

}  // namespace wrapit

#endif  // WRAPIT_SERIALS_SERIAL_H
