// wrapit: MIT License, see LICENSE.
// The decoder's states, one for each part of the packet, and what it checks in
// each. Fixed-size parts are gathered in a small buffer, zero-terminated
// fields up to FIELD_HORIZON bytes, and the text is handed on as it comes.
#include "pktdump/decoder.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace wrapit {

namespace {

std::string number_text(std::uint64_t v) { return std::to_string(v); }

void consume(Decoder* d, std::size_t n) {
    if (n == 0) return;  // nothing may have been fed at all
    d->in += n;
    d->in_left -= n;
    d->offset += n;
}

void push(Decoder* d, EventKind kind, std::uint64_t offset) {
    Event e;
    e.kind = kind;
    e.offset = offset;
    d->queue.push_back(std::move(e));
}

Event problem_event(Decoder* d, std::uint64_t offset, std::string text, bool about_message) {
    ++d->problems;
    Event e;
    e.kind = EV_PROBLEM;
    e.offset = offset;
    e.problem = std::move(text);
    e.message = about_message ? d->message.number : 0;
    return e;
}

// A problem of the packet as a whole.
void problem(Decoder* d, std::uint64_t offset, std::string text) {
    d->queue.push_back(problem_event(d, offset, std::move(text), false));
}

// A problem of the current message.
void message_problem(Decoder* d, std::uint64_t offset, std::string text) {
    d->queue.push_back(problem_event(d, offset, std::move(text), true));
}

// A problem of the message's fixed part, given after EV_MESSAGE.
void held_problem(Decoder* d, std::uint64_t offset, std::string text) {
    d->held.push_back(problem_event(d, offset, std::move(text), true));
}

// Kinds of control-line problem, each told once a message however many lines
// have it, so that what is kept for a message stays small.
constexpr unsigned REPORTED_MSGID = 0x01;
constexpr unsigned REPORTED_SECOND_MSGID = 0x02;
constexpr unsigned REPORTED_INTL = 0x04;
constexpr unsigned REPORTED_FMPT = 0x08;
constexpr unsigned REPORTED_TOPT = 0x10;

void control_problem(Decoder* d, unsigned kind, std::uint64_t offset, std::string text) {
    if ((d->reported & kind) != 0) return;
    d->reported |= kind;
    message_problem(d, offset, std::move(text));
}

std::string message_name(const Decoder* d) { return "message " + number_text(d->message.number); }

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
    m.number = ++d->messages;
    m.offset = d->part_offset;
    m.header.message_type = type;
    d->intl_seen = d->fmpt_seen = d->topt_seen = false;
    d->addresses_known = false;
    d->reported = 0;
    d->line_open = false;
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

bool starts_with(const std::string& s, const char* key) { return s.compare(0, std::strlen(key), key) == 0; }

// The keyword of a control line: its text up to a blank or a colon.
bool keyword_is(const std::string& line, const char* key) {
    std::size_t n = std::strlen(key);
    return starts_with(line, key) && (line.size() == n || line[n] == ' ' || line[n] == ':');
}

// Checks the control line that just ended, and takes what it says about the
// message's addresses while the text is still in its leading control lines.
void check_control_line(Decoder* d) {
    const std::string& line = d->control_line;
    bool whole = d->control_size <= CONTROL_KEEP;
    MessageInfo& m = d->message;
    std::uint64_t at = d->line_offset;
    if (keyword_is(line, "MSGID")) {
        if (m.has_msgid) {
            control_problem(d, REPORTED_SECOND_MSGID, at, "a second MSGID line in " + message_name(d));
            return;
        }
        m.has_msgid = true;
        std::size_t from = 5;
        if (from < line.size() && line[from] == ':') ++from;
        if (from < line.size() && line[from] == ' ') ++from;
        m.msgid = line.substr(from, CONTROL_KEEP);
        if (!whole || !starts_with(line, "MSGID: ") || !msgid_ok(m.msgid)) {
            control_problem(d, REPORTED_MSGID, at,
                            "a malformed MSGID line: not \"MSGID: \", an address, a blank and 8 hexadecimal digits");
            return;
        }
        std::uint32_t first = msgid_remember(&d->msgids, m.msgid, m.number);
        if (first != 0) control_problem(d, REPORTED_MSGID, at, "the same MSGID as message " + number_text(first));
    } else if (keyword_is(line, "INTL")) {
        FidoAddress dest{}, orig{};
        if (!whole || !starts_with(line, "INTL ") || !parse_intl(line.substr(5), &dest, &orig)) {
            control_problem(d, REPORTED_INTL, at,
                            "a malformed INTL line: not \"INTL \", zone:net/node, a blank and zone:net/node");
        } else if (!d->addresses_known && !d->intl_seen) {
            d->intl_seen = true;
            d->intl_dest = dest;
            d->intl_orig = orig;
        }
    } else if (keyword_is(line, "FMPT") || keyword_is(line, "TOPT")) {
        bool from = line[0] == 'F';
        std::uint16_t point = 0;
        if (!whole || line.size() < 5 || line[4] != ' ' || !parse_point(line.substr(5), &point)) {
            control_problem(d, from ? REPORTED_FMPT : REPORTED_TOPT, at,
                            std::string("a malformed ") + (from ? "FMPT" : "TOPT") +
                                " line: not a blank and a point number");
        } else if (!d->addresses_known && from && !d->fmpt_seen) {
            d->fmpt_seen = true;
            d->fmpt = point;
        } else if (!d->addresses_known && !from && !d->topt_seen) {
            d->topt_seen = true;
            d->topt = point;
        }
    }
}

void end_line(Decoder* d, bool cr) {
    push(d, EV_LINE_END, d->offset);
    d->queue.back().cr = cr;
    d->line_open = false;
    if (d->line_control) check_control_line(d);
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
    consume(d, 1);
    begin_part(d, DS_MESSAGE_TYPE);
}

enum TextStep {
    TEXT_NEED_BYTES,  // every fed byte is used
    TEXT_ON,          // events queued or the state changed
    TEXT_PIECE,       // *event holds bytes of the line
};

TextStep step_text(Decoder* d, Event* event) {
    if (!d->line_open) {
        if (d->in_left == 0 && !d->finished) return TEXT_NEED_BYTES;
        // At the end of the file as at the zero byte, the text's last line
        // is the one after its last CR, empty or not.
        std::uint8_t first = d->in_left > 0 ? d->in[0] : 0;
        d->line_offset = d->offset;
        d->line_control = first == 0x01;
        if (!d->line_control && !d->addresses_known) push_addresses(d);
        push(d, EV_LINE, d->offset);
        d->queue.back().control = d->line_control;
        if (first == 0) {  // the text ends with an empty line
            end_line(d, false);
            end_text(d, d->in_left > 0);
            return TEXT_ON;
        }
        d->line_open = true;
        if (d->line_control) {
            d->control_line.clear();
            d->control_size = 0;
            consume(d, 1);
        }
        return TEXT_ON;
    }
    std::size_t n = 0;
    const std::uint8_t* p = d->in;
    while (n < d->in_left && p[n] != '\r' && p[n] != 0) {
        if (p[n] == '\n' && d->lf_count++ == 0) d->first_lf = d->offset + n;
        ++n;
    }
    if (n > 0) {
        if (d->line_control) {
            std::size_t keep = CONTROL_KEEP + 1 - d->control_line.size();  // one more tells a longer line
            if (keep > n) keep = n;
            d->control_line.append(reinterpret_cast<const char*>(p), keep);
            d->control_size += n;
        }
        event->kind = EV_BYTES;
        event->offset = d->offset;
        event->bytes = p;
        event->size = n;
        consume(d, n);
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
            if (step == TEXT_PIECE) return EV_BYTES;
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
