// wrapit: MIT License, see LICENSE.
// How a packet reaches the output directory safely. It is written where no
// tosser sees it and nobody can swap it: as an unnamed file in the output
// directory where the host allows (Linux), otherwise under a temporary name
// held by the run. Finished, it is flushed to stable storage and given its
// ".PKT" name in one step that never replaces an existing entry.
#ifndef WRAPIT_DELIVERY_PUBLISH_H
#define WRAPIT_DELIVERY_PUBLISH_H

#include <cstdint>
#include <string>

namespace wrapit {

// Ending of the temporary name a packet is written under where unnamed files
// are not to be had: "<dir>XXXXXXXX.wrapit-tmp", with the packet's serial.
constexpr const char* TEMP_SUFFIX = ".wrapit-tmp";

// The packet file while it is written.
struct PacketOutput {
    std::string final_path;  // "<dir>XXXXXXXX.PKT": the name reports show
    std::string temp_path;   // the temporary name; empty for an unnamed file
    int handle = -1;         // open for writing, or -1
    bool published = false;  // final_path names it now
    bool swept = false;      // the directory was cleared of abandoned files
    int removal = -1;        // the temporary name's slot for removal should a signal end the run
};

// "<dir>" + the serial as 8 upper-case hex digits + suffix.
std::string serial_path(const std::string& dir, std::uint32_t serial, const char* suffix);

// Whether neither the packet name of serial in dir nor its temporary name is
// in use (any entry, a dangling link included). A probe: last_error is left
// as it was.
bool packet_name_free(const std::string& dir, std::uint32_t serial);

// Creates the packet file for serial in dir (which ends in a separator),
// open for writing. A name that is not free (packet_name_free) is taken.
// Before the first temporary file in dir, removes the temporary files of runs
// that died there. A temporary name is removed should SIGTERM, SIGINT or
// SIGHUP end the run (end_on_signals). Returns 1 with out open, 0 when the name is taken (nothing
// made), or -1 with last_error set.
int open_packet(const std::string& dir, std::uint32_t serial, PacketOutput* out);

// Removes from dir every temporary packet file whose run is gone and which
// has not changed for HELD_FILE_GRACE_SECONDS (file_discard_abandoned); those
// of live runs stay. last_error is left as it was.
void remove_abandoned_packets(const std::string& dir);

// Flushes the packet, gives it its final name (never replacing anything),
// closes it and flushes the directory. Returns 0, or -1 with last_error set:
// out->published then tells whether the name was given (the directory entry
// may not be on disk yet) or nothing was published.
int publish_packet(const std::string& dir, PacketOutput* out);

// Closes the packet if it is open and, unless published, removes its
// temporary file (an unnamed file goes with its handle): a clean-up, which
// leaves last_error as it was.
void discard_packet(PacketOutput* out);

}  // namespace wrapit

#endif  // WRAPIT_DELIVERY_PUBLISH_H
