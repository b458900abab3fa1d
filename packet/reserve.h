// wrapit: MIT License, see LICENSE.
// Serial reservation: every serial a run uses is drawn before anything is
// written, while the run holds the lock of its installation (the WRAPIT.CFG
// it read), so that runs of one installation draw one after the other into
// whatever output directory. The lock is let go only once the serial clock
// has passed the last serial drawn: the next run's serials are all greater,
// and no state is kept between runs.
#ifndef WRAPIT_PACKET_RESERVE_H
#define WRAPIT_PACKET_RESERVE_H

#include <cstdint>
#include <string>
#include <vector>

#include "packet/publish.h"
#include "packet/serial.h"

namespace wrapit {

// Most packet names tried, one serial after the other, before a run gives up
// on finding a free one.
constexpr int SERIAL_ATTEMPTS = 1000;

// Most readings of the serial clock while waiting for it; with a clock that
// does not move at all, this ends the wait.
constexpr int SERIAL_WAIT_POLLS = 6;

// What one run reserved.
struct Reservation {
    SerialState serials;
    std::vector<std::uint32_t> msgids;  // the first message's, then one for each further message
    std::uint32_t name = 0;             // the packet's serial
    PacketOutput packet;                // open for writing under the free name
    int drawn = 0;                      // serials drawn, taken names included
    bool clock_passed = false;          // the serial clock passed the last serial drawn
};

// Reserves what a packet of messages messages (at least 1) needs: takes the
// lock on lock_handle (none is taken when it is below 0), draws the first
// MSGID's serial, the packet's, then one MSGID serial for each further
// message; while the packet's name is in use in dir, draws the next serial
// for it; creates the packet file (publish.h); waits for the serial clock;
// releases the lock. Returns true, or false after reporting the failure (the
// lock as "WRAPIT.CFG: <error>", the packet file with its path), nothing
// left behind and the lock released.
bool reserve_packet(int lock_handle, const std::string& dir, int messages, Reservation* reserved);

// Waits until the serial clock has passed every serial that state gave out:
// one sleep until the moment it will, then a reading to confirm. Bounded by
// drawn + 2 ticks of the monotonic clock and of time slept, and by
// SERIAL_WAIT_POLLS readings, so that a frozen, stepped or stopped clock
// never holds the run. Returns whether the clock passed.
bool wait_for_serial_clock(const SerialState& state, int drawn);

}  // namespace wrapit

#endif  // WRAPIT_PACKET_RESERVE_H
