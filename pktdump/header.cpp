// wrapit: MIT License, see LICENSE.
// Reading the 58 bytes of a packet header, and the rules by which its format
// is told and its addresses resolved.
#include "pktdump/header.h"

#include <cstring>

namespace wrapit {

namespace {

constexpr std::uint16_t POINT_NET = 0xFFFF;       // FSC-0048: a point's packet has its net in aux net
constexpr std::uint16_t TYPE_2_2_SUBVERSION = 2;  // FSC-0045: in place of the baud rate

}  // namespace

std::string text_before_zero(const std::uint8_t* p, std::size_t size) {
    const void* zero = std::memchr(p, 0, size);
    std::size_t n = zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p) : size;
    return std::string(reinterpret_cast<const char*>(p), n);
}

std::uint16_t swapped_copy(const PacketHeader& f) {
    return static_cast<std::uint16_t>((f.capability_copy >> 8) | (f.capability_copy << 8));
}

void read_packet_header(HeaderInfo* info) {
    HeaderInfo& h = *info;
    const std::uint8_t* b = h.bytes;
    PacketHeader& f = h.fields;
    load_packet_header(b, &f);
    h.password = text_before_zero(b + PKT_PASSWORD, PASSWORD_LIMIT);

    // FSC-0039: the capability word counts only when its byte-swapped copy
    // agrees; a Type 2 packet has zeros there, which agree too.
    bool valid = f.capability == swapped_copy(f);
    if (valid && (f.capability & CAPABILITY_WORD) != 0) {
        h.format = FORMAT_TYPE_2_PLUS;
    } else if (!valid && f.baud == TYPE_2_2_SUBVERSION) {
        h.format = FORMAT_TYPE_2_2;
    } else {
        h.format = FORMAT_TYPE_2;
    }

    switch (h.format) {
    case FORMAT_TYPE_2_PLUS:
        // The second zone pair is the Type 2+ one; some writers fill only
        // the first.
        h.origin = {f.orig_zone2 != 0 ? f.orig_zone2 : f.orig_zone,
                    f.orig_net == POINT_NET ? f.aux_net : f.orig_net, f.orig_node, f.orig_point};
        h.destination = {f.dest_zone2 != 0 ? f.dest_zone2 : f.dest_zone, f.dest_net, f.dest_node, f.dest_point};
        h.product_code = static_cast<std::uint16_t>((f.product_code_high << 8) | f.product_code_low);
        break;
    case FORMAT_TYPE_2_2:
        // Points where Type 2 has the year and the month, domains where
        // Type 2+ has the aux net and its own fields.
        h.origin = {f.orig_zone, f.orig_net, f.orig_node, get_u16le(b + PKT22_ORIG_POINT)};
        h.destination = {f.dest_zone, f.dest_net, f.dest_node, get_u16le(b + PKT22_DEST_POINT)};
        h.origin_domain = text_before_zero(b + PKT22_ORIG_DOMAIN, PKT22_TEXT_SIZE);
        h.destination_domain = text_before_zero(b + PKT22_DEST_DOMAIN, PKT22_TEXT_SIZE);
        h.product_code = f.product_code_low;
        break;
    case FORMAT_TYPE_2:
        h.origin = {f.orig_zone, f.orig_net, f.orig_node, 0};
        h.destination = {f.dest_zone, f.dest_net, f.dest_node, 0};
        h.product_code = f.product_code_low;
        break;
    }
}

}  // namespace wrapit
