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

// Most times the lock is taken on a WRAPIT.CFG that turns out to have been
// saved anew (a new file under the name) before the run goes on with the
// last one it locked.
constexpr int LOCK_CHECKS = 8;

// Most further names a finished packet is given when the name it was to have
// was taken meanwhile (by a run of another installation) before the run gives
// up with "File exists".
constexpr int PUBLISH_ATTEMPTS = 8;

// The lock of an installation: the WRAPIT.CFG its runs read. An editor that
// saves by renaming a new file over the old one leaves runs that opened the
// old file and runs that open the new one with different files to lock, so
// whoever takes the lock checks that the name still leads to the file it
// locked, and if not locks the file the name leads to now.
struct InstallationLock {
    std::string path;     // WRAPIT.CFG's path; empty: the file is never checked
    int handle = -1;      // the file the lock lies on; below 0: no lock is taken
    bool opened = false;  // handle was opened here, for a file saved anew
};

// Takes the lock, waiting while another run holds it, and makes sure it lies
// on the file that lock->path names: if that is another file now, lets go of
// the lock, opens the path and locks that, up to LOCK_CHECKS times. A path
// that does not open keeps the lock already held. Returns 0, or -1 with
// last_error set and no lock held.
int take_installation_lock(InstallationLock* lock);

// Lets go of the lock; last_error is left as it was.
void release_installation_lock(InstallationLock* lock);

// What one run reserved.
struct Reservation {
    SerialState serials;
    std::vector<std::uint32_t> msgids;  // the first message's, then one for each further message
    std::uint32_t name = 0;             // the packet's serial
    PacketOutput packet;                // open for writing under the free name
    InstallationLock lock;              // where the serials are drawn under
    int drawn = 0;                      // serials drawn, taken names included
    bool clock_passed = false;          // the serial clock passed the last serial drawn
};

// Reserves what a packet of messages messages (at least 1) needs: takes the
// installation's lock, draws the first MSGID's serial, the packet's, then
// one MSGID serial for each further message; while the packet's name is in
// use in dir, draws the next serial for it; creates the packet file
// (publish.h); waits for the serial clock; releases the lock. Returns true,
// or false after reporting the failure (the lock as "WRAPIT.CFG: <error>",
// the packet file with its path), nothing left behind and the lock released.
bool reserve_packet(const InstallationLock& lock, const std::string& dir, int messages, Reservation* reserved);

// Publishes the finished packet (publish_packet). When its name was taken
// since it was settled (a run of another installation draws the same
// serials), takes the lock again, draws a further serial for the name until
// one is free, waits for the serial clock as reserve_packet does, lets the
// lock go and publishes under that name; up to PUBLISH_ATTEMPTS times. The
// messages keep their MSGIDs. Returns true, or false after reporting the
// failure with the packet's path (the lock as "WRAPIT.CFG: <error>");
// reserved->packet.published then tells whether the name was given.
bool publish_reserved(const std::string& dir, Reservation* reserved);

// Waits until the serial clock has passed every serial that state gave out:
// one sleep until the moment it will, then a reading to confirm. Bounded by
// drawn + 2 ticks of the monotonic clock and of time slept, and by
// SERIAL_WAIT_POLLS readings, so that a frozen, stepped or stopped clock
// never holds the run. Returns whether the clock passed.
bool wait_for_serial_clock(const SerialState& state, int drawn);

}  // namespace wrapit

#endif  // WRAPIT_PACKET_RESERVE_H
