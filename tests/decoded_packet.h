// wrapit: MIT License, see LICENSE.
// A whole packet read into plain structs for tests to assert on, through
// pktdump's decoder (there is no other): every problem the decoder finds
// fails the packet, and so does anything wrapit itself never writes.
#ifndef WRAPIT_TESTS_DECODED_PACKET_H
#define WRAPIT_TESTS_DECODED_PACKET_H

#include <cstdint>
#include <string>
#include <vector>

namespace wrapit_test {

struct DecodedHeader {
    unsigned orig_node, dest_node, year, month, day, hour, minute, second, baud, packet_type;
    unsigned orig_net, dest_net, product_low, major_revision;
    std::string password;  // up to the first zero byte, at most 8
    unsigned orig_zone, dest_zone, aux_net, capability_copy, product_high, minor_revision;
    unsigned capability, orig_zone2, dest_zone2, orig_point, dest_point;
    std::uint32_t product_data;
};

struct DecodedMessage {
    unsigned type, orig_node, dest_node, orig_net, dest_net, attributes, cost;
    std::string date;     // the 19 characters
    std::string to_name, from_name, subject;
    std::string text;     // the whole text, control lines included
    std::vector<std::string> control_lines;  // the leading ones, without 0x01 and CR, in order
    std::string area;     // a posting's area, from its AREA line; empty for netmail
    std::string body;     // the text after the leading control lines
};

struct DecodedPacket {
    DecodedHeader header{};
    std::vector<DecodedMessage> messages;
};

// Decodes bytes into *out. Returns an empty text when the packet is well
// formed as wrapit writes packets, otherwise every problem with its offset:
// those of the decoder, a header that is not Type 2+ with the capability
// word 0x0001, and a byte below 0x20 but CR in a message's body.
std::string decode_packet(const std::string& bytes, DecodedPacket* out);

// The value of the control line that starts with key (e.g. "MSGID: "), or "".
std::string control_value(const DecodedMessage& message, const std::string& key);

// A problem the decoder reports, where it reports it.
struct Problem {
    std::uint64_t offset;
    std::string text;
};

// Every problem the decoder finds in bytes, in order.
std::vector<Problem> problems_of(const std::string& bytes);

// Every byte from 0x80 up as "\x" and two hex digits: a text form whose
// UTF-8 is shown as such becomes the --raw form of its bytes.
std::string escape_high(const std::string& text);

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_DECODED_PACKET_H
