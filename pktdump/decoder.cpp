// wrapit: MIT License, see LICENSE.
// The decoder's states, one for each part of the packet, and what it checks in
// each. Fixed-size parts are gathered in a small buffer, zero-terminated
// fields up to FIELD_HORIZON bytes, and the text is handed on as it comes:
// of each line only its head is kept, and a posting's SEEN-BY and PATH
// lists are read as their bytes pass.
#include "pktdump/decoder.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "pktdump/scan.h"

namespace wrapit {

namespace {

std::string number_text(std::uint64_t v) { return std::to_string(v); }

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
constexpr unsigned REPORTED_SEEN_BY = 0x20;        // a malformed SEEN-BY line
constexpr unsigned REPORTED_PATH = 0x40;           // a malformed PATH line
constexpr unsigned REPORTED_SEEN_BY_ORDER = 0x80;  // a SEEN-BY line after a PATH line
constexpr unsigned REPORTED_AFTER_END = 0x100;     // text after the SEEN-BY and PATH lines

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

bool starts_with(const std::string& s, const char* key) { return s.compare(0, std::strlen(key), key) == 0; }

// The keyword of a control line: its text up to a blank or a colon.
bool keyword_is(const std::string& line, const char* key) {
    std::size_t n = std::strlen(key);
    return starts_with(line, key) && (line.size() == n || line[n] == ' ' || line[n] == ':');
}

// Checks the control line that just ended, and takes what it says about the
// message's addresses while the text is still in its leading control lines.
void check_control_line(Decoder* d) {
    const std::string& line = d->line_head;
    bool whole = d->line_size <= CONTROL_KEEP;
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

// The kinds of a posting's line that are read as a list as they come.
enum LineList : unsigned {
    LIST_UNKNOWN,  // too few bytes yet to tell
    LIST_NONE,
    LIST_SEEN_BY,
    LIST_PATH,
};

// Whether the current line, by its head, is a SEEN-BY or PATH line; over:
// the line has ended, so that a head shorter than the key is none.
unsigned list_of(const Decoder* d, bool over) {
    const char* key = d->line_control ? PATH_KEY : SEEN_BY_KEY;
    std::size_t size = std::strlen(key);
    const std::string& head = d->line_head;
    std::size_t n = head.size() < size ? head.size() : size;
    if (head.compare(0, n, key, n) != 0) return LIST_NONE;
    if (n < size) return over ? LIST_NONE : LIST_UNKNOWN;
    return d->line_control ? LIST_PATH : LIST_SEEN_BY;
}

std::vector<NetNode>& list_entries(Decoder* d) {
    return d->line_list == LIST_PATH ? d->message.path : d->message.seen_by;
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
    if (!posting || d->line_area || d->line_list == LIST_NONE) return;
    if (d->line_list == LIST_UNKNOWN) {
        d->line_list = list_of(d, false);
        if (d->line_list == LIST_UNKNOWN || d->line_list == LIST_NONE) return;
        // Every byte of the line so far but this piece's is in its head,
        // which is longer than the key.
        std::size_t key = std::strlen(d->line_list == LIST_PATH ? PATH_KEY : SEEN_BY_KEY);
        d->list = NodeListReader{};
        d->list_mark = list_entries(d).size();
        const auto* head = reinterpret_cast<const std::uint8_t*>(d->line_head.data());
        node_list_read(&d->list, head + key, d->line_head.size() - key, &list_entries(d), ECHO_LIST_LIMIT);
        node_list_read(&d->list, p + kept, n - kept, &list_entries(d), ECHO_LIST_LIMIT);
        return;
    }
    node_list_read(&d->list, p, n, &list_entries(d), ECHO_LIST_LIMIT);
}

void check_area_line(Decoder* d) {
    MessageInfo& m = d->message;
    std::uint64_t at = d->line_offset;
    m.area = d->line_head.substr(std::strlen(AREA_KEY));
    if (d->line_control) message_problem(d, at, "the AREA line is a control line, a 0x01 before \"AREA:\"");
    if (d->line_size > CONTROL_KEEP) {
        message_problem(d, at, "an AREA line of more than " + number_text(CONTROL_KEEP) + " bytes");
    } else if (const char* why = area_tag_problem(m.area)) {
        message_problem(d, at, std::string("a malformed AREA line: ") + why);
    }
}

// The posting's end is known up to at, where its SEEN-BY and PATH lines
// begin or its text ends: the last line of text before must be an origin
// line, and a tearline right before that well-formed.
void judge_end(Decoder* d, std::uint64_t at) {
    const PostingEnd& e = d->end;
    if (!e.last_origin) {
        message_problem(d, at, e.trailer ? "no origin line right before the SEEN-BY and PATH lines of the posting"
                                         : "no origin line at the end of the posting's text");
        return;
    }
    if (e.tear_before && !e.before_ok) {
        message_problem(d, e.before_offset, "a malformed tearline: not \"---\" alone, or \"--- \" and the program");
    }
    if (!e.origin_whole) {
        message_problem(d, e.origin_offset, "an origin line of more than " + number_text(CONTROL_KEEP) + " bytes");
    } else if (!e.origin_ok) {
        message_problem(d, e.origin_offset,
                        "a malformed origin line: not \" * Origin: \", a text, and \"(\", a FidoNet address and "
                        "\")\" at its end");
    }
}

// A SEEN-BY or PATH line of a posting, ok when its list is well-formed.
void trailer_line(Decoder* d, unsigned list, bool ok) {
    PostingEnd& e = d->end;
    std::uint64_t at = d->line_offset;
    if (!e.trailer) {
        e.trailer = true;
        judge_end(d, at);
    }
    if (list == LIST_SEEN_BY) {
        if (!ok) {
            control_problem(d, REPORTED_SEEN_BY, at,
                            "a malformed SEEN-BY line: not \"SEEN-BY:\" and net/node entries, a node alone "
                            "after the first, numbers 0 to 65535, a blank before each");
        }
        if (e.path) control_problem(d, REPORTED_SEEN_BY_ORDER, at, "a SEEN-BY line after a PATH line");
        e.seen_by = true;
    } else {
        if (!ok) {
            control_problem(d, REPORTED_PATH, at,
                            "a malformed PATH line: not \"PATH:\" and net/node entries, a node alone after the "
                            "first, numbers 0 to 65535, a blank before each");
        }
        e.path = true;
    }
}

// A line of a posting's text, neither empty nor a control line.
void text_line(Decoder* d) {
    PostingEnd& e = d->end;
    if (e.trailer) {
        control_problem(d, REPORTED_AFTER_END, d->line_offset,
                        "text after the SEEN-BY and PATH lines, which end a posting");
        return;
    }
    const std::string& head = d->line_head;
    if (starts_with(head, ORIGIN_KEY)) {
        e.tear_before = e.last_tear;
        e.before_offset = e.tear_offset;
        e.before_ok = e.tear_ok;
        e.origin_offset = d->line_offset;
        e.origin_whole = d->line_size <= CONTROL_KEEP;
        e.origin_ok = e.origin_whole && origin_line_ok(head);
        e.last_origin = true;
        e.last_tear = false;
        return;
    }
    e.last_origin = false;
    e.last_tear = starts_with(head, TEARLINE_KEY);
    if (e.last_tear) {
        e.tear_offset = d->line_offset;
        e.tear_ok = tearline_ok(head);
    }
}

// A line of a posting after its AREA line has ended.
void posting_line(Decoder* d) {
    MessageInfo& m = d->message;
    if (d->line_list == LIST_UNKNOWN) d->line_list = list_of(d, true);
    unsigned list = d->line_list;
    bool ok = false;
    if (list != LIST_NONE) {
        std::vector<NetNode>& entries = list_entries(d);
        ok = node_list_end(&d->list, &entries, ECHO_LIST_LIMIT);
        if (!ok) {
            entries.resize(d->list_mark);  // a line that is not well-formed gives none
        } else if (d->list_mark + d->list.entries > ECHO_LIST_LIMIT) {
            (list == LIST_PATH ? m.path_whole : m.seen_by_whole) = false;
        }
    } else if (keyword_is(d->line_head, d->line_control ? "PATH" : "SEEN-BY")) {
        list = d->line_control ? LIST_PATH : LIST_SEEN_BY;  // without its colon
    }
    if (list != LIST_NONE) {
        trailer_line(d, list, ok);
    } else if (!d->line_control && d->line_size > 0) {
        // Other control lines and empty lines may come anywhere.
        text_line(d);
    }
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
    if (d->message.posting) posting_line(d);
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
    if (m.posting) {
        if (!d->end.trailer) judge_end(d, d->offset);
        if (d->end.path && !d->end.seen_by) {
            message_problem(d, d->offset, "PATH lines but no SEEN-BY line in the posting");
        }
    }
    consume(d, 1);
    begin_part(d, DS_MESSAGE_TYPE);
}

enum TextStep {
    TEXT_NEED_BYTES,  // every fed byte is used
    TEXT_ON,          // events queued or the state changed
    TEXT_PIECE,       // *event holds bytes of the line, or whole lines
};

// Reads as many of the text's first bytes as match its AREA key, "AREA:"
// with or without a 0x01 before it, so that the first line is known for
// the AREA line before it is given. Returns false when it needs more bytes.
bool match_area_key(Decoder* d) {
    const std::size_t size = std::strlen(AREA_KEY);
    for (;;) {
        std::size_t at = d->key_have - (d->key_control ? 1 : 0);
        if (at == size) return true;
        if (d->in_left == 0) return d->finished;
        std::uint8_t c = d->in[0];
        if (d->key_have == 0 && c == 0x01) {
            d->key_control = true;
        } else if (c != static_cast<std::uint8_t>(AREA_KEY[at])) {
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
    bool area = d->text_start && key_bytes == std::strlen(AREA_KEY);
    bool empty = matched == 0 && (d->in_left == 0 || d->in[0] == 0);
    bool control = soh_read || (matched == 0 && !empty && d->in[0] == 0x01);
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
        e.bytes = reinterpret_cast<const std::uint8_t*>(AREA_KEY);
        e.size = key_bytes;
        line_piece(d, e.bytes, e.size);
        d->queue.push_back(e);
    }
    return TEXT_ON;
}

// Takes the whole lines of a netmail's text that the fed bytes hold, up to
// the last CR before a zero byte, a 0x01 that begins a line, or the end of
// what is fed, as one EV_LINES: none of them is checked, so the decoder
// only counts their LFs. Returns false when not one whole line is there.
bool take_lines(Decoder* d, Event* event) {
    const std::uint8_t* p = d->in;
    std::size_t n = d->in_left;
    std::size_t end = 0;  // past the last CR
    // LFs of the line after it, counted only once its CR comes: a line cut
    // short by the end of what is fed is read again, LFs and all.
    std::uint64_t lfs = 0;
    std::uint64_t first_lf = 0;
    MarkReader marks;
    marks_of_text(&marks, p, n);
    for (;;) {
        std::size_t i = mark_next(&marks);
        if (i == n) break;
        std::uint8_t c = p[i];
        if (c == '\r') {
            if (lfs > 0 && d->lf_count == 0) d->first_lf = first_lf;
            d->lf_count += lfs;
            lfs = 0;
            end = i + 1;
        } else if (c == '\n') {
            if (lfs++ == 0) first_lf = d->offset + i;
        } else if (c != 0x01 || i == end) {
            break;  // the text's zero byte, or a control line (a 0x01 inside a line is text)
        }
    }
    if (end == 0) return false;
    give_bytes(d, event, EV_LINES, p, end);
    return true;
}

TextStep step_text(Decoder* d, Event* event) {
    if (!d->line_open) {
        // Only where a line's events would say no more than its bytes: a
        // posting's lines and the first line are read one by one.
        if (d->runs && !d->text_start && d->addresses_known && !d->message.posting && take_lines(d, event)) {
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
