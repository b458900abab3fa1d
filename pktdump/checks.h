// wrapit: MIT License, see LICENSE.
// The rules the decoder checks a packet's parts against: the date field of a
// packed message, the control lines it reads (MSGID of FTS-0009, INTL, FMPT
// and TOPT of FTS-4001), and a bounded memory of the MSGIDs seen, so that a
// MSGID given twice in one packet is found.
#ifndef WRAPIT_PKTDUMP_CHECKS_H
#define WRAPIT_PKTDUMP_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "address/address.h"

namespace wrapit {

// Bytes of a control line that the decoder keeps to read it: more than any
// well-formed MSGID, INTL, FMPT or TOPT line takes.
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
