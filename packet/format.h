// wrapit: MIT License, see LICENSE.
// The bytes of a Type 2+ packet (FTS-0001 with the FSC-0039/FSC-0048
// capability word): the 58-byte packet header, the 14-byte packed-message
// header, the 20-byte date field and the control lines that open each message
// text. Records are kept as plain fields and stored byte by byte, every 16-bit
// value little-endian, so the file is the same on any host. The layout is
// spelled here once: wrapit writes packets through it, and pktdump reads
// them through it; the texts that open the control lines and a posting's
// lines are packet/lines.h's.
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

// Where each field of the packet header lies: its offset in the 58 bytes,
// by the Type 2+ layout. Two-byte fields are little-endian.
constexpr std::size_t PKT_ORIG_NODE = 0;
constexpr std::size_t PKT_DEST_NODE = 2;
constexpr std::size_t PKT_YEAR = 4;    // the date and time, from here to PKT_SECOND
constexpr std::size_t PKT_MONTH = 6;
constexpr std::size_t PKT_DAY = 8;
constexpr std::size_t PKT_HOUR = 10;
constexpr std::size_t PKT_MINUTE = 12;
constexpr std::size_t PKT_SECOND = 14;
constexpr std::size_t PKT_BAUD = 16;
constexpr std::size_t PKT_PACKET_TYPE = 18;
constexpr std::size_t PKT_ORIG_NET = 20;
constexpr std::size_t PKT_DEST_NET = 22;
constexpr std::size_t PKT_PRODUCT_CODE_LOW = 24;  // one byte
constexpr std::size_t PKT_MAJOR_REVISION = 25;    // one byte
constexpr std::size_t PKT_PASSWORD = 26;          // PASSWORD_LIMIT bytes
constexpr std::size_t PKT_ORIG_ZONE = 34;         // the FTS-0001 zone pair
constexpr std::size_t PKT_DEST_ZONE = 36;
constexpr std::size_t PKT_AUX_NET = 38;
constexpr std::size_t PKT_CAPABILITY_COPY = 40;
constexpr std::size_t PKT_PRODUCT_CODE_HIGH = 42;  // one byte
constexpr std::size_t PKT_MINOR_REVISION = 43;     // one byte
constexpr std::size_t PKT_CAPABILITY = 44;
constexpr std::size_t PKT_ORIG_ZONE2 = 46;  // the Type 2+ zone pair
constexpr std::size_t PKT_DEST_ZONE2 = 48;
constexpr std::size_t PKT_ORIG_POINT = 50;
constexpr std::size_t PKT_DEST_POINT = 52;
constexpr std::size_t PKT_PRODUCT_DATA = 54;  // four bytes

static_assert(PKT_PASSWORD + PASSWORD_LIMIT == PKT_ORIG_ZONE, "the password fills its 8 bytes");
static_assert(PKT_PRODUCT_DATA + 4 == PACKET_HEADER_SIZE, "the packet header is 58 bytes");

// What Type 2.2 (FSC-0045) keeps where the others have the date, the aux net
// and the Type 2+ fields.
constexpr std::size_t PKT22_ORIG_POINT = 4;
constexpr std::size_t PKT22_DEST_POINT = 6;
constexpr std::size_t PKT22_RESERVED = 8;      // PKT22_TEXT_SIZE bytes
constexpr std::size_t PKT22_ORIG_DOMAIN = 38;  // PKT22_TEXT_SIZE bytes
constexpr std::size_t PKT22_DEST_DOMAIN = 46;  // PKT22_TEXT_SIZE bytes
constexpr std::size_t PKT22_TEXT_SIZE = 8;

// Where each field of the packed-message header lies in its 14 bytes.
constexpr std::size_t MSG_TYPE = 0;
constexpr std::size_t MSG_ORIG_NODE = 2;
constexpr std::size_t MSG_DEST_NODE = 4;
constexpr std::size_t MSG_ORIG_NET = 6;
constexpr std::size_t MSG_DEST_NET = 8;
constexpr std::size_t MSG_ATTRIBUTES = 10;
constexpr std::size_t MSG_COST = 12;
static_assert(MSG_COST + 2 == MESSAGE_HEADER_SIZE, "the message header is 14 bytes");

// The little-endian 16- and 32-bit values at p, as every such field of a
// packet is stored.
inline void put_u16le(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint16_t get_u16le(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void put_u32le(std::uint8_t* p, std::uint32_t v) {
    put_u16le(p, static_cast<std::uint16_t>(v & 0xFFFF));
    put_u16le(p + 2, static_cast<std::uint16_t>(v >> 16));
}
inline std::uint32_t get_u32le(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(get_u16le(p)) | (static_cast<std::uint32_t>(get_u16le(p + 2)) << 16);
}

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
// byte-swapped copy, and the date and time from the local calendar time now.
// The caller fills addresses, product, revisions and password. Nothing here
// reads a clock: the codec is the same for the writer and the viewer.
void init_packet_header(PacketHeader* header, const LocalTime& now);

// Writes the header's 58 bytes into out, and reads them back: the one
// layout, both ways.
void store_packet_header(const PacketHeader& header, std::uint8_t* out);
void load_packet_header(const std::uint8_t* in, PacketHeader* header);

// Writes the message header's 14 bytes into out, and reads them back.
void store_message_header(const MessageHeader& header, std::uint8_t* out);
void load_message_header(const std::uint8_t* in, MessageHeader* header);

// Where the parts of the date field's text "05 Mar 91  14:07:09" lie.
constexpr std::size_t DATE_DAY = 0;      // two digits, then a blank
constexpr std::size_t DATE_MONTH = 3;    // three letters, then a blank
constexpr std::size_t DATE_YEAR = 7;     // two digits, then two blanks
constexpr std::size_t DATE_HOUR = 11;    // two digits, then ':'
constexpr std::size_t DATE_MINUTE = 14;  // two digits, then ':'
constexpr std::size_t DATE_SECOND = 17;  // two digits
constexpr std::size_t DATE_TEXT_LENGTH = 19;
static_assert(DATE_TEXT_LENGTH + 1 == DATE_FIELD_SIZE, "the date text and its zero byte");

// Writes the local calendar time at into the 20-byte field as
// "05 Mar 91  14:07:09" and a zero byte. A message's date and its offset from
// UTC come from one reading of the clock.
void make_date_string(char* field, const LocalTime& at);

// Whether the 20 bytes of a date field are such a text: a day 1 to 31, a
// month's name, a year, a time of day, and the zero byte.
bool date_field_ok(const std::uint8_t* field);

// Hex digits of a MSGID serial.
constexpr std::size_t MSGID_DIGITS = 8;

// Writes serial at out as MSGID_DIGITS lower-case hex digits, no zero byte.
void put_serial_digits(char* out, std::uint32_t serial);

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

// The lines of a posting to an echo area around its text: the AREA line
// before the control lines, and after the text the tearline, the origin
// line, SEEN-BY and PATH.
struct EchomailLines {
    std::string tag;          // the area
    std::string origin_text;  // in the packet's set, cut to fit (ORIGIN_TEXT_LIMIT)
    FidoAddress origin;       // the posting's origin, its point included
};

// Longest origin line, as readers show it on one screen line.
constexpr std::size_t ORIGIN_LINE_LIMIT = 79;

// Bytes the origin line leaves for its text, with the address in it.
std::size_t origin_text_limit(const FidoAddress& origin);

// Appends "AREA:<tag>" and CR: the first line of a posting, no 0x01 before it.
void append_area_line(std::string& out, const std::string& tag);

// Appends the tearline ("--- " and the program), the origin line
// (" * Origin: <text> (<address>)"), and the SEEN-BY and PATH lines that name
// the origin's net and node, each ended by CR.
void append_echomail_tail(std::string& out, const EchomailLines& lines);

// Appends the control lines of a message, in order MSGID, INTL, FMPT, TOPT,
// PID, TZUTC, CHRS, each 0x01 ... CR. Returns the offset in out at which the
// MSGID value starts, so that a later message can write a new serial over it.
std::size_t append_control_lines(std::string& out, const ControlLineFields& fields,
                                 std::uint32_t serial);

}  // namespace wrapit

#endif  // WRAPIT_PACKET_FORMAT_H
