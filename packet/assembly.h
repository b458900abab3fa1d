// wrapit: MIT License, see LICENSE.
// Packet assembly: from the run's settings and its input files to one
// complete packet in the output directory, or to nothing at all.
#ifndef WRAPIT_PACKET_ASSEMBLY_H
#define WRAPIT_PACKET_ASSEMBLY_H

#include <cstddef>
#include <cstdint>

#include "base/outcome.h"
#include "base/settings.h"

namespace wrapit {

// Bytes read from an input file at a time. Any size gives the same packet.
constexpr std::size_t COPY_BLOCK = 256 * 1024;

// Copies the password of the first entry whose address equals the packet's
// destination exactly (settings.packet_to when set, otherwise settings.dest)
// into the 8-byte field, the rest left zero; no entry, no change.
void find_password(std::uint8_t* field, const Settings& settings);

// Builds the packet from settings (completed by the command line and the
// directory check) and its inputs, publishes it, and with OPT_REMOVE_INPUT
// removes the inputs copied. Goes on, or ends the run with 1 after reporting a
// failure, with no packet left behind and every input in place.
Outcome build_packet(const Settings& settings);

}  // namespace wrapit

#endif  // WRAPIT_PACKET_ASSEMBLY_H
