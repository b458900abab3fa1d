// wrapit: MIT License, see LICENSE.
// The bytes of a Type 2+ packet (FTS-0001 with the FSC-0039/FSC-0048
// capability word): the 58-byte packet header, the 14-byte packed-message
// header, the 20-byte date field and the control lines that open each message
// text. Records are kept as plain fields and stored byte by byte, every 16-bit
// value little-endian, so the file is the same on any host.
#ifndef WRAPIT_PACKET_FORMAT_H
#define WRAPIT_PACKET_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/identity.h"
#include "base/settings.h"
#include "platform/platform.h"

namespace wrapit {

constexpr std::size_t PACKET_HEADER_SIZE = 58;
constexpr std::size_t MESSAGE_HEADER_SIZE = 14;
constexpr std::size_t DATE_FIELD_SIZE = 20;  // 19 characters and a zero byte

constexpr std::uint16_t PACKET_TYPE = 2;      // packet type and packed-message type
constexpr std::uint8_t PRODUCT_CODE_LOW = 0x63;
constexpr std::uint8_t PRODUCT_CODE_HIGH = 0;
constexpr std::uint16_t CAPABILITY_WORD = 0x0001;       // Type 2+
constexpr std::uint16_t CAPABILITY_WORD_COPY = 0x0100;  // the same, byte-swapped

struct PacketHeader {
    std::uint16_t orig_node;
    std::uint16_t dest_node;
    std::uint16_t year;    // full year
    std::uint16_t month;   // 0 to 11
    std::uint16_t day;     // 1 to 31
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
    std::uint16_t baud;
    std::uint16_t packet_type;
    std::uint16_t orig_net;
    std::uint16_t dest_net;
    std::uint8_t product_code_low;
    std::uint8_t major_revision;
    std::uint8_t password[PASSWORD_LIMIT];  // not zero-terminated when full
    std::uint16_t orig_zone;                // the FTS-0001 zone pair
    std::uint16_t dest_zone;
    std::uint16_t aux_net;
    std::uint16_t capability_copy;
    std::uint8_t product_code_high;
    std::uint8_t minor_revision;
    std::uint16_t capability;
    std::uint16_t orig_zone2;  // the Type 2+ zone pair
    std::uint16_t dest_zone2;
    std::uint16_t orig_point;
    std::uint16_t dest_point;
    std::uint32_t product_data;
};

struct MessageHeader {
    std::uint16_t message_type;
    std::uint16_t orig_node;
    std::uint16_t dest_node;
    std::uint16_t orig_net;
    std::uint16_t dest_net;
    std::uint16_t attributes;
    std::uint16_t cost;
};

// Clears every field, then sets the packet type, the capability word and its
// byte-swapped copy, and the date and time from the local calendar time. The
// caller fills addresses, product, revisions and password.
void init_packet_header(PacketHeader* header);

// Writes the header's 58 bytes into out.
void store_packet_header(const PacketHeader& header, std::uint8_t* out);

// Writes the message header's 14 bytes into out.
void store_message_header(const MessageHeader& header, std::uint8_t* out);

// Writes the local calendar time into the 20-byte field as "05 Mar 91  14:07:09"
// and a zero byte.
void make_date_string(char* field);

// The same for the local calendar time at: a message's date and its offset
// from UTC then come from one reading of the clock.
void make_date_string(char* field, const LocalTime& at);

// The text of the MSGID line after "MSGID: ": the AKA's address, "@" and its
// domain when it has one, a blank and the serial as 8 lower-case hex digits.
std::string msgid_value(const AkaEntry& aka, std::uint32_t serial);

// The value of a TZUTC line for an offset from UTC in minutes east: four
// digits hhmm, with a leading "-" west of UTC and no sign east ("0100",
// "-0500", "0530", "0000").
std::string tzutc_value(int minutes);

// What the control lines of a message say, taken from the run's settings.
struct ControlLineFields {
    const AkaEntry* origin;  // the AKA the message comes from
    bool first_aka;          // origin is the configuration's first AKA
    FidoAddress dest;        // where the message goes
    std::uint16_t options;   // OPT_NO_INTL, OPT_NO_FMPT_TOPT and OPT_TZUTC are looked at
    int utc_offset = 0;                // minutes east of UTC at the message's date, for TZUTC
    const Charset* charset = nullptr;  // the set the CHRS line declares; null: no CHRS line
};

// Appends the control lines of a message, in order MSGID, INTL, FMPT, TOPT,
// PID, TZUTC, CHRS, each 0x01 ... CR. Returns the offset in out at which the
// MSGID value starts, so that a later message can write a new serial over it.
std::size_t append_control_lines(std::string& out, const ControlLineFields& fields,
                                 std::uint32_t serial);

}  // namespace wrapit

#endif  // WRAPIT_PACKET_FORMAT_H
