// wrapit: MIT License, see LICENSE.
// The three packet headers a packet may open with, all 58 bytes: Type 2 of
// FTS-0001, Type 2+ of FSC-0039/FSC-0048 (with the capability word and its
// byte-swapped copy) and Type 2.2 of FSC-0045 (points and domains where the
// others have the date), told apart and read into one record.
#ifndef WRAPIT_PKTDUMP_HEADER_H
#define WRAPIT_PKTDUMP_HEADER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "address/address.h"
#include "packet/format.h"

namespace wrapit {

enum PacketFormat {
    FORMAT_TYPE_2,       // FTS-0001: no capability word
    FORMAT_TYPE_2_PLUS,  // FSC-0039/FSC-0048: capability word 0x0001 and its swapped copy
    FORMAT_TYPE_2_2,     // FSC-0045: points and domains in place of the date
};

// The packet header as read, and what it says.
struct HeaderInfo {
    std::uint8_t bytes[PACKET_HEADER_SIZE];  // as read; zero past the end of a short file
    std::size_t size;                        // bytes read: PACKET_HEADER_SIZE unless the file ended
    PacketHeader fields;                     // the bytes by the Type 2+ layout
    PacketFormat format;
    // Zones, points and the aux net resolved as the format has them.
    FidoAddress origin;
    FidoAddress destination;
    std::string origin_domain;       // Type 2.2 only: up to its zero byte, at most 8 bytes
    std::string destination_domain;  // likewise
    std::uint16_t product_code;      // Type 2+: high byte and low byte; otherwise the low byte
    std::string password;            // up to its zero byte, at most 8 bytes: never print it unasked
};

// The bytes of a fixed-size field up to its first zero byte, or all size of
// them when it has none.
std::string text_before_zero(const std::uint8_t* field, std::size_t size);

// Reads the header's bytes (info->bytes, of which info->size were in the
// file, the rest zero) into the other fields of *info: the fields by the
// Type 2+ layout, the format, the addresses, the product code and the
// password.
void read_packet_header(HeaderInfo* info);

// The capability word's copy with its two bytes swapped back.
std::uint16_t swapped_copy(const PacketHeader& fields);

}  // namespace wrapit

#endif  // WRAPIT_PKTDUMP_HEADER_H
