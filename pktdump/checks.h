// wrapit: MIT License, see LICENSE.
// The rules the decoder checks a packet's parts against: the date field of a
// packed message, the control lines it reads (MSGID of FTS-0009, INTL, FMPT
// and TOPT of FTS-4001), the lines of a posting to an echo area (FTS-0004,
// FSC-0068), and a bounded memory of the MSGIDs seen, so that a MSGID given
// twice in one packet is found.
#ifndef WRAPIT_PKTDUMP_CHECKS_H
#define WRAPIT_PKTDUMP_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address/address.h"
#include "packet/lines.h"

namespace wrapit {

// Whether line begins with key. Inline, as the decoder asks it of every
// line of a posting.
inline bool begins_with(const std::string& line, std::string_view key) {
    return line.compare(0, key.size(), key) == 0;
}

// Whether the keyword of line, a control line's text after its CONTROL_BYTE,
// is keyword: whether line begins with it, and a blank, a colon or the line's
// end follows ("MSGID" names "MSGID: ...", "MSGID:..." and "MSGID").
inline bool keyword_is(const std::string& line, std::string_view keyword) {
    std::size_t n = keyword.size();
    return begins_with(line, keyword) && (line.size() == n || line[n] == ' ' || line[n] == ':');
}

// Bytes of a control line that the decoder keeps to read it: more than any
// well-formed MSGID, INTL, FMPT or TOPT line takes. A posting's other lines
// are kept as far, for its AREA, tearline and origin line.
constexpr std::size_t CONTROL_KEEP = 256;

// Whether the header's date fields are in their ranges: month 0 to 11, day 1
// to 31, hour 0 to 23, minute and second 0 to 59.
bool header_date_ok(unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second);

// Whether value, the text after "MSGID: ", is an origin address and a serial
// number of 8 hexadecimal digits, one blank between. An origin that starts
// with a digit must be a FidoNet address, [zone:]net/node[.point][@domain];
// another network's address may be any word. A word, the domain too, is one
// or more bytes of which none is a blank (0x01 to 0x20).
bool msgid_ok(const std::string& value);

// Reads the value of an INTL line, "zone:net/node zone:net/node" (the
// destination first), into *dest and *orig. Returns false, leaving them as
// they were, when it is not in that form.
bool parse_intl(const std::string& value, FidoAddress* dest, FidoAddress* orig);

// Reads the value of an FMPT or a TOPT line, a point number from 0 to 65535.
// Returns false, leaving *point as it was, when it is not one.
bool parse_point(const std::string& value, std::uint16_t* point);

// A posting to an echo area is a message whose text begins with its AREA
// line: AREA_LINE and the area's tag, with no CONTROL_BYTE before it (one
// written as a control line is read, but is a problem). Its text ends with
// the tearline ("---", alone or with a blank and the program), the origin
// line (ORIGIN_LINE, a text, and the address the posting comes from in
// parentheses), the SEEN-BY lines and the PATH control lines, in that
// order; the last two list net/node entries, a node alone sharing the net
// of the entry before it ("SEEN-BY: 280/1 5 9"). Their openings are
// packet/lines.h's; a line is known for what it is by its key, the opening
// without the blank that ends it, and the blank is judged after.
constexpr std::string_view TEARLINE_KEY = line_key(TEAR_LINE);
constexpr std::string_view ORIGIN_KEY = line_key(ORIGIN_LINE);
constexpr std::string_view SEEN_BY_KEY = line_key(SEEN_BY_LINE);
constexpr std::string_view PATH_KEY = line_key(PATH_LINE);  // after the CONTROL_BYTE

// The keywords of the lines the decoder reads (a SEEN-BY or PATH line is
// known by its keyword also without its colon), as constants, so that no
// line pays for working them out.
constexpr std::string_view MSGID_KEYWORD = line_keyword(MSGID_LINE);
constexpr std::string_view INTL_KEYWORD = line_keyword(INTL_LINE);
constexpr std::string_view FMPT_KEYWORD = line_keyword(FMPT_LINE);
constexpr std::string_view TOPT_KEYWORD = line_keyword(TOPT_LINE);
constexpr std::string_view PATH_KEYWORD = line_keyword(PATH_LINE);
constexpr std::string_view SEEN_BY_KEYWORD = line_keyword(SEEN_BY_LINE);

// What is wrong with an area tag, the AREA line after AREA_LINE: empty, a
// blank in it, or a control byte (below 0x20, 0x7F). Null when nothing is.
const char* area_tag_problem(const std::string& tag);

// Whether line, which begins with TEARLINE_KEY, is a tearline: "---" alone,
// or "--- " and what follows. A line of four dashes or more is no tearline
// but text, and passes too.
bool tearline_ok(const std::string& line);

// Whether line, which begins with ORIGIN_KEY, is an origin line: ORIGIN_LINE,
// a text (which may hold parentheses), " (", a FidoNet address
// zone:net/node[.point][@domain] with a zone from 1, and ")" at its very end.
bool origin_line_ok(const std::string& line);

// An entry of a SEEN-BY or PATH line: the net and node of a system.
struct NetNode {
    std::uint16_t net;
    std::uint16_t node;
};

// Reads the list of a SEEN-BY or PATH line, the bytes after its key, as they
// come: one blank or more before each entry, an entry net/node or (after the
// first) a node alone, each number 1 to 5 digits of at most 65535; blanks may
// end it. Nothing else, no point, no zone.
struct NodeListReader {
    unsigned state = 0;
    std::uint32_t value = 0;  // the number being read
    unsigned digits = 0;
    std::uint16_t first = 0;  // the number before the '/' of the entry being read
    std::uint16_t net = 0;    // the net of the entry before
    bool have_net = false;
    bool bad = false;
    std::size_t entries = 0;  // read so far
};

// Reads count more bytes of the list, and adds each entry read to *out while
// it holds fewer than limit.
void node_list_read(NodeListReader* reader, const std::uint8_t* bytes, std::size_t count, std::vector<NetNode>* out,
                    std::size_t limit);

// The list is over (its line ended). Adds the last entry as above and returns
// whether the list was well-formed, with one entry or more. A list that was
// not may have added some of its entries all the same.
bool node_list_end(NodeListReader* reader, std::vector<NetNode>* out, std::size_t limit);

// The MSGIDs of a packet, kept as 64-bit hashes with the number of the
// message that gave each, in a table at most half full: 12 bytes a slot, and
// at most MSGID_SLOTS_LIMIT slots (6 MiB), so that the memory a packet takes
// is bounded however many messages it holds. Once 2^18 MSGIDs are kept,
// further ones are still checked against those but no longer kept. Two
// different MSGIDs with the same hash would pass for the same one; with 64
// bits that needs billions of messages to be likely.
struct MsgidSet {
    std::vector<std::uint64_t> hashes;   // 0 marks a free slot
    std::vector<std::uint32_t> numbers;  // the message that gave it
    std::size_t used = 0;
};

constexpr std::size_t MSGID_SLOTS_LIMIT = std::size_t{1} << 19;

// Looks value up and keeps it, for message number. Returns the number of the
// message that gave the same value before, or 0 when none did.
std::uint32_t msgid_remember(MsgidSet* set, const std::string& value, std::uint32_t number);

}  // namespace wrapit

#endif  // WRAPIT_PKTDUMP_CHECKS_H
