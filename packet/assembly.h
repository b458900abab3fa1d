// wrapit: MIT License, see LICENSE.
// Packet assembly: from the run's settings and its input files to one
// complete packet in the output directory, or to nothing at all.
#ifndef WRAPIT_PACKET_ASSEMBLY_H
#define WRAPIT_PACKET_ASSEMBLY_H

#include <cstddef>
#include <cstdint>

#include "driver/settings.h"

namespace wrapit {

// Bytes read from an input file at a time. Any size gives the same packet.
constexpr std::size_t COPY_BLOCK = 256 * 1024;

// Copies the password of the first entry whose address equals settings.dest
// exactly into the 8-byte field, the rest left zero; no entry, no change.
void find_password(std::uint8_t* field, const Settings& settings);

// The state of the byte filter over one input file.
struct TextFilter {
    bool keep_soft_cr = false;  // let 0x8D through
    bool after_cr = false;      // the last byte filtered was a CR
};

// Filters a chunk of message text in place: CR and the bytes from 0x20 up
// stay, every other byte below 0x20 goes, and the soft CR 0x8D stays only
// with keep_soft_cr. Line ends become the packet's CR: CR LF gives one CR,
// and so does an LF alone, the line end of POSIX text files. Lowers *count by
// the bytes removed. A CR LF split between two chunks is still one line end.
void filter_text(TextFilter& filter, std::uint8_t* chunk, std::size_t* count);

// Builds the packet from settings (completed by the command line and the
// directory check) and its inputs, publishes it, and with OPT_REMOVE_INPUT
// removes the inputs copied. Returns RUN_ON, or 1 after reporting a failure,
// with no packet left behind and every input in place.
int build_packet(Settings& settings);

}  // namespace wrapit

#endif  // WRAPIT_PACKET_ASSEMBLY_H
