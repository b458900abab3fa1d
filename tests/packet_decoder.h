// wrapit: MIT License, see LICENSE.
// A decoder of Type 2+ packets for tests: reads every field back and checks
// that the packet is well formed (header, message layout, name limits,
// terminators, no byte below 0x20 but CR and the control lines' 0x01 in a
// message text).
#ifndef WRAPIT_TESTS_PACKET_DECODER_H
#define WRAPIT_TESTS_PACKET_DECODER_H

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
    std::vector<std::string> control_lines;  // without 0x01 and CR, in order
    std::string body;     // the text after the control lines
};

struct DecodedPacket {
    DecodedHeader header{};
    std::vector<DecodedMessage> messages;
};

// Decodes bytes into *out. Returns an empty text when the packet is well
// formed, otherwise what is wrong with it.
std::string decode_packet(const std::string& bytes, DecodedPacket* out);

// The value of the control line that starts with key (e.g. "MSGID: "), or "".
std::string control_value(const DecodedMessage& message, const std::string& key);

// What wrapit's byte filter makes of one input file's text, by its plain
// rule, byte by byte: CR and bytes from 0x20 up stay, CR LF and LF alone
// become CR, the soft CR 0x8D stays only when asked, the rest goes.
std::string reference_filter(const std::string& text, bool keep_soft_cr);

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_PACKET_DECODER_H
