// wrapit: MIT License, see LICENSE.
// A packet of another run in the way: whether a serial's packet name is in
// use, looked up in one listing of the directory when a run draws many
// serials, and the serials a taken packet's MSGIDs hold, so that a run whose
// set of serials ran into its name draws the fresh set after them all, not
// among them.
#ifndef WRAPIT_SERIALS_TAKEN_H
#define WRAPIT_SERIALS_TAKEN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wrapit {

// Most serials past a taken name that its packet's MSGIDs are looked for
// in: a run of wrapit draws its further MSGIDs right after its name, one
// for each input word. MSGIDs farther off are not of that run's set. Each
// serial passed over is one the run must wait for the clock to pass (about
// 55 ms): a run passes over at most this many in all, whatever the packets
// in its way hold.
constexpr std::uint32_t TAKEN_SPAN = 256;

// Most bytes of a taken packet looked through.
constexpr std::uint64_t TAKEN_SCAN_LIMIT = 64u << 20;

// The highest serial in (serial, serial + span] that a MSGID line of the
// regular file at path ends with ("\x01MSGID: <origin> <8 hex digits>"), or
// serial when there is none, or the entry is not a regular file (a link, a
// device, a FIFO are never opened) or cannot be read. Nothing is reported:
// last_error may tell of a file that could not be read, and the caller, which
// goes on drawing, never reads it before a failure of its own sets it.
std::uint32_t highest_msgid_near(const std::string& path, std::uint32_t serial, std::uint32_t span);

// The serials whose packet name (XXXXXXXX.PKT, or the temporary name of a
// packet being written) a directory's entries may hold, read in one listing:
// a run that draws a serial for each of many inputs looks each up here, not
// with two checks on the disk. The names are read in any case, since a
// file system may fold it; a serial found is then looked at on the disk,
// which says whether its name is in use in the case wrapit writes.
struct TakenNames {
    bool listed = false;                 // the listing was read
    std::vector<std::uint32_t> serials;  // sorted, from the listing
};

// Further serials drawn at once from which a run lists the directory: for
// fewer, two checks each cost less than reading the names of a large
// outbound.
constexpr int TAKEN_LISTING_LEAST = 8;

// Whether a directory entry's name (length bytes, not NUL-ended) may be the
// packet name or the temporary name of a serial, in any case: eight hex
// digits and ".PKT" or the temporary suffix. Sets *serial when so.
bool taken_serial_of_name(const char* name, std::size_t length, std::uint32_t* serial);

// Reads the names of dir into *names, keeping only the serials of names
// taken_serial_of_name accepts. A directory that cannot be listed
// leaves listed false. A probe: last_error is left as it was.
void taken_names_read(const std::string& dir, TakenNames* names);

// Whether the packet name of serial in dir is in use, as packet_name_free
// tells it: a serial the listing did not find is free without a look at the
// disk. With no listing read, every serial is looked at there.
bool taken_name(const TakenNames& names, const std::string& dir, std::uint32_t serial);

}  // namespace wrapit

#endif  // WRAPIT_SERIALS_TAKEN_H
