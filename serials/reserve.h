// wrapit: MIT License, see LICENSE.
// Serial reservation: every serial a run uses is drawn before anything is
// written, while the run holds the lock of its installation, so that runs of
// one installation draw one after the other into whatever output directory.
// Where the run can write the installation's serial record, it draws after
// the serials recorded there, writes its own and lets the lock go at once.
// Otherwise the lock is let go only once the serial clock has passed the
// last serial drawn, so that the next run's serials are all greater: while
// the packet is written, and at the latest before it gets its name.
#ifndef WRAPIT_SERIALS_RESERVE_H
#define WRAPIT_SERIALS_RESERVE_H

#include <cstdint>
#include <string>
#include <vector>

#include "base/waiting.h"
#include "delivery/publish.h"
#include "platform/platform.h"
#include "serials/serial.h"
#include "serials/serial_record.h"

namespace wrapit {

// Most sets of serials drawn, one after the other, before a run gives up on
// finding a free packet name.
constexpr int SERIAL_ATTEMPTS = 1000;

// Most readings of the serial clock while waiting for it; with a clock that
// does not move at all, this ends the wait.
constexpr int SERIAL_WAIT_POLLS = 6;

// Most a run that may only read the serial record waits for the clock to
// pass serials that other runs drew ahead of it, beyond its own; further
// ahead, it draws none, and sends nothing.
constexpr unsigned RECORD_WAIT_LIMIT_MS = 2000;

// Most further names a finished packet is given when the name it was to have
// was taken meanwhile (by a run of another installation) before the run gives
// up with "File exists".
constexpr int PUBLISH_ATTEMPTS = 8;

// The lock of an installation, as one run takes it: first the directory of
// the real WRAPIT.CFG, which saving the file never replaces, then the
// WRAPIT.CFG the run read, which program copies whose WRAPIT.CFG are links of
// one file share (platform.h). Always in this order, so no two runs can each
// hold what the other waits for.
struct InstallationLock {
    std::string config_path;  // WRAPIT.CFG beside the program; empty: no lock is taken
    int config_handle = -1;   // the WRAPIT.CFG read, open; below 0: its lock is not taken
    InstallLock host;         // open while the lock is held
    bool keep_record = false; // serials go through the installation's serial record
    std::string statefile;    // STATEFILE: the record's path; empty: where it belongs
    bool dry_run = false;     // the record only read, never made or written
};

// Takes the lock, waiting while another run holds it; after LOCK_PATIENCE_MS
// says once "WRAPIT.CFG: Waiting for another run" and waits on. Returns 0,
// or -1 with no lock held after a report: "<directory>: <error>" when the
// directory does not open, "WRAPIT.CFG: No locks available" when a lock
// cannot be taken at all (a file system without locks).
int take_installation_lock(InstallationLock* lock);

// Lets go of the lock and closes it; last_error is left as it was.
void release_installation_lock(InstallationLock* lock);

// What one run reserved.
struct Reservation {
    SerialState serials;
    std::vector<std::uint32_t> msgids;  // the first message's, then one for each further message
    std::uint32_t name = 0;             // the packet's serial
    PacketOutput packet;                // open for writing under the free name
    InstallationLock lock;              // where the serials are drawn under
    int drawn = 0;                      // serials drawn, those of taken names included
    std::uint32_t passed_over = 0;      // of those, passed over for a taken packet's MSGIDs
    bool clock_passed = false;          // the serial clock passed the last serial drawn
    SerialRecord record;                // the installation's record, as read and written
    bool waiting = false;               // the lock is held until the clock passes the serials
    std::uint64_t wait_since = 0;       // monotonic_ms when the wait began
    std::uint64_t wait_bound = 0;       // milliseconds it lasts at most
    int problems = 0;                   // reported, the packet sent all the same
};

// Reserves what a packet of messages messages (at least 1) needs: takes the
// installation's lock, draws a set of serials (the first MSGID's, the
// packet's, then one MSGID serial for each further message) and creates the
// packet file (publish.h). A set with a serial that is the name of a packet
// in dir already is given up, and a fresh one drawn after it and after the
// MSGIDs that packet holds next to its name (taken.h), so that no MSGID of
// the run lies among another run's. Then waits for the serial clock and
// releases the lock. Returns true, or false after
// reporting the failure (the lock as take_installation_lock says, the packet
// file with its path), nothing left behind and the lock released.
bool reserve_packet(const InstallationLock& lock, const std::string& dir, int messages, Reservation* reserved);

// For a dry run: what reserve_packet would reserve now, drawn as it draws
// (under the lock, after the record's serials), with nothing made or
// written: no packet file (reserved->packet.final_path is the name it would
// have), the record neither made nor moved on, no wait for the clock. The
// lock is let go before it returns. Returns true, or false after the report
// reserve_packet would give.
bool preview_packet(const InstallationLock& lock, const std::string& dir, int messages, Reservation* reserved);

// For a finished packet whose name was taken since it was reserved (by a run
// of another installation, which drew the same serials): under the lock,
// draws a fresh set as reserve_packet does, one whose first MSGID and name
// are free in dir, for the open packet, writes the record or waits for the
// serial clock, and lets the lock go. reserved->msgids, name and packet.final_path are then the new
// ones; the packet's bytes are the caller's to set right. Returns true, or
// false after a report.
bool redraw_reservation(const std::string& dir, Reservation* reserved);

// Milliseconds from the reading now until the serial clock passes every
// serial that state gave out: 0 once it has; UINT64_MAX when that lies in
// a later year or on a later day.
std::uint64_t ms_until_passed(const SerialState& state, const SerialClock& now);

// While the reservation waits: lets the lock go once the serial clock has
// passed its serials, or the wait has lasted its bound. For the time
// between two blocks of the packet.
void end_wait_if_passed(Reservation* reserved);

// Waits for what is left of the reservation's wait, then lets the lock go:
// before the packet gets its name.
void finish_wait(Reservation* reserved);

// Lets the lock go without waiting: for a run that fails, whose serials
// nobody will see.
void drop_wait(Reservation* reserved);

}  // namespace wrapit

#endif  // WRAPIT_SERIALS_RESERVE_H
