// wrapit: MIT License, see LICENSE.
// The lines of a message text that tossers and readers act on: the control
// lines, each a 0x01 byte, a keyword and its value, and the lines that frame
// a posting to an echo area. Each is spelled here once, as the text it opens
// with: wrapit writes them through these names, and pktdump and the reader
// of a taken packet look for them by the same.
#ifndef WRAPIT_PACKET_LINES_H
#define WRAPIT_PACKET_LINES_H

#include <string_view>

namespace wrapit {

// Opens a control line: readers act on the line and do not show it as text.
constexpr char CONTROL_BYTE = '\x01';

// The control lines, as they open after the CONTROL_BYTE: the keyword, then
// the colon and blank, or the blank, before the value.
constexpr std::string_view MSGID_LINE = "MSGID: ";  // the origin's address and a serial: which message this is
constexpr std::string_view INTL_LINE = "INTL ";     // both ends' zone:net/node, the destination first
constexpr std::string_view FMPT_LINE = "FMPT ";     // the point the message comes from
constexpr std::string_view TOPT_LINE = "TOPT ";     // the point it goes to
constexpr std::string_view PID_LINE = "PID: ";      // the program that wrote it
constexpr std::string_view TZUTC_LINE = "TZUTC: ";  // the date's offset from UTC, [-]hhmm
constexpr std::string_view CHRS_LINE = "CHRS: ";    // the text's character set and its level
constexpr std::string_view PATH_LINE = "PATH: ";    // net/node of each system a posting passed through
constexpr std::string_view SPLIT_LINE = "SPLIT: ";  // one part of a long text: which, of how many

// The lines of a posting that are text, with no CONTROL_BYTE before them.
constexpr std::string_view AREA_LINE = "AREA:";          // the text's first line: the area's tag, no blank between
constexpr std::string_view TEAR_LINE = "--- ";           // the tearline: the program; "---" alone is one too
constexpr std::string_view ORIGIN_LINE = " * Origin: ";  // a text, then the origin's address in parentheses
constexpr std::string_view SEEN_BY_LINE = "SEEN-BY: ";   // net/node of each system that has the posting

// The word that names a line, its opening up to the colon or blank:
// "MSGID", "INTL", "SEEN-BY", "---".
constexpr std::string_view line_keyword(std::string_view opening) {
    return opening.substr(0, opening.find_first_of(": "));
}

// A line's opening without the blank that ends it: what a reader matches
// before it judges the blank ("SEEN-BY:", " * Origin:", "---", "AREA:").
constexpr std::string_view line_key(std::string_view opening) {
    return !opening.empty() && opening.back() == ' ' ? opening.substr(0, opening.size() - 1) : opening;
}

}  // namespace wrapit

#endif  // WRAPIT_PACKET_LINES_H
