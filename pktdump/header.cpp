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
    f.orig_node = get_u16le(b + 0);
    f.dest_node = get_u16le(b + 2);
    f.year = get_u16le(b + 4);
    f.month = get_u16le(b + 6);
    f.day = get_u16le(b + 8);
    f.hour = get_u16le(b + 10);
    f.minute = get_u16le(b + 12);
    f.second = get_u16le(b + 14);
    f.baud = get_u16le(b + 16);
    f.packet_type = get_u16le(b + 18);
    f.orig_net = get_u16le(b + 20);
    f.dest_net = get_u16le(b + 22);
    f.product_code_low = b[24];
    f.major_revision = b[25];
    std::memcpy(f.password, b + 26, PASSWORD_LIMIT);  // 26..33
    f.orig_zone = get_u16le(b + 34);
    f.dest_zone = get_u16le(b + 36);
    f.aux_net = get_u16le(b + 38);
    f.capability_copy = get_u16le(b + 40);
    f.product_code_high = b[42];
    f.minor_revision = b[43];
    f.capability = get_u16le(b + 44);
    f.orig_zone2 = get_u16le(b + 46);
    f.dest_zone2 = get_u16le(b + 48);
    f.orig_point = get_u16le(b + 50);
    f.dest_point = get_u16le(b + 52);
    f.product_data = static_cast<std::uint32_t>(get_u16le(b + 54)) | (static_cast<std::uint32_t>(get_u16le(b + 56)) << 16);
    h.password = text_before_zero(b + 26, PASSWORD_LIMIT);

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
        // Points at 4 and 6 where Type 2 has the year and the month, domains
        // at 38 and 46.
        h.origin = {f.orig_zone, f.orig_net, f.orig_node, get_u16le(b + 4)};
        h.destination = {f.dest_zone, f.dest_net, f.dest_node, get_u16le(b + 6)};
        h.origin_domain = text_before_zero(b + 38, 8);
        h.destination_domain = text_before_zero(b + 46, 8);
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
