// wrapit: MIT License, see LICENSE.
// The text form: a labelled line for each field, a posting's area, the
// control lines, the text line by line as its CRs break it, and each problem
// where it was found.
// Every byte from the packet is shown through put_shown, or put_decoded by
// the message's set. A message's CHRS line comes after its names and
// subject, so its output is held from its header on until the set is known
// (at the CHRS line, or where the control lines that open the text end),
// then shown in the order it came.
#include <cinttypes>
#include <cstring>
#include <utility>

#include "packet/lines.h"
#include "pktdump/print.h"
#include "pktdump/scan.h"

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

void decoded_line(Sink* s, const char* name, const TextSet& set, const std::string& bytes) {
    label(s, name);
    put_decoded(s, set, bytes);
    sink_put(s, "\n");
}

// A file name: as typed, but as it always was with the raw option.
void put_name(Printer* p, const std::string& name) {
    if (p->options.raw) {
        put_shown(p->sink, name);
    } else {
        put_file_name(p->sink, name, p->options.utf8_output);
    }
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
    decoded_line(s, "From:", p->set, m.from_name);
    decoded_line(s, "To:", p->set, m.to_name);
    decoded_line(s, "Subject:", p->set, m.subject);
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

// A line of plain ASCII up to this long is put in one step.
constexpr std::size_t LINE_ROOM = 4096;

// Lines from one that needs care (and so has bytes) on, bytes to end, each
// ended by its CR, shown in one pass through the byte table.
void show_marked_lines(Sink* s, const TextSet& set, const std::uint8_t* bytes, std::size_t end) {
    static const LineFrame frame = line_frame("\n    ", 1, true);
    sink_put(s, "    ", 4);
    put_decoded_lines(s, set, bytes, end - 1, frame);
    sink_put(s, "\n", 1);
}

// Whole lines of text, each ended by its CR, shown as their single events
// would show them. Lines that are plain ASCII throughout go as they are, up
// to the first that needs care: from there on, all go through the byte
// table in one pass.
void show_lines(Printer* p, const std::uint8_t* bytes, std::size_t size) {
    Sink* s = p->sink;
    text_heading(p);
    MarkReader marks;
    marks_of_unplain(&marks, bytes, size, '\\');
    std::size_t next = 0;
    std::size_t marked = size;  // where the lines that need care begin
    MarkedLine line;
    while (lines_next(&marks, &next, &line)) {
        // From the first line that needs care on, the text is most likely
        // of another script all through (its empty lines are plain).
        if (!line.plain) {
            marked = line.start;
            break;
        }
        const std::uint8_t* text = bytes + line.start;
        std::size_t n = line.size;
        if (n > 0 && n < LINE_ROOM) {
            static const char indent[] = "    ";
            constexpr std::size_t width = sizeof indent - 1;
            char* room = sink_room(s, width + n + 1);
            std::memcpy(room, indent, width);
            std::memcpy(room + width, text, n);
            room[width + n] = '\n';
            continue;
        }
        if (n > 0) {
            sink_put(s, "    ", 4);
            sink_put(s, reinterpret_cast<const char*>(text), n);
        }
        sink_put(s, "\n", 1);
    }
    if (marked != size) show_marked_lines(s, p->set, bytes + marked, size - marked);
}

// Shows one event as it comes, or as it was held.
void show(Printer* p, const Decoder& d, const Event& e) {
    Sink* s = p->sink;
    switch (e.kind) {
    case EV_HEADER: header(p, d.header); break;
    case EV_MESSAGE: message(p, d.message); break;
    case EV_LINE:
        p->line_control = e.control;
        p->line_area = e.area;
        p->line_bytes = 0;
        p->shown = ShownText{};
        p->shown.set = p->set;
        if (e.area) {
            label(s, "Area:");
        } else if (e.control) {
            label(s, "Control:");
        }
        break;
    case EV_BYTES: {
        if (!p->line_control && !p->line_area && p->line_bytes == 0) {
            text_heading(p);
            sink_put(s, "    ");
        }
        // The AREA line shows its tag alone.
        std::size_t skip = 0;
        if (p->line_area && p->line_bytes < AREA_LINE.size()) {
            skip = static_cast<std::size_t>(AREA_LINE.size() - p->line_bytes);
            if (skip > e.size) skip = e.size;
        }
        p->line_bytes += e.size;
        put_decoded(s, &p->shown, e.bytes + skip, e.size - skip);
        break;
    }
    case EV_LINES: show_lines(p, e.bytes, e.size); break;
    case EV_LINE_END:
        put_decoded_end(s, &p->shown);
        // A line without CR is the text's last; an empty one is only the
        // end of a text whose last line had its CR.
        if (p->line_control || p->line_area || p->line_bytes > 0) {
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

void hold(Printer* p, const Event& e) {
    HeldEvent h{e, p->held_bytes.size()};
    if (e.kind == EV_BYTES || e.kind == EV_LINES) {
        p->held_bytes.append(reinterpret_cast<const char*>(e.bytes), e.size);
        h.event.bytes = nullptr;  // valid only until the decoder is fed again
    }
    p->held_cost += sizeof h + e.size + e.problem.size();
    p->held.push_back(std::move(h));
}

// Shows what is held, by the set as it is now, which the message keeps.
void release(Printer* p, const Decoder& d) {
    if (!p->holding) return;
    p->holding = false;
    p->set_fixed = true;
    std::vector<HeldEvent> held;
    held.swap(p->held);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p->held_bytes.data());
    for (HeldEvent& h : held) {
        if (h.event.kind == EV_BYTES || h.event.kind == EV_LINES) h.event.bytes = bytes + h.bytes_at;
        show(p, d, h.event);
    }
    p->held_bytes.clear();
    p->held_cost = 0;
}

void forget_held(Printer* p) {
    p->holding = false;
    p->held.clear();
    p->held_bytes.clear();
    p->held_cost = 0;
    p->set = TextSet{};
    p->set_fixed = false;
}

}  // namespace

void text_file_begin(Printer* p) {
    forget_held(p);
    if (p->files > 1) sink_put(p->sink, "\n");
    sink_put(p->sink, "File ");
    put_name(p, p->name);
    sink_put(p->sink, "\n");
}

void text_event(Printer* p, const Decoder& d, const Event& e) {
    if (!reads_chrs(*p)) {
        show(p, d, e);
        return;
    }
    if (e.kind == EV_MESSAGE) {
        release(p, d);
        p->holding = true;
    }
    follow_chrs(p, e);
    if (!p->holding) {
        show(p, d, e);
        return;
    }
    hold(p, e);
    if (p->set_fixed || p->held_cost > TEXT_HOLD_LIMIT) release(p, d);
}

void text_file_end(Printer* p, const Decoder& d, const std::string& read_error) {
    Sink* s = p->sink;
    release(p, d);
    if (!read_error.empty()) {
        put_name(p, p->name);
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
    forget_held(p);
    if (p->files > 1) sink_put(p->sink, "\n");
    put_name(p, p->name);
    sink_put(p->sink, ": " + error + "\n");
}

}  // namespace wrapit
