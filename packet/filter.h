// wrapit: MIT License, see LICENSE.
// The byte filter between an input file and the message text: what a packet
// may carry of the input's bytes, and the input's line ends made the packet's.
#ifndef WRAPIT_PACKET_FILTER_H
#define WRAPIT_PACKET_FILTER_H

#include <cstddef>
#include <cstdint>

namespace wrapit {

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

}  // namespace wrapit

#endif  // WRAPIT_PACKET_FILTER_H
