// wrapit: MIT License, see LICENSE.
// Building the header block, dating its messages and setting their serials.
#include "packet/header_block.h"

#include <cstring>

#include "platform/platform.h"

namespace wrapit {

namespace {

constexpr std::size_t DATE_AT = PACKET_HEADER_SIZE + MESSAGE_HEADER_SIZE;  // date field

// A posting goes to the packet's destination, the node that tosses it into
// the area; a netmail to its addressee.
const FidoAddress& message_destination(const Settings& s) {
    return is_posting(s) ? packet_destination(s) : s.dest;
}

ControlLineFields control_fields(const HeaderBlock& b, const Settings& s, const AkaEntry& aka) {
    // A posting names no ends: it goes to everyone in the area.
    std::uint16_t options = is_posting(s) ? (s.options | OPT_NO_INTL | OPT_NO_FMPT_TOPT) : s.options;
    return ControlLineFields{&aka, s.aka_index == 0, message_destination(s), options, b.utc_offset, s.charset};
}

}  // namespace

bool is_posting(const Settings& s) { return !s.area.empty(); }

std::string typed_origin(const Settings& s) {
    return !s.origin.empty() ? s.origin : s.names[0][0] != '\0' ? s.names[0] : PROGRAM_NAME;
}

const FidoAddress& packet_destination(const Settings& s) {
    return s.packet_to.zone != 0 ? s.packet_to : s.dest;
}

void find_password(std::uint8_t* field, const Settings& settings) {
    const FidoAddress& d = packet_destination(settings);
    for (int i = 0; i < settings.password_count && i < MAX_PASSWORDS; ++i) {
        const PasswordEntry* entry = settings.passwords[i].get();
        if (entry == nullptr) continue;
        const FidoAddress& p = entry->address;
        if (p.zone == d.zone && p.net == d.net && p.node == d.node && p.point == d.point) {
            std::size_t n = std::strlen(entry->password);
            std::memcpy(field, entry->password, n < PASSWORD_LIMIT ? n : PASSWORD_LIMIT);
            return;
        }
    }
}

void date_message(HeaderBlock* b, const Settings& s, const AkaEntry& aka) {
    LocalTime now = local_time();
    make_date_string(&b->bytes[DATE_AT], now);
    if ((s.options & OPT_TZUTC) == 0) return;
    int offset = utc_offset_minutes(now);
    bool laid_out = b->controls_at != 0;
    if (laid_out && offset == b->utc_offset) return;
    b->utc_offset = offset;
    if (laid_out) {
        b->bytes.resize(b->controls_at);
        b->msgid_at = append_control_lines(b->bytes, control_fields(*b, s, aka), 0);
    }
}

void build_header_block(HeaderBlock* b, const Settings& s, const AkaEntry& aka, const HeaderTexts& texts) {
    const FidoAddress& orig = aka.address;
    // The packet header names the node that tosses the packet; the message
    // header, like the Processing line, names the messages' destination.
    const FidoAddress& dest = packet_destination(s);

    PacketHeader ph;
    init_packet_header(&ph, local_time());
    ph.orig_node = orig.node;
    ph.dest_node = dest.node;
    ph.orig_net = orig.net;
    ph.dest_net = dest.net;
    ph.product_code_low = PRODUCT_CODE_LOW;
    ph.major_revision = MAJOR_REVISION;
    ph.product_code_high = PRODUCT_CODE_HIGH;
    ph.minor_revision = MINOR_REVISION;
    ph.orig_zone = ph.orig_zone2 = orig.zone;
    ph.dest_zone = ph.dest_zone2 = dest.zone;
    ph.orig_point = orig.point;
    ph.dest_point = dest.point;
    find_password(ph.password, s);

    const FidoAddress& to = message_destination(s);
    // A posting is for everyone: never private.
    std::uint16_t attributes = is_posting(s) ? (s.attributes & ~ATTR_PRIVATE) : s.attributes;
    MessageHeader mh{PACKET_TYPE, orig.node, to.node, orig.net, to.net, attributes, 0};

    *b = HeaderBlock{};
    b->bytes.assign(DATE_AT + DATE_FIELD_SIZE, '\0');
    date_message(b, s, aka);
    auto* bytes = reinterpret_cast<std::uint8_t*>(&b->bytes[0]);
    store_message_header(mh, bytes + MESSAGE_AT);
    store_packet_header(ph, bytes);
    // Each text and its zero byte.
    for (const std::string* text : {&texts.to_name, &texts.from_name, &texts.subject}) {
        b->bytes += *text;
        b->bytes.push_back('\0');
    }
    if (is_posting(s)) {
        append_area_line(b->bytes, s.area);
        append_echomail_tail(b->tail, EchomailLines{s.area, texts.origin, orig});
    }
    b->controls_at = b->bytes.size();
    b->msgid_at = append_control_lines(b->bytes, control_fields(*b, s, aka), 0);
}

std::size_t msgid_serial_at(const HeaderBlock& b, const AkaEntry&) {
    // The value ends its line: the serial is what stands before the line's end.
    return b.bytes.find('\r', b.msgid_at) - MSGID_DIGITS;
}

std::string msgid_serial_digits(const AkaEntry&, std::uint32_t serial) {
    std::string digits(MSGID_DIGITS, '0');
    put_serial_digits(&digits[0], serial);
    return digits;
}

void set_msgid_serial(HeaderBlock* b, const AkaEntry& aka, std::uint32_t serial) {
    put_serial_digits(&b->bytes[msgid_serial_at(*b, aka)], serial);
}

}  // namespace wrapit
