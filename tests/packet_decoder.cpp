// wrapit: MIT License, see LICENSE.
#include "tests/packet_decoder.h"

#include <cstring>

namespace wrapit_test {

namespace {

struct Cursor {
    const std::string& bytes;
    std::size_t at = 0;
    std::string error;

    bool need(std::size_t n, const char* what) {
        if (error.empty() && bytes.size() - at < n) error = std::string("truncated in ") + what;
        return error.empty();
    }
    unsigned u16(const char* what) {
        if (!need(2, what)) return 0;
        unsigned v = static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
        at += 2;
        return v;
    }
    unsigned u8(const char* what) {
        if (!need(1, what)) return 0;
        return static_cast<unsigned char>(bytes[at++]);
    }
    // A zero-ended text of at most limit bytes with its zero.
    std::string text(std::size_t limit, const char* what) {
        std::size_t end = bytes.find('\0', at);
        if (end == std::string::npos) {
            if (error.empty()) error = std::string("no terminator for ") + what;
            return {};
        }
        if (end - at + 1 > limit && error.empty()) error = std::string(what) + " too long";
        std::string s = bytes.substr(at, end - at);
        at = end + 1;
        return s;
    }
};

void split_control_lines(DecodedMessage& m) {
    std::size_t at = 0;
    while (at < m.text.size() && m.text[at] == '\x01') {
        std::size_t cr = m.text.find('\r', at);
        if (cr == std::string::npos) break;
        m.control_lines.push_back(m.text.substr(at + 1, cr - at - 1));
        at = cr + 1;
    }
    m.body = m.text.substr(at);
}

}  // namespace

std::string decode_packet(const std::string& bytes, DecodedPacket* out) {
    Cursor c{bytes, 0, {}};
    DecodedHeader& h = out->header;
    h.orig_node = c.u16("header");
    h.dest_node = c.u16("header");
    h.year = c.u16("header");
    h.month = c.u16("header");
    h.day = c.u16("header");
    h.hour = c.u16("header");
    h.minute = c.u16("header");
    h.second = c.u16("header");
    h.baud = c.u16("header");
    h.packet_type = c.u16("header");
    h.orig_net = c.u16("header");
    h.dest_net = c.u16("header");
    h.product_low = c.u8("header");
    h.major_revision = c.u8("header");
    if (c.need(8, "header")) {
        std::string field = bytes.substr(c.at, 8);
        h.password = field.substr(0, field.find('\0'));
        c.at += 8;
    }
    h.orig_zone = c.u16("header");
    h.dest_zone = c.u16("header");
    h.aux_net = c.u16("header");
    h.capability_copy = c.u16("header");
    h.product_high = c.u8("header");
    h.minor_revision = c.u8("header");
    h.capability = c.u16("header");
    h.orig_zone2 = c.u16("header");
    h.dest_zone2 = c.u16("header");
    h.orig_point = c.u16("header");
    h.dest_point = c.u16("header");
    h.product_data = c.u16("header");
    h.product_data |= static_cast<std::uint32_t>(c.u16("header")) << 16;
    if (!c.error.empty()) return c.error;
    if (h.packet_type != 2) return "packet type is not 2";
    if (h.capability != 0x0001 || h.capability_copy != 0x0100) return "not a Type 2+ capability word";
    if (h.month > 11 || h.day < 1 || h.day > 31 || h.hour > 23 || h.minute > 59 || h.second > 59)
        return "header date out of range";

    for (;;) {
        unsigned type = c.u16("message type");
        if (!c.error.empty()) return c.error;
        if (type == 0) break;  // the packet's terminator
        if (type != 2) return "message type is not 2";
        DecodedMessage m{};
        m.type = type;
        m.orig_node = c.u16("message header");
        m.dest_node = c.u16("message header");
        m.orig_net = c.u16("message header");
        m.dest_net = c.u16("message header");
        m.attributes = c.u16("message header");
        m.cost = c.u16("message header");
        if (c.need(20, "date")) {
            m.date = bytes.substr(c.at, 20);
            c.at += 20;
            if (m.date[19] != '\0' || std::strlen(m.date.c_str()) != 19) return "date field not 19 characters";
            m.date.resize(19);
        }
        m.to_name = c.text(36, "to name");
        m.from_name = c.text(36, "from name");
        m.subject = c.text(72, "subject");
        m.text = c.text(bytes.size(), "message text");
        if (!c.error.empty()) return c.error;
        split_control_lines(m);
        for (char ch : m.body) {
            unsigned char u = static_cast<unsigned char>(ch);
            if (u < 0x20 && u != '\r') return "control byte in message body";
        }
        out->messages.push_back(m);
    }
    if (c.at != bytes.size()) return "bytes after the packet terminator";
    return {};
}

std::string control_value(const DecodedMessage& message, const std::string& key) {
    for (const std::string& line : message.control_lines) {
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
    }
    return {};
}

std::string reference_filter(const std::string& in, bool keep_soft_cr) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '\n') {
            if (i == 0 || in[i - 1] != '\r') out += '\r';
        } else if (c == '\r' || (c >= 0x20 && (c != 0x8D || keep_soft_cr))) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace wrapit_test
