// wrapit: MIT License, see LICENSE.
// The decoder's reading of a posting to an echo area, line by line: its AREA
// line, the SEEN-BY and PATH lists read as their bytes pass, and its end,
// the origin line and the tearline before it, judged once the origin line
// is known to be the last line of text (Decoder::end). The decoder calls in
// here for the lines of a message it has found to be a posting.
#ifndef WRAPIT_PKTDUMP_ECHOMAIL_H
#define WRAPIT_PKTDUMP_ECHOMAIL_H

#include <cstddef>
#include <cstdint>

#include "pktdump/decoder.h"

namespace wrapit {

// What the current line of a posting is read as, so far (Decoder::line_list).
enum LineList : unsigned {
    LIST_UNKNOWN,  // too few bytes yet to tell; every line begins so
    LIST_NONE,     // no SEEN-BY or PATH line
    LIST_SEEN_BY,
    LIST_PATH,
};

// Bytes of a posting's line other than its AREA line: count bytes at bytes,
// of which the first kept are already at the end of Decoder::line_head.
// Reads a SEEN-BY or PATH list as they pass, into the message's entries.
void posting_line_bytes(Decoder* decoder, const std::uint8_t* bytes, std::size_t count, std::size_t kept);

// The AREA line has ended: takes its tag into the message, and tells what
// is wrong with the line, if anything.
void check_area_line(Decoder* decoder);

// A posting's line other than its AREA line has ended: its SEEN-BY or PATH
// entries kept when the line is well-formed, and what the line says of the
// posting's end taken into Decoder::end, with the problems found.
void posting_line_end(Decoder* decoder);

// A posting's text has ended at its zero byte: judges its end if no
// SEEN-BY or PATH line did, and tells PATH lines without a SEEN-BY line.
void posting_text_end(Decoder* decoder);

}  // namespace wrapit

#endif  // WRAPIT_PKTDUMP_ECHOMAIL_H
