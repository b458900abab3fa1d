// wrapit: MIT License, see LICENSE.
// Header lines at the start of an input (--headers): "From:", "To:" and
// "Subject:" lines, as mail and news gateways write them, that give the
// message's names and subject and are no part of its text.
#ifndef WRAPIT_BODY_HEADERS_H
#define WRAPIT_BODY_HEADERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wrapit {

// Longest header line looked at, its line end left out: a longer first
// line is text, and so is a longer line after header lines.
constexpr std::size_t HEADER_LINE_LIMIT = 1024;

// What an input's header lines said, and the bytes read past them.
struct InputHeaders {
    bool has_from = false;
    bool has_to = false;
    bool has_subject = false;
    std::string from;     // as written, each control byte a blank, blanks around it gone; not cut
    std::string to;
    std::string subject;  // an '_' stays: only /s and /e take it for a blank
    // The bytes read from the input after the header lines (and the empty
    // line that ends them): the start of its text, to be copied before
    // what the input holds after them. All of them when there was no header
    // line.
    std::vector<std::uint8_t> lead;
};

// Whether headers hold any line.
inline bool has_headers(const InputHeaders& headers) {
    return headers.has_from || headers.has_to || headers.has_subject;
}

// Reads the header lines at the start of the open input into *headers: lines
// whose start is "From:", "To:" or "Subject:" in any letter case, in any
// order (a later line of a kind wins), each ended by CR, LF or CR LF. They
// end at the first line that is none of them; that line is left out when it
// is empty, and is the text's first line otherwise. A UTF-8 byte-order mark
// before them goes with them. Reads only what it needs to judge, a little
// past the lines' end at most. Returns 0, or -1 when a read fails
// (last_error as file_read left it).
int read_input_headers(int input, InputHeaders* headers);

}  // namespace wrapit

#endif  // WRAPIT_BODY_HEADERS_H
