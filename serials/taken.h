// wrapit: MIT License, see LICENSE.
// A packet of another run in the way: the serials its MSGIDs hold, so that a
// run whose set of serials ran into its name draws the fresh set after them
// all, not among them.
#ifndef WRAPIT_SERIALS_TAKEN_H
#define WRAPIT_SERIALS_TAKEN_H

#include <cstdint>
#include <string>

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

}  // namespace wrapit

#endif  // WRAPIT_SERIALS_TAKEN_H
