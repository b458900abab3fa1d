// wrapit: MIT License, see LICENSE.
// Packet records stored byte by byte, the date field and the control lines.
#include "packet/format.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace wrapit {

namespace {

void put_u16le(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32le(std::uint8_t* p, std::uint32_t v) {
    put_u16le(p, static_cast<std::uint16_t>(v & 0xFFFF));
    put_u16le(p + 2, static_cast<std::uint16_t>(v >> 16));
}

constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void append_format(std::string& out, const char* format, unsigned a) {
    char line[32];
    int n = std::snprintf(line, sizeof line, format, a);
    if (n > 0) out.append(line, static_cast<std::size_t>(n));
}

}  // namespace

void init_packet_header(PacketHeader* header) {
    *header = PacketHeader{};
    header->packet_type = PACKET_TYPE;
    header->capability = CAPABILITY_WORD;
    header->capability_copy = CAPABILITY_WORD_COPY;
    LocalTime now = local_time();
    header->year = static_cast<std::uint16_t>(now.year);
    header->month = static_cast<std::uint16_t>(now.month);
    header->day = static_cast<std::uint16_t>(now.day);
    header->hour = static_cast<std::uint16_t>(now.hour);
    header->minute = static_cast<std::uint16_t>(now.minute);
    header->second = static_cast<std::uint16_t>(now.second);
}

void store_packet_header(const PacketHeader& h, std::uint8_t* out) {
    put_u16le(out + 0, h.orig_node);
    put_u16le(out + 2, h.dest_node);
    put_u16le(out + 4, h.year);
    put_u16le(out + 6, h.month);
    put_u16le(out + 8, h.day);
    put_u16le(out + 10, h.hour);
    put_u16le(out + 12, h.minute);
    put_u16le(out + 14, h.second);
    put_u16le(out + 16, h.baud);
    put_u16le(out + 18, h.packet_type);
    put_u16le(out + 20, h.orig_net);
    put_u16le(out + 22, h.dest_net);
    out[24] = h.product_code_low;
    out[25] = h.major_revision;
    std::memcpy(out + 26, h.password, PASSWORD_LIMIT);  // 26..33
    put_u16le(out + 34, h.orig_zone);
    put_u16le(out + 36, h.dest_zone);
    put_u16le(out + 38, h.aux_net);
    put_u16le(out + 40, h.capability_copy);
    out[42] = h.product_code_high;
    out[43] = h.minor_revision;
    put_u16le(out + 44, h.capability);
    put_u16le(out + 46, h.orig_zone2);
    put_u16le(out + 48, h.dest_zone2);
    put_u16le(out + 50, h.orig_point);
    put_u16le(out + 52, h.dest_point);
    put_u32le(out + 54, h.product_data);
}

void store_message_header(const MessageHeader& h, std::uint8_t* out) {
    put_u16le(out + 0, h.message_type);
    put_u16le(out + 2, h.orig_node);
    put_u16le(out + 4, h.dest_node);
    put_u16le(out + 6, h.orig_net);
    put_u16le(out + 8, h.dest_net);
    put_u16le(out + 10, h.attributes);
    put_u16le(out + 12, h.cost);
}

void make_date_string(char* field) { make_date_string(field, local_time()); }

void make_date_string(char* field, const LocalTime& now) {
    // Every number is brought into two digits first, so the text is always 19
    // characters and never runs past the field.
    auto two = [](int v) { return static_cast<unsigned>(v < 0 ? 0 : v) % 100u; };
    unsigned month = static_cast<unsigned>(now.month) < 12 ? static_cast<unsigned>(now.month) : 0;
    std::snprintf(field, DATE_FIELD_SIZE, "%02u %3s %02u  %02u:%02u:%02u", two(now.day),
                  MONTHS[month], two(now.year), two(now.hour), two(now.minute), two(now.second));
}

std::string msgid_value(const AkaEntry& aka, std::uint32_t serial) {
    char address[ADDRESS_TEXT_SIZE];
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08lx", static_cast<unsigned long>(serial));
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

std::size_t append_control_lines(std::string& out, const ControlLineFields& fields,
                                 std::uint32_t serial) {
    const AkaEntry& aka = *fields.origin;
    const FidoAddress& orig = aka.address;
    const FidoAddress& dest = fields.dest;

    out += "\x01MSGID: ";
    std::size_t msgid_at = out.size();
    out += msgid_value(aka, serial);
    out += '\r';

    // Netmail between zones, or from any AKA but the first, names both ends
    // so that the route back is the one the sender chose.
    if ((fields.options & OPT_NO_INTL) == 0 && (!fields.first_aka || orig.zone != dest.zone)) {
        char line[64];
        int n = std::snprintf(line, sizeof line, "%s%u:%u/%u %u:%u/%u\r", "\x01INTL ",
                              unsigned{dest.zone}, unsigned{dest.net}, unsigned{dest.node},
                              unsigned{orig.zone}, unsigned{orig.net}, unsigned{orig.node});
        if (n > 0) out.append(line, static_cast<std::size_t>(n));
    }
    if ((fields.options & OPT_NO_FMPT_TOPT) == 0) {
        // "\x01" stands apart: "\x01F" would read as one hex escape.
        if (orig.point != 0) append_format(out, "\x01" "FMPT %u\r", orig.point);
        if (dest.point != 0) append_format(out, "\x01" "TOPT %u\r", dest.point);
    }
    out += "\x01PID: ";
    out += PROGRAM_NAME;
    out += ' ';
    out += PID_REVISION;
    out += '\r';
    // Readers elsewhere show the message's date in their own time only when
    // they know the offset it was written in.
    if ((fields.options & OPT_TZUTC) != 0) {
        out += "\x01TZUTC: ";
        out += tzutc_value(fields.utc_offset);
        out += '\r';
    }
    // Without a CHRS line readers and gateways take the text for CP437.
    if (fields.charset != nullptr) {
        out += "\x01" "CHRS: ";
        out += fields.charset->identifier;
        out += ' ';
        out += static_cast<char>('0' + fields.charset->level);
        out += '\r';
    }
    return msgid_at;
}

}  // namespace wrapit
