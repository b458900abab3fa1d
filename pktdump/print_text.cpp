// wrapit: MIT License, see LICENSE.
// The text form: a labelled line for each field, the control lines, the text
// line by line as its CRs break it, and each problem where it was found.
// Every byte from the packet is shown through put_shown.
#include <cinttypes>

#include "pktdump/print.h"

namespace wrapit {

namespace {

// "  Label:" and blanks up to the column where values start.
void label(Sink* s, const char* name) { sink_format(s, "  %-14s", name); }

void line(Sink* s, const char* name, const std::string& value) {
    label(s, name);
    sink_put(s, value);
    sink_put(s, "\n");
}

void shown_line(Sink* s, const char* name, const std::string& bytes) {
    label(s, name);
    put_shown(s, bytes);
    sink_put(s, "\n");
}

std::string hex16(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", v);
    return text;
}

void header(Printer* p, const HeaderInfo& h) {
    Sink* s = p->sink;
    const PacketHeader& f = h.fields;
    sink_put(s, "Packet header at offset 0\n");
    line(s, "Packet type:", std::to_string(f.packet_type));
    switch (h.format) {
    case FORMAT_TYPE_2: line(s, "Format:", "Type 2 (FTS-0001)"); break;
    case FORMAT_TYPE_2_PLUS: line(s, "Format:", "Type 2+ (FSC-0039/FSC-0048)"); break;
    case FORMAT_TYPE_2_2: line(s, "Format:", "Type 2.2 (FSC-0045)"); break;
    }
    if (h.format != FORMAT_TYPE_2_2) {
        line(s, "Capability:", hex16(f.capability) + ", copy " + hex16(f.capability_copy));
    }
    shown_line(s, "Origin:", address_text(h.origin, h.origin_domain));
    shown_line(s, "Destination:", address_text(h.destination, h.destination_domain));
    if (h.format != FORMAT_TYPE_2_2) line(s, "Date:", header_date_text(h));
    line(s, "Product:", hex16(h.product_code) + ", revision " + revision_text(h));
    if (h.format != FORMAT_TYPE_2_2 && f.baud != 0) line(s, "Baud:", std::to_string(f.baud));
    if (h.format == FORMAT_TYPE_2_PLUS && f.aux_net != 0) line(s, "Aux net:", std::to_string(f.aux_net));
    if (f.product_data != 0) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(f.product_data));
        line(s, "Product data:", text);
    }
    if (p->options.show_password) {
        shown_line(s, "Password:", h.password.empty() ? std::string("none") : h.password);
    } else {
        line(s, "Password:", h.password.empty() ? "none" : "set");
    }
}

void message(Printer* p, const MessageInfo& m) {
    Sink* s = p->sink;
    sink_format(s, "Message %" PRIu32 " at offset %" PRIu64 "\n", m.number, m.offset);
    line(s, "Type:", std::to_string(m.header.message_type));
    shown_line(s, "From:", m.from_name);
    shown_line(s, "To:", m.to_name);
    shown_line(s, "Subject:", m.subject);
    shown_line(s, "Date:", m.date);
    std::string bits;
    for (int bit = 0; bit < 16; ++bit) {
        if ((m.header.attributes & (1u << bit)) == 0) continue;
        bits += bits.empty() ? " " : ", ";
        bits += ATTRIBUTE_NAMES[bit];
    }
    line(s, "Attributes:", m.header.attributes == 0 ? std::string("none") : hex16(m.header.attributes) + bits);
    line(s, "Cost:", std::to_string(m.header.cost));
    p->text_heading = false;
}

void text_heading(Printer* p) {
    if (!p->text_heading) sink_put(p->sink, "  Text:\n");
    p->text_heading = true;
}

}  // namespace

void text_file_begin(Printer* p) {
    if (p->files > 1) sink_put(p->sink, "\n");
    sink_put(p->sink, "File ");
    put_shown(p->sink, p->name);
    sink_put(p->sink, "\n");
}

void text_event(Printer* p, const Decoder& d, const Event& e) {
    Sink* s = p->sink;
    switch (e.kind) {
    case EV_HEADER: header(p, d.header); break;
    case EV_MESSAGE: message(p, d.message); break;
    case EV_LINE:
        p->line_control = e.control;
        p->line_bytes = 0;
        if (e.control) label(s, "Control:");
        break;
    case EV_BYTES:
        if (!p->line_control && p->line_bytes == 0) {
            text_heading(p);
            sink_put(s, "    ");
        }
        p->line_bytes += e.size;
        put_shown(s, e.bytes, e.size);
        break;
    case EV_LINE_END:
        // A line without CR is the text's last; an empty one is only the
        // end of a text whose last line had its CR.
        if (p->line_control || p->line_bytes > 0) {
            sink_put(s, "\n");
            if (!e.cr) sink_put(s, "  (no CR at the end of the text)\n");
        } else if (e.cr) {
            text_heading(p);
            sink_put(s, "\n");
        }
        break;
    case EV_ADDRESSES:
        shown_line(s, "Origin:", address_text(d.message.origin, ""));
        shown_line(s, "Destination:", address_text(d.message.destination, ""));
        break;
    case EV_TEXT_END:
        if (!p->text_heading) line(s, "Text:", "empty");
        break;
    case EV_PACKET_END: sink_format(s, "Packet end at offset %" PRIu64 "\n", e.offset); break;
    case EV_PROBLEM:
        sink_format(s, "%sProblem at offset %" PRIu64 ": ", e.message != 0 ? "  " : "", e.offset);
        put_shown(s, e.problem);
        sink_put(s, "\n");
        break;
    case EV_NEED_BYTES:
    case EV_DONE: break;
    }
}

void text_file_end(Printer* p, const Decoder& d, const std::string& read_error) {
    Sink* s = p->sink;
    if (!read_error.empty()) {
        put_shown(s, p->name);
        sink_put(s, ": " + read_error + "\n");
    }
    std::string summary = std::to_string(d.messages) + (d.messages == 1 ? " message, " : " messages, ");
    if (d.problems == 0) {
        summary += "no problems";
    } else {
        summary += std::to_string(d.problems) + (d.problems == 1 ? " problem" : " problems");
    }
    sink_put(s, "Summary: " + summary + "\n");
}

void text_unreadable(Printer* p, const std::string& error) {
    if (p->files > 1) sink_put(p->sink, "\n");
    put_shown(p->sink, p->name);
    sink_put(p->sink, ": " + error + "\n");
}

}  // namespace wrapit
