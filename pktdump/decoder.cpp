// wrapit: MIT License, see LICENSE.
// The decoder's states, one for each part of the packet, and what it checks in
// each. Fixed-size parts are gathered in a small buffer, zero-terminated
// fields up to FIELD_HORIZON bytes, and the text is handed on as it comes:
// of each line only its head is kept, and the control lines that give the
// message's addresses are read. A posting's own lines are echomail.cpp's.
#include "pktdump/decoder.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "packet/lines.h"
#include "pktdump/echomail.h"
#include "pktdump/problems.h"
#include "pktdump/scan.h"

namespace wrapit {

namespace {

void consume(Decoder* d, std::size_t n) {
    if (n == 0) return;  // nothing may have been fed at all
    d->in += n;
    d->in_left -= n;
    d->offset += n;
}

// Hands the n bytes in front, at p, out as an event of kind, and takes them.
void give_bytes(Decoder* d, Event* event, EventKind kind, const std::uint8_t* p, std::size_t n) {
    event->kind = kind;
    event->offset = d->offset;
    event->bytes = p;
    event->size = n;
    consume(d, n);
}

void push(Decoder* d, EventKind kind, std::uint64_t offset) {
    Event e;
    e.kind = kind;
    e.offset = offset;
    d->queue.push_back(std::move(e));
}

void begin_part(Decoder* d, DecoderState state) {
    d->state = state;
    std::memset(d->fixed, 0, sizeof d->fixed);  // a part cut short reads as zeros
    d->fixed_have = 0;
    d->part_offset = d->offset;
}

// Copies fed bytes into the part buffer until it holds want. Returns whether
// it does.
bool gather(Decoder* d, std::size_t want) {
    std::size_t n = want - d->fixed_have;
    if (n > d->in_left) n = d->in_left;
    if (n == 0) return d->fixed_have == want;
    std::memcpy(d->fixed + d->fixed_have, d->in, n);
    d->fixed_have += n;
    consume(d, n);
    return d->fixed_have == want;
}

void go_done(Decoder* d) {
    if (d->after_end > 0) {
        problem(d, d->after_end_offset,
                number_text(d->after_end) + (d->after_end == 1 ? " byte" : " bytes") + " after the packet end");
    }
    d->state = DS_DONE;
}

void check_header(Decoder* d) {
    const PacketHeader& f = d->header.fields;
    if (f.packet_type != PACKET_TYPE) {
        problem(d, PKT_PACKET_TYPE, "the packet type is " + number_text(f.packet_type) + ", not 2");
    }
    if (d->header.format != FORMAT_TYPE_2_2 && f.capability != swapped_copy(f)) {
        char text[96];
        std::snprintf(text, sizeof text, "the capability word 0x%04x does not match its byte-swapped copy 0x%04x",
                      unsigned{f.capability}, unsigned{f.capability_copy});
        problem(d, PKT_CAPABILITY, text);
    }
    if (d->header.format != FORMAT_TYPE_2_2 && !header_date_ok(f.month, f.day, f.hour, f.minute, f.second)) {
        problem(d, PKT_YEAR, "the header's date and time are out of range");
    }
}

bool step_header(Decoder* d) {
    if (!gather(d, PACKET_HEADER_SIZE) && !d->finished) return false;
    HeaderInfo& h = d->header;
    std::memcpy(h.bytes, d->fixed, PACKET_HEADER_SIZE);  // zero past a short file's end
    h.size = d->fixed_have;
    read_packet_header(&h);
    push(d, EV_HEADER, 0);
    if (h.size < PACKET_HEADER_SIZE) {
        problem(d, h.size, "the file ends inside the packet header, after " + number_text(h.size) + " of its " +
                              number_text(PACKET_HEADER_SIZE) + " bytes");
        go_done(d);
        return true;
    }
    check_header(d);
    begin_part(d, DS_MESSAGE_TYPE);
    return true;
}

// The message's zones and points, from INTL, FMPT and TOPT where the
// leading control lines gave them.
void push_addresses(Decoder* d) {
    MessageInfo& m = d->message;
    m.origin = {d->intl_seen ? d->intl_orig.zone : d->header.origin.zone, m.header.orig_net, m.header.orig_node,
                d->fmpt_seen ? d->fmpt : std::uint16_t{0}};
    m.destination = {d->intl_seen ? d->intl_dest.zone : d->header.destination.zone, m.header.dest_net,
                     m.header.dest_node, d->topt_seen ? d->topt : std::uint16_t{0}};
    d->addresses_known = true;
    push(d, EV_ADDRESSES, d->offset);
}

void push_message(Decoder* d) {
    push(d, EV_MESSAGE, d->message.offset);
    for (Event& e : d->held) d->queue.push_back(std::move(e));
    d->held.clear();
}

// The file ended inside the message's fixed part.
void end_in_fixed_part(Decoder* d, const char* part) {
    held_problem(d, d->offset, "the file ends inside the " + std::string(part) + " of " + message_name(d));
    d->message.text_offset = d->offset;
    push_message(d);
    push_addresses(d);
    d->message.ended = false;
    d->message.end_offset = d->offset;
    push(d, EV_TEXT_END, d->offset);
    go_done(d);
}

bool step_message_type(Decoder* d) {
    if (!gather(d, MSG_ORIG_NODE)) {  // the message type alone
        if (!d->finished) return false;
        if (d->fixed_have == 1) {
            problem(d, d->offset, "the packet end is cut short: the file ends after one of its two zero bytes");
        } else {
            problem(d, d->offset, std::string("the packet end is missing: the file ends after the ") +
                                      (d->messages == 0 ? "packet header" : "last message"));
        }
        go_done(d);
        return true;
    }
    std::uint16_t type = get_u16le(d->fixed);
    if (type == 0) {
        push(d, EV_PACKET_END, d->part_offset);
        d->state = DS_AFTER_END;
        d->after_end_offset = d->offset;
        return true;
    }
    MessageInfo& m = d->message;
    m = MessageInfo{};
    m.seen_by_whole = m.path_whole = true;
    m.number = ++d->messages;
    m.offset = d->part_offset;
    m.header.message_type = type;
    d->intl_seen = d->fmpt_seen = d->topt_seen = false;
    d->addresses_known = false;
    d->reported = 0;
    d->line_open = false;
    d->text_start = false;
    d->end = PostingEnd{};
    d->lf_count = 0;
    if (type != PACKET_TYPE) held_problem(d, m.offset, "the message type is " + number_text(type) + ", not 2");
    begin_part(d, DS_MESSAGE_HEADER);
    return true;
}

bool step_message_header(Decoder* d) {
    // The type was read on its own, to tell a message from the packet end.
    bool whole = gather(d, MESSAGE_HEADER_SIZE - MSG_ORIG_NODE);
    MessageHeader& h = d->message.header;
    std::uint8_t bytes[MESSAGE_HEADER_SIZE];
    put_u16le(bytes + MSG_TYPE, h.message_type);
    std::memcpy(bytes + MSG_ORIG_NODE, d->fixed, MESSAGE_HEADER_SIZE - MSG_ORIG_NODE);  // zero past a short file's end
    load_message_header(bytes, &h);
    if (!whole) {
        if (!d->finished) return false;
        end_in_fixed_part(d, "message header");
        return true;
    }
    begin_part(d, DS_DATE);
    return true;
}

void begin_field(Decoder* d, DecoderState state, std::string* field) {
    begin_part(d, state);
    d->field = field;
}

bool step_date(Decoder* d) {
    bool whole = gather(d, DATE_FIELD_SIZE);
    if (!whole && !d->finished) return false;
    d->message.date = text_before_zero(d->fixed, d->fixed_have);
    if (!whole) {
        end_in_fixed_part(d, "date field");
        return true;
    }
    if (!date_field_ok(d->fixed)) {
        held_problem(d, d->part_offset, "the date field is not 19 characters \"DD Mon YY  HH:MM:SS\" and a zero byte");
    }
    begin_field(d, DS_TO_NAME, &d->message.to_name);
    return true;
}

struct FieldRule {
    const char* name;
    std::size_t limit;  // characters, without the zero byte
    DecoderState next;
};

FieldRule field_rule(DecoderState state) {
    switch (state) {
    case DS_TO_NAME: return {"to name", NAME_LIMIT, DS_FROM_NAME};
    case DS_FROM_NAME: return {"from name", NAME_LIMIT, DS_SUBJECT};
    default: return {"subject", SUBJECT_LIMIT, DS_TEXT};
    }
}

void begin_text(Decoder* d) {
    d->message.text_offset = d->offset;
    push_message(d);
    begin_part(d, DS_TEXT);
    d->text_start = true;
    d->key_have = 0;
    d->key_control = false;
}

bool step_field(Decoder* d) {
    FieldRule rule = field_rule(d->state);
    std::string& field = *d->field;
    std::size_t room = FIELD_HORIZON - field.size();
    std::size_t n = d->in_left < room ? d->in_left : room;
    const void* zero = n > 0 ? std::memchr(d->in, 0, n) : nullptr;
    bool found = zero != nullptr;
    if (found) n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - d->in);
    if (n > 0) field.append(reinterpret_cast<const char*>(d->in), n);
    consume(d, n);
    if (found) {
        consume(d, 1);
        if (field.size() > rule.limit) {
            held_problem(d, d->part_offset,
                         "the " + std::string(rule.name) + " is " + number_text(field.size()) +
                             " characters, over " + number_text(rule.limit));
        }
    } else if (field.size() == FIELD_HORIZON) {
        held_problem(d, d->part_offset,
                     "the " + std::string(rule.name) + " has no zero byte in its first " +
                         number_text(FIELD_HORIZON) + " bytes");
    } else {
        if (!d->finished) return false;
        end_in_fixed_part(d, rule.name);
        return true;
    }
    if (rule.next == DS_TEXT) {
        begin_text(d);
    } else {
        begin_field(d, rule.next, rule.next == DS_FROM_NAME ? &d->message.from_name : &d->message.subject);
    }
    return true;
}

// A MSGID line: its value kept, checked, and looked up among the packet's.
void msgid_line(Decoder* d, bool whole) {
    const std::string& line = d->line_head;
    MessageInfo& m = d->message;
    std::uint64_t at = d->line_offset;
    if (m.has_msgid) {
        control_problem(d, REPORTED_SECOND_MSGID, at, "a second MSGID line in " + message_name(d));
        return;
    }
    m.has_msgid = true;
    // A line with the keyword but not the whole opening still gives its
    // value, which the JSON form shows.
    std::size_t from = MSGID_KEYWORD.size();
    if (from < line.size() && line[from] == ':') ++from;
    if (from < line.size() && line[from] == ' ') ++from;
    m.msgid = line.substr(from, CONTROL_KEEP);
    if (!whole || !begins_with(line, MSGID_LINE) || !msgid_ok(m.msgid)) {
        control_problem(d, REPORTED_MSGID, at,
                        "a malformed MSGID line: not \"MSGID: \", an address, a blank and 8 hexadecimal digits");
        return;
    }
    std::uint32_t first = msgid_remember(&d->msgids, m.msgid, m.number);
    if (first != 0) control_problem(d, REPORTED_MSGID, at, "the same MSGID as message " + number_text(first));
}

// An INTL line: checked, and its zones taken while the addresses are not
// known yet.
void intl_line(Decoder* d, bool whole) {
    const std::string& line = d->line_head;
    FidoAddress dest{}, orig{};
    if (!whole || !begins_with(line, INTL_LINE) || !parse_intl(line.substr(INTL_LINE.size()), &dest, &orig)) {
        control_problem(d, REPORTED_INTL, d->line_offset,
                        "a malformed INTL line: not \"INTL \", zone:net/node, a blank and zone:net/node");
    } else if (!d->addresses_known && !d->intl_seen) {
        d->intl_seen = true;
        d->intl_dest = dest;
        d->intl_orig = orig;
    }
}

// An FMPT line (from) or a TOPT line: checked, and its point taken as INTL's
// zones are.
void point_line(Decoder* d, bool whole, bool from) {
    const std::string& line = d->line_head;
    std::string_view opening = from ? FMPT_LINE : TOPT_LINE;
    std::uint16_t point = 0;
    if (!whole || !begins_with(line, opening) || !parse_point(line.substr(opening.size()), &point)) {
        control_problem(d, from ? REPORTED_FMPT : REPORTED_TOPT, d->line_offset,
                        "a malformed " + std::string(from ? FMPT_KEYWORD : TOPT_KEYWORD) +
                            " line: not a blank and a point number");
    } else if (!d->addresses_known && from && !d->fmpt_seen) {
        d->fmpt_seen = true;
        d->fmpt = point;
    } else if (!d->addresses_known && !from && !d->topt_seen) {
        d->topt_seen = true;
        d->topt = point;
    }
}

// Checks the control line that just ended, and takes what it says about the
// message's addresses while the text is still in its leading control lines.
void check_control_line(Decoder* d) {
    const std::string& line = d->line_head;
    bool whole = d->line_size <= CONTROL_KEEP;
    if (keyword_is(line, MSGID_KEYWORD)) {
        msgid_line(d, whole);
    } else if (keyword_is(line, INTL_KEYWORD)) {
        intl_line(d, whole);
    } else if (keyword_is(line, FMPT_KEYWORD)) {
        point_line(d, whole, true);
    } else if (keyword_is(line, TOPT_KEYWORD)) {
        point_line(d, whole, false);
    }
}

// Bytes of the current line: its head kept for a control line and for any
// line of a posting, and a posting's SEEN-BY or PATH list read.
void line_piece(Decoder* d, const std::uint8_t* p, std::size_t n) {
    bool posting = d->message.posting;
    if (!d->line_control && !posting) return;
    std::size_t room = CONTROL_KEEP + 1 - d->line_head.size();  // one more tells a longer line
    std::size_t kept = n < room ? n : room;
    d->line_head.append(reinterpret_cast<const char*>(p), kept);
    d->line_size += n;
    if (posting && !d->line_area) posting_line_bytes(d, p, n, kept);
}

void end_line(Decoder* d, bool cr) {
    push(d, EV_LINE_END, d->offset);
    d->queue.back().cr = cr;
    d->line_open = false;
    if (d->line_area) {
        check_area_line(d);
        return;
    }
    if (d->line_control) check_control_line(d);
    if (d->message.posting) posting_line_end(d);
}

// The text is over: at its zero byte (ended), or at the end of the file.
void end_text(Decoder* d, bool ended) {
    if (!d->addresses_known) push_addresses(d);
    MessageInfo& m = d->message;
    m.ended = ended;
    m.end_offset = d->offset;
    push(d, EV_TEXT_END, d->offset);
    if (d->lf_count == 1) {
        message_problem(d, d->first_lf, "an LF in the text of " + message_name(d) + ", whose lines end with CR");
    } else if (d->lf_count > 1) {
        message_problem(d, d->first_lf,
                number_text(d->lf_count) + " LF bytes in the text of " + message_name(d) +
                    ", whose lines end with CR; the first is here");
    }
    if (!ended) {
        message_problem(d, d->offset, "the file ends inside the text of " + message_name(d) + ", before its zero byte");
        go_done(d);
        return;
    }
    if (m.posting) posting_text_end(d);
    consume(d, 1);
    begin_part(d, DS_MESSAGE_TYPE);
}

enum TextStep {
    TEXT_NEED_BYTES,  // every fed byte is used
    TEXT_ON,          // events queued or the state changed
    TEXT_PIECE,       // *event holds bytes of the line, or whole lines
};

// Reads as many of the text's first bytes as match its AREA key, AREA_LINE
// with or without a CONTROL_BYTE before it, so that the first line is known for
// the AREA line before it is given. Returns false when it needs more bytes.
bool match_area_key(Decoder* d) {
    const std::size_t size = AREA_LINE.size();
    for (;;) {
        std::size_t at = d->key_have - (d->key_control ? 1 : 0);
        if (at == size) return true;
        if (d->in_left == 0) return d->finished;
        std::uint8_t c = d->in[0];
        if (d->key_have == 0 && c == CONTROL_BYTE) {
            d->key_control = true;
        } else if (c != static_cast<std::uint8_t>(AREA_LINE[at])) {
            return true;
        }
        ++d->key_have;
        consume(d, 1);
    }
}

// A line begins: at the end of the file as at the zero byte, the text's last
// line is the one after its last CR, empty or not.
TextStep begin_line(Decoder* d) {
    if (d->in_left == 0 && !d->finished) return TEXT_NEED_BYTES;
    if (d->text_start && !match_area_key(d)) return TEXT_NEED_BYTES;
    std::size_t matched = d->key_have;
    bool soh_read = d->key_control;  // the match took the line's 0x01
    std::size_t key_bytes = matched - (soh_read ? 1 : 0);
    bool area = d->text_start && key_bytes == AREA_LINE.size();
    bool empty = matched == 0 && (d->in_left == 0 || d->in[0] == 0);
    bool control = soh_read || (matched == 0 && !empty && d->in[0] == CONTROL_BYTE);
    d->text_start = false;
    d->key_have = 0;
    d->key_control = false;
    d->line_offset = d->offset - matched;
    d->line_control = control;
    d->line_area = area;
    d->line_head.clear();
    d->line_size = 0;
    d->line_list = LIST_UNKNOWN;
    if (area) d->message.posting = true;
    if (!control && !area && !d->addresses_known) push_addresses(d);
    push(d, EV_LINE, d->line_offset);
    d->queue.back().control = control;
    d->queue.back().area = area;
    if (empty) {  // the text ends with an empty line
        end_line(d, false);
        end_text(d, d->in_left > 0);
        return TEXT_ON;
    }
    d->line_open = true;
    if (control && !soh_read) consume(d, 1);
    if (key_bytes > 0) {
        // The bytes matched are the key's own, which stay where they are.
        Event e;
        e.kind = EV_BYTES;
        e.offset = d->line_offset + (control ? 1 : 0);
        e.bytes = reinterpret_cast<const std::uint8_t*>(AREA_LINE.data());
        e.size = key_bytes;
        line_piece(d, e.bytes, e.size);
        d->queue.push_back(e);
    }
    return TEXT_ON;
}

// Whether a whole line of a posting's text, its bytes before the CR, says
// nothing of the posting's end: it opens with none of the keys of its
// tearline, origin line and SEEN-BY lines. Such a line does no more than
// make the last line of text no origin line and no tearline.
bool quiet_posting_line(const std::uint8_t* line, std::size_t size) {
    static constexpr std::string_view keys[] = {TEARLINE_KEY, ORIGIN_KEY, SEEN_BY_KEYWORD};
    if (size == 0) return true;
    for (std::string_view key : keys) {
        // The first byte alone tells most lines from every key.
        if (line[0] == static_cast<std::uint8_t>(key[0]) && size >= key.size() &&
            std::memcmp(line, key.data(), key.size()) == 0) {
            return false;
        }
    }
    return true;
}

// Takes the whole lines of the text that the fed bytes hold, up to the last
// CR before a zero byte, a 0x01 that begins a line, a posting's line that
// may tell of its end, or the end of what is fed, as one EV_LINES: of a
// netmail none of them is checked, of a posting they are plain text, so
// the decoder only counts their LFs. Returns false when not one whole line
// is there.
bool take_lines(Decoder* d, Event* event) {
    const std::uint8_t* p = d->in;
    std::size_t n = d->in_left;
    std::size_t end = 0;  // past the last CR
    // LFs of the line after it, counted only once its CR comes: a line cut
    // short by the end of what is fed is read again, LFs and all.
    std::uint64_t lfs = 0;
    std::uint64_t first_lf = 0;
    bool posting = d->message.posting;
    bool text = false;  // a line with bytes taken
    MarkReader marks;
    marks_of_text(&marks, p, n);
    for (;;) {
        std::size_t i = mark_next(&marks);
        if (i == n) break;
        std::uint8_t c = p[i];
        if (c == '\r') {
            if (posting && !quiet_posting_line(p + end, i - end)) break;
            if (lfs > 0 && d->lf_count == 0) d->first_lf = first_lf;
            d->lf_count += lfs;
            lfs = 0;
            text = text || i > end;
            end = i + 1;
        } else if (c == '\n') {
            if (lfs++ == 0) first_lf = d->offset + i;
        } else if (c != CONTROL_BYTE || i == end) {
            break;  // the text's zero byte, or a control line (a 0x01 inside a line is text)
        }
    }
    if (end == 0) return false;
    if (posting && text) d->end.last_origin = d->end.last_tear = false;
    give_bytes(d, event, EV_LINES, p, end);
    return true;
}

TextStep step_text(Decoder* d, Event* event) {
    if (!d->line_open) {
        // Only where a line's events would say no more than its bytes: the
        // first line, the control lines that open the text, and a posting's
        // lines after its SEEN-BY or PATH lines are read one by one.
        if (d->runs && !d->text_start && d->addresses_known && !d->end.trailer && take_lines(d, event)) {
            return TEXT_PIECE;
        }
        return begin_line(d);
    }
    std::size_t n = 0;
    const std::uint8_t* p = d->in;
    for (;;) {
        n += scan_text(p + n, d->in_left - n);
        if (n == d->in_left || p[n] == '\r' || p[n] == 0) break;
        if (p[n] == '\n' && d->lf_count++ == 0) d->first_lf = d->offset + n;
        ++n;  // a 0x01 inside a line
    }
    if (n > 0) {
        line_piece(d, p, n);
        give_bytes(d, event, EV_BYTES, p, n);
        return TEXT_PIECE;
    }
    if (d->in_left == 0) {
        if (!d->finished) return TEXT_NEED_BYTES;
        end_line(d, false);
        end_text(d, false);
    } else if (p[0] == '\r') {
        consume(d, 1);
        end_line(d, true);
    } else {
        end_line(d, false);
        end_text(d, true);
    }
    return TEXT_ON;
}

bool step_after_end(Decoder* d) {
    d->after_end += d->in_left;
    consume(d, d->in_left);
    if (!d->finished) return false;
    go_done(d);
    return true;
}

}  // namespace

void decoder_init(Decoder* decoder) {
    *decoder = Decoder{};
}

void decoder_feed(Decoder* d, const std::uint8_t* bytes, std::size_t count) {
    if (d->finished) return;
    d->in = bytes;
    d->in_left = count;
}

void decoder_finish(Decoder* d) { d->finished = true; }

EventKind decoder_next(Decoder* d, Event* event) {
    for (;;) {
        if (!d->queue.empty()) {
            *event = std::move(d->queue.front());
            d->queue.pop_front();
            return event->kind;
        }
        bool progress = true;
        switch (d->state) {
        case DS_HEADER: progress = step_header(d); break;
        case DS_MESSAGE_TYPE: progress = step_message_type(d); break;
        case DS_MESSAGE_HEADER: progress = step_message_header(d); break;
        case DS_DATE: progress = step_date(d); break;
        case DS_TO_NAME:
        case DS_FROM_NAME:
        case DS_SUBJECT: progress = step_field(d); break;
        case DS_TEXT: {
            TextStep step = step_text(d, event);
            if (step == TEXT_PIECE) return event->kind;
            progress = step == TEXT_ON;
            break;
        }
        case DS_AFTER_END: progress = step_after_end(d); break;
        case DS_DONE:
            *event = Event{};
            event->kind = EV_DONE;
            event->offset = d->offset;
            return EV_DONE;
        }
        if (!progress) {
            *event = Event{};
            event->kind = EV_NEED_BYTES;
            event->offset = d->offset;
            return EV_NEED_BYTES;
        }
    }
}

}  // namespace wrapit
