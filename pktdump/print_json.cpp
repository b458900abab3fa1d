// wrapit: MIT License, see LICENSE.
// The JSON form: one object for each packet, its messages in an array, each
// message's text as the array of its lines (the text split at every CR), and
// the problems of each message in that message, the others in the packet.
// Every byte string goes through put_json_bytes; where the message's CHRS
// names a known set, its names, subject and lines are given decoded too
// (put_json_text), after its lines, once the set is known. A posting has its
// area and its SEEN-BY and PATH entries.
#include <cinttypes>
#include <cstring>

#include "packet/lines.h"
#include "platform/platform.h"
#include "pktdump/print.h"
#include "pktdump/scan.h"

namespace wrapit {

namespace {

// Bytes of a text read again at a time.
constexpr std::size_t REREAD_BLOCK = 64 * 1024;

void key(Sink* s, const char* indent, const char* name) { sink_format(s, "%s\"%s\": ", indent, name); }

void number(Sink* s, const char* indent, const char* name, std::uint64_t value, bool more = true) {
    sink_format(s, "%s\"%s\": %" PRIu64 "%s\n", indent, name, value, more ? "," : "");
}

void string(Sink* s, const char* indent, const char* name, const std::string& bytes, bool more = true) {
    key(s, indent, name);
    put_json_string(s, bytes);
    sink_put(s, more ? ",\n" : "\n");
}

void null_value(Sink* s, const char* indent, const char* name) {
    key(s, indent, name);
    sink_put(s, "null,\n");
}

// The header's fields as its layout names them, the password left out.
void fields(Sink* s, const HeaderInfo& h) {
    const char* in = "      ";
    const PacketHeader& f = h.fields;
    sink_put(s, "    \"fields\": {\n");
    number(s, in, "orig_node", f.orig_node);
    number(s, in, "dest_node", f.dest_node);
    if (h.format == FORMAT_TYPE_2_2) {
        number(s, in, "orig_point", get_u16le(h.bytes + PKT22_ORIG_POINT));
        number(s, in, "dest_point", get_u16le(h.bytes + PKT22_DEST_POINT));
        string(s, in, "reserved", std::string(reinterpret_cast<const char*>(h.bytes + PKT22_RESERVED), PKT22_TEXT_SIZE));
        number(s, in, "sub_version", f.baud);
        number(s, in, "packet_type", f.packet_type);
        number(s, in, "orig_net", f.orig_net);
        number(s, in, "dest_net", f.dest_net);
        number(s, in, "product_code", f.product_code_low);
        number(s, in, "revision", f.major_revision);
        number(s, in, "orig_zone", f.orig_zone);
        number(s, in, "dest_zone", f.dest_zone);
        string(s, in, "orig_domain", std::string(reinterpret_cast<const char*>(h.bytes + PKT22_ORIG_DOMAIN), PKT22_TEXT_SIZE));
        string(s, in, "dest_domain", std::string(reinterpret_cast<const char*>(h.bytes + PKT22_DEST_DOMAIN), PKT22_TEXT_SIZE));
        number(s, in, "product_data", f.product_data, false);
    } else {
        number(s, in, "year", f.year);
        number(s, in, "month", f.month);
        number(s, in, "day", f.day);
        number(s, in, "hour", f.hour);
        number(s, in, "minute", f.minute);
        number(s, in, "second", f.second);
        number(s, in, "baud", f.baud);
        number(s, in, "packet_type", f.packet_type);
        number(s, in, "orig_net", f.orig_net);
        number(s, in, "dest_net", f.dest_net);
        number(s, in, "product_code_low", f.product_code_low);
        number(s, in, "major_revision", f.major_revision);
        number(s, in, "orig_zone", f.orig_zone);
        number(s, in, "dest_zone", f.dest_zone);
        number(s, in, "aux_net", f.aux_net);
        number(s, in, "capability_copy", f.capability_copy);
        number(s, in, "product_code_high", f.product_code_high);
        number(s, in, "minor_revision", f.minor_revision);
        number(s, in, "capability_word", f.capability);
        number(s, in, "orig_zone2", f.orig_zone2);
        number(s, in, "dest_zone2", f.dest_zone2);
        number(s, in, "orig_point", f.orig_point);
        number(s, in, "dest_point", f.dest_point);
        number(s, in, "product_data", f.product_data, false);
    }
    sink_put(s, "    }\n");
}

void header(Printer* p, const HeaderInfo& h) {
    Sink* s = p->sink;
    const char* in = "    ";
    const PacketHeader& f = h.fields;
    sink_put(s, "  \"header\": {\n");
    number(s, in, "size", h.size);
    number(s, in, "packet_type", f.packet_type);
    string(s, in, "format", format_name(h.format));
    if (h.format != FORMAT_TYPE_2_2) {
        number(s, in, "capability_word", f.capability);
        number(s, in, "capability_copy", f.capability_copy);
    }
    string(s, in, "origin", address_text(h.origin, h.origin_domain));
    string(s, in, "destination", address_text(h.destination, h.destination_domain));
    if (h.format != FORMAT_TYPE_2_2) {
        string(s, in, "date", header_date_text(h));
    } else {
        null_value(s, in, "date");
    }
    number(s, in, "product_code", h.product_code);
    string(s, in, "revision", revision_text(h));
    string(s, in, "password", h.password.empty() ? "none" : "set");
    if (p->options.show_password) string(s, in, "password_bytes", h.password);
    fields(s, h);
    sink_put(s, "  },\n  \"messages\": [");
    p->messages_open = true;
    p->first_message = true;
}

void problems(Sink* s, const char* indent, const std::vector<Event>& list) {
    sink_format(s, "%s\"problems\": [", indent);
    for (std::size_t i = 0; i < list.size(); ++i) {
        sink_format(s, "%s\n%s  {\"offset\": %" PRIu64 ", \"text\": ", i == 0 ? "" : ",", indent, list[i].offset);
        put_json_string(s, list[i].problem);
        sink_put(s, "}");
    }
    if (!list.empty()) sink_format(s, "\n%s", indent);
    sink_put(s, "]");
}

void close_message(Printer* p) {
    if (!p->message_open) return;
    problems(p->sink, "      ", p->message_problems);
    sink_put(p->sink, "\n    }");
    p->message_problems.clear();
    p->message_open = false;
}

void close_messages(Printer* p) {
    if (!p->messages_open) return;
    close_message(p);
    sink_put(p->sink, p->first_message ? "],\n" : "\n  ],\n");
    p->messages_open = false;
}

void message(Printer* p, const MessageInfo& m) {
    Sink* s = p->sink;
    const char* in = "      ";
    close_message(p);
    sink_put(s, p->first_message ? "\n    {\n" : ",\n    {\n");
    p->first_message = false;
    number(s, in, "number", m.number);
    number(s, in, "offset", m.offset);
    number(s, in, "type", m.header.message_type);
    number(s, in, "orig_node", m.header.orig_node);
    number(s, in, "dest_node", m.header.dest_node);
    number(s, in, "orig_net", m.header.orig_net);
    number(s, in, "dest_net", m.header.dest_net);
    number(s, in, "attributes", m.header.attributes);
    key(s, in, "attribute_names");
    sink_put(s, "[");
    bool first = true;
    for (int bit = 0; bit < 16; ++bit) {
        if ((m.header.attributes & (1u << bit)) == 0) continue;
        sink_format(s, "%s\"%s\"", first ? "" : ", ", ATTRIBUTE_NAMES[bit]);
        first = false;
    }
    sink_put(s, "],\n");
    number(s, in, "cost", m.header.cost);
    string(s, in, "date", m.date);
    string(s, in, "to_name", m.to_name);
    string(s, in, "from_name", m.from_name);
    string(s, in, "subject", m.subject);
    number(s, in, "text_offset", m.text_offset);
    key(s, in, "lines");
    sink_put(s, "[");
    p->first_line = true;
    p->message_open = true;
}

void decoded(Sink* s, const char* indent, const char* name, const TextSet& set, const std::string& bytes) {
    key(s, indent, name);
    sink_put(s, "\"", 1);
    put_json_text(s, set, bytes);
    sink_put(s, "\",\n", 3);
}

// Where the decoded lines of a text given in pieces stand.
struct TextLines {
    bool first = true;  // no line begun yet
    bool open = false;  // a line is begun and not ended
};

// The next count bytes of a text as decoded lines, a CR ending each; the
// last line stays open, for the caller to close.
void lines_piece(Printer* p, TextLines* lines, const std::uint8_t* bytes, std::size_t count) {
    static const LineFrame frame = line_frame("\",\n        \"", 12, false);
    Sink* s = p->sink;
    if (!lines->open) sink_put(s, lines->first ? "\n        \"" : ",\n        \"");
    lines->first = false;
    lines->open = true;
    put_json_text_lines(s, p->set, bytes, count, frame);
}

// Reads the text at offset, Printer::text_size bytes, from the second
// handle into lines, a block at a time. A file that gives less (it changed
// while it was shown) gives the lines it still holds.
void reread_lines(Printer* p, std::uint64_t offset, TextLines* lines) {
    if (offset < p->reread_at) return;  // messages come in order: never so
    std::vector<std::uint8_t>& block = p->reread_block;
    block.resize(REREAD_BLOCK);
    std::uint64_t skip = offset - p->reread_at;
    std::size_t left = p->text_size;
    while (skip > 0 || left > 0) {
        std::size_t want = skip > 0 ? static_cast<std::size_t>(skip < block.size() ? skip : block.size())
                                    : (left < block.size() ? left : block.size());
        long long n = file_read(p->reread, block.data(), want);
        if (n <= 0) return;
        std::size_t got = static_cast<std::size_t>(n);
        p->reread_at += got;
        if (skip > 0) {
            skip -= got;
            continue;
        }
        lines_piece(p, lines, block.data(), got);
        left -= got;
    }
}

// The keys of the decoded strings, null where no set is known.
void decoded_keys(Printer* p, const MessageInfo& m) {
    Sink* s = p->sink;
    const char* in = "      ";
    if (!set_known(p->set)) {
        for (const char* name : {"chrs", "to_name_text", "from_name_text", "subject_text", "lines_text"}) {
            null_value(s, in, name);
        }
        return;
    }
    string(s, in, "chrs", p->set.identifier);
    decoded(s, in, "to_name_text", p->set, m.to_name);
    decoded(s, in, "from_name_text", p->set, m.from_name);
    decoded(s, in, "subject_text", p->set, m.subject);
    if (!p->text_keeping) {
        null_value(s, in, "lines_text");
        return;
    }
    key(s, in, "lines_text");
    sink_put(s, "[");
    if (!p->first_line) {
        // One line for each of "lines": the text split at its CRs.
        TextLines lines;
        if (p->text_counted) {
            reread_lines(p, m.text_offset, &lines);
        } else {
            lines_piece(p, &lines, reinterpret_cast<const std::uint8_t*>(p->text_kept.data()), p->text_kept.size());
        }
        lines_piece(p, &lines, nullptr, 0);  // an empty text is one empty line
        sink_put(s, "\"\n      ");
    }
    sink_put(s, "],\n");
}

// A posting's SEEN-BY or PATH entries as "net/node" strings; null for a
// message that is no posting, or whose list was too long to keep whole.
void node_list(Sink* s, const char* indent, const char* name, bool known, const std::vector<NetNode>& entries) {
    if (!known) {
        null_value(s, indent, name);
        return;
    }
    key(s, indent, name);
    sink_put(s, "[");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        sink_format(s, "%s\"%u/%u\"", i == 0 ? "" : ", ", unsigned{entries[i].net}, unsigned{entries[i].node});
    }
    sink_put(s, "],\n");
}

void stop_keeping(Printer* p) {
    p->text_keeping = false;
    p->text_counted = false;
    std::string().swap(p->text_kept);
}

// A kept text past this many bytes is given room for JSON_TEXT_LIMIT at
// once: grown by doubling, it would hold its old room and its new one, half
// as large again, while its bytes are copied.
constexpr std::size_t KEPT_GROWN = 64 * 1024;

// Keeps bytes of the text for "lines_text" while it may be wanted.
void keep_text(Printer* p, const char* bytes, std::size_t count) {
    if (!p->text_keeping) return;
    std::size_t size = p->text_size + count;
    if (size > JSON_TEXT_LIMIT) {
        stop_keeping(p);
        return;
    }
    p->text_size = size;
    if (p->text_counted) return;
    if (size > KEPT_GROWN && size > p->text_kept.capacity()) p->text_kept.reserve(JSON_TEXT_LIMIT);
    p->text_kept.append(bytes, count);
}

void text_end(Printer* p, const MessageInfo& m) {
    Sink* s = p->sink;
    const char* in = "      ";
    sink_put(s, p->first_line ? "],\n" : "\n      ],\n");
    if (reads_chrs(*p)) decoded_keys(p, m);
    string(s, in, "origin", address_text(m.origin, ""));
    string(s, in, "destination", address_text(m.destination, ""));
    if (m.has_msgid) {
        string(s, in, "msgid", m.msgid);
    } else {
        null_value(s, in, "msgid");
    }
    if (m.posting) {
        string(s, in, "area", m.area);
    } else {
        null_value(s, in, "area");
    }
    node_list(s, in, "seen_by", m.posting && m.seen_by_whole, m.seen_by);
    node_list(s, in, "path", m.posting && m.path_whole, m.path);
    if (m.ended) {
        number(s, in, "end_offset", m.end_offset);
    } else {
        null_value(s, in, "end_offset");
    }
}

// What opens a line of "lines": the first, and each after it.
constexpr char FIRST_LINE[] = "\n        \"";
constexpr char NEXT_LINE[] = ",\n        \"";
// A line's end and the next one's opening.
constexpr char NEXT_LINE_CLOSED[] = "\",\n        \"";

// A line of plain ASCII up to this long is put in one step.
constexpr std::size_t LINE_ROOM = 4096;

// Lines from one that needs care on, bytes to end, each ended by its CR,
// in one pass through the byte table.
void json_marked_lines(Printer* p, const std::uint8_t* bytes, std::size_t end) {
    static const LineFrame frame = line_frame(NEXT_LINE_CLOSED, sizeof NEXT_LINE_CLOSED - 1, false);
    sink_put(p->sink, p->first_line ? FIRST_LINE : NEXT_LINE);
    p->first_line = false;
    put_json_byte_lines(p->sink, bytes, end - 1, frame);
    sink_put(p->sink, "\"", 1);
}

// Whole lines, each ended by its CR, as their single events would give
// them; the text they hold is kept at once, CRs between them and all.
// Lines that are plain ASCII throughout go as they are, up to the first
// that needs care: from there on, all go through the byte table at once.
void json_lines(Printer* p, const std::uint8_t* bytes, std::size_t size) {
    Sink* s = p->sink;
    if (!p->first_line) keep_text(p, "\r", 1);
    keep_text(p, reinterpret_cast<const char*>(bytes), size - 1);
    MarkReader marks;
    marks_of_unplain(&marks, bytes, size, '"');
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
        const char* opening = p->first_line ? FIRST_LINE : NEXT_LINE;
        std::size_t head = p->first_line ? sizeof FIRST_LINE - 1 : sizeof NEXT_LINE - 1;
        std::size_t n = line.size;
        p->first_line = false;
        if (n < LINE_ROOM) {
            char* out = sink_room(s, head + n + 1);
            std::memcpy(out, opening, head);
            std::memcpy(out + head, bytes + line.start, n);
            out[head + n] = '"';
        } else {
            sink_put(s, opening, head);
            sink_put(s, reinterpret_cast<const char*>(bytes + line.start), n);
            sink_put(s, "\"", 1);
        }
    }
    if (marked != size) json_marked_lines(p, bytes + marked, size - marked);
}

}  // namespace

void json_file_begin(Printer* p) {
    Sink* s = p->sink;
    if (p->files > 1) sink_put(s, ",\n");
    sink_put(s, "{\n");
    string(s, "  ", "file", p->name);
    p->messages_open = false;
    p->message_open = false;
    p->message_problems.clear();
    p->packet_problems.clear();
}

void json_event(Printer* p, const Decoder& d, const Event& e) {
    Sink* s = p->sink;
    if (reads_chrs(*p)) {
        follow_chrs(p, e);
        // A message whose control lines named no known set has no
        // decoded lines: nothing of it needs keeping.
        if (p->text_keeping && p->set_fixed && !set_known(p->set)) stop_keeping(p);
        // A single-byte set is read a byte at a time: the text can be read
        // again in blocks from the file, and need not be kept.
        if (p->text_keeping && p->set_fixed && p->set.map != nullptr && p->reread >= 0 && !p->text_counted) {
            p->text_counted = true;
            std::string().swap(p->text_kept);
        }
    }
    switch (e.kind) {
    case EV_HEADER: header(p, d.header); break;
    case EV_MESSAGE:
        message(p, d.message);
        p->text_kept.clear();
        p->text_size = 0;
        p->text_counted = false;
        p->text_keeping = reads_chrs(*p);
        break;
    case EV_LINE:
        sink_put(s, p->first_line ? FIRST_LINE : NEXT_LINE);
        if (e.control) sink_put(s, "\\u0001");
        if (!p->first_line) keep_text(p, "\r", 1);
        if (e.control) keep_text(p, &CONTROL_BYTE, 1);
        p->first_line = false;
        break;
    case EV_BYTES:
        put_json_bytes(s, e.bytes, e.size);
        keep_text(p, reinterpret_cast<const char*>(e.bytes), e.size);
        break;
    case EV_LINE_END: sink_put(s, "\""); break;
    case EV_LINES: json_lines(p, e.bytes, e.size); break;
    case EV_TEXT_END: text_end(p, d.message); break;
    case EV_PACKET_END:
        close_messages(p);
        number(s, "  ", "end_offset", e.offset);
        break;
    case EV_PROBLEM:
        if (e.message != 0 && p->message_open) {
            p->message_problems.push_back(e);
        } else {
            p->packet_problems.push_back(e);
        }
        break;
    case EV_DONE:
        if (p->messages_open) {
            close_messages(p);
            null_value(s, "  ", "end_offset");
        }
        break;
    case EV_ADDRESSES:
    case EV_NEED_BYTES: break;
    }
}

void json_file_end(Printer* p, const std::string& read_error, int status) {
    Sink* s = p->sink;
    problems(s, "  ", p->packet_problems);
    sink_put(s, ",\n");
    p->packet_problems.clear();
    if (!read_error.empty()) string(s, "  ", "error", read_error);
    number(s, "  ", "status", static_cast<std::uint64_t>(status), false);
    sink_put(s, p->array ? "}" : "}\n");
}

void json_unreadable(Printer* p, const std::string& error) {
    Sink* s = p->sink;
    if (p->files > 1) sink_put(s, ",\n");
    sink_put(s, "{\n");
    string(s, "  ", "file", p->name);
    string(s, "  ", "error", error);
    number(s, "  ", "status", 2, false);
    sink_put(s, p->array ? "}" : "}\n");
}

}  // namespace wrapit
