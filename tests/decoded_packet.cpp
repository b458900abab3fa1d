// wrapit: MIT License, see LICENSE.
// The decoder's events gathered into the structs of decoded_packet.h.
#include "tests/decoded_packet.h"

#include "pktdump/decoder.h"

namespace wrapit_test {

namespace {

void take_header(const wrapit::HeaderInfo& info, DecodedHeader* h) {
    const wrapit::PacketHeader& f = info.fields;
    *h = DecodedHeader{f.orig_node, f.dest_node, f.year, f.month, f.day, f.hour, f.minute, f.second, f.baud,
                       f.packet_type, f.orig_net, f.dest_net, f.product_code_low, f.major_revision,
                       info.password, f.orig_zone, f.dest_zone, f.aux_net, f.capability_copy,
                       f.product_code_high, f.minor_revision, f.capability, f.orig_zone2, f.dest_zone2,
                       f.orig_point, f.dest_point, f.product_data};
}

void take_message(const wrapit::MessageInfo& info, DecodedMessage* m) {
    const wrapit::MessageHeader& h = info.header;
    *m = DecodedMessage{};
    m->type = h.message_type;
    m->orig_node = h.orig_node;
    m->dest_node = h.dest_node;
    m->orig_net = h.orig_net;
    m->dest_net = h.dest_net;
    m->attributes = h.attributes;
    m->cost = h.cost;
    m->date = info.date;
    m->to_name = info.to_name;
    m->from_name = info.from_name;
    m->subject = info.subject;
}

}  // namespace

std::string decode_packet(const std::string& bytes, DecodedPacket* out) {
    wrapit::Decoder decoder;
    wrapit::decoder_init(&decoder);
    wrapit::decoder_feed(&decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    wrapit::decoder_finish(&decoder);
    std::string problems;
    auto add = [&problems](std::uint64_t offset, const std::string& text) {
        problems += (problems.empty() ? "" : "; ") + ("offset " + std::to_string(offset) + ": " + text);
    };
    bool leading = false;  // still in the message's leading control lines
    bool control = false;  // the current line is a control line
    std::string line;
    wrapit::Event e;
    while (wrapit::decoder_next(&decoder, &e) != wrapit::EV_DONE) {
        DecodedMessage* m = out->messages.empty() ? nullptr : &out->messages.back();
        switch (e.kind) {
        case wrapit::EV_HEADER: {
            take_header(decoder.header, &out->header);
            const wrapit::PacketHeader& f = decoder.header.fields;
            if (f.capability != wrapit::CAPABILITY_WORD || f.capability_copy != wrapit::CAPABILITY_WORD_COPY) {
                add(44, "not a Type 2+ capability word");
            }
            break;
        }
        case wrapit::EV_MESSAGE:
            out->messages.emplace_back();
            take_message(decoder.message, &out->messages.back());
            leading = true;
            break;
        case wrapit::EV_LINE:
            control = e.control;
            line = control ? "\x01" : "";
            break;
        case wrapit::EV_BYTES: line.append(reinterpret_cast<const char*>(e.bytes), e.size); break;
        case wrapit::EV_LINE_END:
            if (e.cr) line += '\r';
            m->text += line;
            if (leading && control) {
                m->control_lines.push_back(line.substr(1, line.size() - 1 - (e.cr ? 1 : 0)));
            } else if (leading && m->text == line && line.compare(0, 5, "AREA:") == 0) {
                // A posting's first line: its area, before the control lines.
                m->area = line.substr(5, line.size() - 5 - (e.cr ? 1 : 0));
            } else {
                leading = false;
                // Control lines after the text (a posting's PATH) keep their 0x01.
                for (std::size_t i = control ? 1 : 0; i < line.size(); ++i) {
                    unsigned char u = static_cast<unsigned char>(line[i]);
                    if (u < 0x20 && u != '\r') add(e.offset, "control byte in message body");
                }
                m->body += line;
            }
            break;
        case wrapit::EV_PROBLEM: add(e.offset, e.problem); break;
        default: break;
        }
    }
    return problems;
}

std::string control_value(const DecodedMessage& message, const std::string& key) {
    for (const std::string& line : message.control_lines) {
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
    }
    return {};
}

std::vector<Problem> problems_of(const std::string& bytes) {
    wrapit::Decoder d;
    wrapit::decoder_init(&d);
    wrapit::decoder_feed(&d, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    wrapit::decoder_finish(&d);
    std::vector<Problem> found;
    wrapit::Event e;
    while (wrapit::decoder_next(&d, &e) != wrapit::EV_DONE) {
        if (e.kind == wrapit::EV_PROBLEM) found.push_back({e.offset, e.problem});
    }
    return found;
}

std::string escape_high(const std::string& text) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            out += std::string("\\x") + HEX[u >> 4] + HEX[u & 0x0F];
        }
    }
    return out;
}

}  // namespace wrapit_test
