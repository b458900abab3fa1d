// wrapit: MIT License, see LICENSE.
// Packet records stored byte by byte, the date field and the control lines.
#include "packet/format.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "packet/lines.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

// The two-byte fields of each record, in file order: one table that both
// the store and the load walk, so the two can never disagree.
struct PacketField {
    std::size_t offset;
    std::uint16_t PacketHeader::*member;
};

constexpr PacketField PACKET_FIELDS[] = {
    {PKT_ORIG_NODE, &PacketHeader::orig_node},
    {PKT_DEST_NODE, &PacketHeader::dest_node},
    {PKT_YEAR, &PacketHeader::year},
    {PKT_MONTH, &PacketHeader::month},
    {PKT_DAY, &PacketHeader::day},
    {PKT_HOUR, &PacketHeader::hour},
    {PKT_MINUTE, &PacketHeader::minute},
    {PKT_SECOND, &PacketHeader::second},
    {PKT_BAUD, &PacketHeader::baud},
    {PKT_PACKET_TYPE, &PacketHeader::packet_type},
    {PKT_ORIG_NET, &PacketHeader::orig_net},
    {PKT_DEST_NET, &PacketHeader::dest_net},
    {PKT_ORIG_ZONE, &PacketHeader::orig_zone},
    {PKT_DEST_ZONE, &PacketHeader::dest_zone},
    {PKT_AUX_NET, &PacketHeader::aux_net},
    {PKT_CAPABILITY_COPY, &PacketHeader::capability_copy},
    {PKT_CAPABILITY, &PacketHeader::capability},
    {PKT_ORIG_ZONE2, &PacketHeader::orig_zone2},
    {PKT_DEST_ZONE2, &PacketHeader::dest_zone2},
    {PKT_ORIG_POINT, &PacketHeader::orig_point},
    {PKT_DEST_POINT, &PacketHeader::dest_point},
};

// The one-byte fields of the packet header.
struct PacketByte {
    std::size_t offset;
    std::uint8_t PacketHeader::*member;
};

constexpr PacketByte PACKET_BYTES[] = {
    {PKT_PRODUCT_CODE_LOW, &PacketHeader::product_code_low},
    {PKT_MAJOR_REVISION, &PacketHeader::major_revision},
    {PKT_PRODUCT_CODE_HIGH, &PacketHeader::product_code_high},
    {PKT_MINOR_REVISION, &PacketHeader::minor_revision},
};

struct MessageField {
    std::size_t offset;
    std::uint16_t MessageHeader::*member;
};

constexpr MessageField MESSAGE_FIELDS[] = {
    {MSG_TYPE, &MessageHeader::message_type},
    {MSG_ORIG_NODE, &MessageHeader::orig_node},
    {MSG_DEST_NODE, &MessageHeader::dest_node},
    {MSG_ORIG_NET, &MessageHeader::orig_net},
    {MSG_DEST_NET, &MessageHeader::dest_net},
    {MSG_ATTRIBUTES, &MessageHeader::attributes},
    {MSG_COST, &MessageHeader::cost},
};

constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The origin's address closes the origin line in parentheses, a blank before.
constexpr std::string_view ORIGIN_ADDRESS_OPEN = " (";
constexpr std::string_view ORIGIN_ADDRESS_CLOSE = ")";

// Appends the CONTROL_BYTE and a control line's opening: the value follows.
void open_control_line(std::string& out, std::string_view opening) {
    out += CONTROL_BYTE;
    out += opening;
}

}  // namespace

void init_packet_header(PacketHeader* header, const LocalTime& now) {
    *header = PacketHeader{};
    header->packet_type = PACKET_TYPE;
    header->capability = CAPABILITY_WORD;
    header->capability_copy = CAPABILITY_WORD_COPY;
    header->year = static_cast<std::uint16_t>(now.year);
    header->month = static_cast<std::uint16_t>(now.month);
    header->day = static_cast<std::uint16_t>(now.day);
    header->hour = static_cast<std::uint16_t>(now.hour);
    header->minute = static_cast<std::uint16_t>(now.minute);
    header->second = static_cast<std::uint16_t>(now.second);
}

void store_packet_header(const PacketHeader& h, std::uint8_t* out) {
    for (const PacketField& f : PACKET_FIELDS) put_u16le(out + f.offset, h.*f.member);
    for (const PacketByte& f : PACKET_BYTES) out[f.offset] = h.*f.member;
    std::memcpy(out + PKT_PASSWORD, h.password, PASSWORD_LIMIT);
    put_u32le(out + PKT_PRODUCT_DATA, h.product_data);
}

void load_packet_header(const std::uint8_t* in, PacketHeader* h) {
    for (const PacketField& f : PACKET_FIELDS) h->*f.member = get_u16le(in + f.offset);
    for (const PacketByte& f : PACKET_BYTES) h->*f.member = in[f.offset];
    std::memcpy(h->password, in + PKT_PASSWORD, PASSWORD_LIMIT);
    h->product_data = get_u32le(in + PKT_PRODUCT_DATA);
}

void store_message_header(const MessageHeader& h, std::uint8_t* out) {
    for (const MessageField& f : MESSAGE_FIELDS) put_u16le(out + f.offset, h.*f.member);
}

void load_message_header(const std::uint8_t* in, MessageHeader* h) {
    for (const MessageField& f : MESSAGE_FIELDS) h->*f.member = get_u16le(in + f.offset);
}

namespace {

// Writes v's last two decimal digits at out (a negative v as 00).
void put_two(char* out, int v) {
    unsigned u = static_cast<unsigned>(v < 0 ? 0 : v) % 100u;
    out[0] = static_cast<char>('0' + u / 10);
    out[1] = static_cast<char>('0' + u % 10);
}

}  // namespace

void make_date_string(char* field, const LocalTime& now) {
    // Every number is brought into two digits, so the text is always 19
    // characters and never runs past the field: written in place, as each
    // message of a run is dated.
    unsigned month = static_cast<unsigned>(now.month) < 12 ? static_cast<unsigned>(now.month) : 0;
    std::memcpy(field, "00 Mon 00  00:00:00", DATE_FIELD_SIZE);
    put_two(field + DATE_DAY, now.day);
    std::memcpy(field + DATE_MONTH, MONTHS[month], 3);
    put_two(field + DATE_YEAR, now.year);
    put_two(field + DATE_HOUR, now.hour);
    put_two(field + DATE_MINUTE, now.minute);
    put_two(field + DATE_SECOND, now.second);
}

namespace {

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The two digits at p as a number, or -1 when they are not two digits.
int two_digits(const std::uint8_t* p) {
    if (!is_digit(p[0]) || !is_digit(p[1])) return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

}  // namespace

bool date_field_ok(const std::uint8_t* f) {
    int day = two_digits(f + DATE_DAY), year = two_digits(f + DATE_YEAR);
    int hour = two_digits(f + DATE_HOUR), minute = two_digits(f + DATE_MINUTE);
    int second = two_digits(f + DATE_SECOND);
    bool month = false;
    for (const char* name : MONTHS) {
        if (std::memcmp(name, f + DATE_MONTH, 3) == 0) month = true;
    }
    return day >= 1 && day <= 31 && f[DATE_MONTH - 1] == ' ' && month && f[DATE_YEAR - 1] == ' ' && year >= 0 &&
           f[DATE_HOUR - 2] == ' ' && f[DATE_HOUR - 1] == ' ' && hour >= 0 && hour <= 23 &&
           f[DATE_MINUTE - 1] == ':' && minute >= 0 && minute <= 59 && f[DATE_SECOND - 1] == ':' && second >= 0 &&
           second <= 59 && f[DATE_TEXT_LENGTH] == 0;
}

void put_serial_digits(char* out, std::uint32_t serial) {
    static const char HEX[] = "0123456789abcdef";
    for (std::size_t i = 0; i < MSGID_DIGITS; ++i) out[i] = HEX[(serial >> (4 * (MSGID_DIGITS - 1 - i))) & 0xFu];
}

std::string msgid_value(const AkaEntry& aka, std::uint32_t serial) {
    char address[ADDRESS_TEXT_SIZE];
    char digits[MSGID_DIGITS + 1] = {};
    put_serial_digits(digits, serial);
    std::string value = format_address(address, aka.address);
    if (aka.domain[0] != '\0') {
        value += '@';
        value += aka.domain;
    }
    value += ' ';
    value += digits;
    return value;
}

std::string tzutc_value(int minutes) {
    unsigned east = static_cast<unsigned>(minutes < 0 ? -minutes : minutes);
    char text[16];
    std::snprintf(text, sizeof text, "%s%02u%02u", minutes < 0 ? "-" : "", (east / 60) % 100u, east % 60);
    return text;
}

std::size_t origin_text_limit(const FidoAddress& origin) {
    char address[ADDRESS_TEXT_SIZE];
    std::size_t frame = ORIGIN_LINE.size() + ORIGIN_ADDRESS_OPEN.size() + ORIGIN_ADDRESS_CLOSE.size() +
                        std::strlen(format_address(address, origin));
    return frame < ORIGIN_LINE_LIMIT ? ORIGIN_LINE_LIMIT - frame : 0;
}

void append_area_line(std::string& out, const std::string& tag) {
    out += AREA_LINE;
    out += tag;
    out += '\r';
}

void append_echomail_tail(std::string& out, const EchomailLines& lines) {
    char address[ADDRESS_TEXT_SIZE];
    out += TEAR_LINE;
    out += PROGRAM_NAME;
    out += ' ';
    out += PROGRAM_VERSION;
    out += '\r';
    out += ORIGIN_LINE;
    out += lines.origin_text;
    out += ORIGIN_ADDRESS_OPEN;
    out += format_address(address, lines.origin);
    out += ORIGIN_ADDRESS_CLOSE;
    out += '\r';
    const std::string net_node = std::to_string(lines.origin.net) + "/" + std::to_string(lines.origin.node);
    out += SEEN_BY_LINE;
    out += net_node + "\r";
    open_control_line(out, PATH_LINE);
    out += net_node + "\r";
}

std::size_t append_control_lines(std::string& out, const ControlLineFields& fields,
                                 std::uint32_t serial) {
    const AkaEntry& aka = *fields.origin;
    const FidoAddress& orig = aka.address;
    const FidoAddress& dest = fields.dest;

    open_control_line(out, MSGID_LINE);
    std::size_t msgid_at = out.size();
    out += msgid_value(aka, serial);
    out += '\r';

    // Netmail between zones, or from any AKA but the first, names both ends
    // so that the route back is the one the sender chose.
    if ((fields.options & OPT_NO_INTL) == 0 && (!fields.first_aka || orig.zone != dest.zone)) {
        char line[64];
        int n = std::snprintf(line, sizeof line, "%u:%u/%u %u:%u/%u\r",
                              unsigned{dest.zone}, unsigned{dest.net}, unsigned{dest.node},
                              unsigned{orig.zone}, unsigned{orig.net}, unsigned{orig.node});
        if (n > 0) {
            open_control_line(out, INTL_LINE);
            out.append(line, static_cast<std::size_t>(n));
        }
    }
    if ((fields.options & OPT_NO_FMPT_TOPT) == 0) {
        if (orig.point != 0) {
            open_control_line(out, FMPT_LINE);
            out += std::to_string(orig.point) + "\r";
        }
        if (dest.point != 0) {
            open_control_line(out, TOPT_LINE);
            out += std::to_string(dest.point) + "\r";
        }
    }
    open_control_line(out, PID_LINE);
    out += PROGRAM_NAME;
    out += ' ';
    out += PID_REVISION;
    out += '\r';
    // Readers elsewhere show the message's date in their own time only when
    // they know the offset it was written in.
    if ((fields.options & OPT_TZUTC) != 0) {
        open_control_line(out, TZUTC_LINE);
        out += tzutc_value(fields.utc_offset);
        out += '\r';
    }
    // Without a CHRS line readers and gateways take the text for CP437.
    if (fields.charset != nullptr) {
        open_control_line(out, CHRS_LINE);
        out += fields.charset->identifier;
        out += ' ';
        out += static_cast<char>('0' + fields.charset->level);
        out += '\r';
    }
    return msgid_at;
}

}  // namespace wrapit
