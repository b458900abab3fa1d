// wrapit: MIT License, see LICENSE.
// How a packet reaches the output directory safely. Every serial a run uses
// is held by a file of its own in the output directory, created exclusively,
// so runs started at the same moment never share one: the packet is written
// under its serial's temporary name (never a ".PKT" name a tosser would take),
// and each MSGID serial is held by an empty marker. A finished packet is
// flushed to stable storage and then given its ".PKT" name in one step that
// never replaces an existing file.
#ifndef WRAPIT_PACKET_PUBLISH_H
#define WRAPIT_PACKET_PUBLISH_H

#include <cstdint>
#include <string>
#include <vector>

#include "packet/serial.h"

namespace wrapit {

// Ending of the files that hold a serial: the packet while it is written, and
// the markers of MSGID serials.
constexpr const char* RESERVED_SUFFIX = ".wrapit-tmp";

// Most serials tried, one after the other, before a run gives up on finding a
// free one.
constexpr int SERIAL_ATTEMPTS = 1000;

// Longest wait, at the end of a run, for the serial clock to pass the last
// serial drawn, so that the next run's serials are greater.
constexpr unsigned SERIAL_WAIT_MS = 500;

// The packet file while it is written.
struct PacketOutput {
    std::string final_path;  // "<dir>XXXXXXXX.PKT": the name reports show
    std::string temp_path;   // "<dir>XXXXXXXX.wrapit-tmp": the name it is written under
    int handle = -1;         // open for writing, or -1
};

// The markers a run holds for its MSGID serials.
struct SerialMarkers {
    std::vector<std::string> paths;
};

// "<dir>" + the serial as 8 upper-case hex digits + suffix.
std::string serial_path(const char* dir, std::uint32_t serial, const char* suffix);

// Holds serial for the packet: creates its temporary file exclusively and
// makes sure no packet of that name exists yet. Returns 1 with out open, 0
// when the serial is taken (nothing left behind), or -1 with last_error set.
int open_packet(const char* dir, std::uint32_t serial, PacketOutput* out);

// Holds serial for a MSGID with an empty marker. Returns 1, 0 when taken, or
// -1 with last_error set.
int hold_serial(const char* dir, std::uint32_t serial, SerialMarkers* markers);

// Flushes and closes the packet, gives it its final name and flushes the
// directory. Returns 0, or -1 with last_error set; on failure nothing is
// published and the temporary file is still there for discard_packet.
int publish_packet(const char* dir, PacketOutput* out);

// Closes the packet if it is open and removes its temporary file.
void discard_packet(PacketOutput* out);

// Removes every marker.
void release_markers(SerialMarkers* markers);

// Waits until the tick count has passed the last serial that state gave out,
// at most SERIAL_WAIT_MS of the monotonic clock.
void wait_for_serial_clock(const SerialState& state);

}  // namespace wrapit

#endif  // WRAPIT_PACKET_PUBLISH_H
