// wrapit: MIT License, see LICENSE.
// A posting's lines as the decoder reads them: of each line only its head is
// kept (CONTROL_KEEP), a SEEN-BY or PATH list is read as its bytes pass, and
// only the last line of text before those lines counts as the origin line,
// so it is judged, with the tearline before it, where they begin or the text
// ends.
#include "pktdump/echomail.h"

#include <string>
#include <string_view>
#include <vector>

#include "packet/lines.h"
#include "pktdump/checks.h"
#include "pktdump/problems.h"

namespace wrapit {

namespace {

// Whether the current line, by its head, is a SEEN-BY or PATH line; over:
// the line has ended, so that a head shorter than the key is none.
unsigned list_of(const Decoder* d, bool over) {
    std::string_view key = d->line_control ? PATH_KEY : SEEN_BY_KEY;
    const std::string& head = d->line_head;
    std::size_t n = head.size() < key.size() ? head.size() : key.size();
    if (head.compare(0, n, key.data(), n) != 0) return LIST_NONE;
    if (n < key.size()) return over ? LIST_NONE : LIST_UNKNOWN;
    return d->line_control ? LIST_PATH : LIST_SEEN_BY;
}

std::vector<NetNode>& list_entries(Decoder* d) {
    return d->line_list == LIST_PATH ? d->message.path : d->message.seen_by;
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
    if (begins_with(head, ORIGIN_KEY)) {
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
    e.last_tear = begins_with(head, TEARLINE_KEY);
    if (e.last_tear) {
        e.tear_offset = d->line_offset;
        e.tear_ok = tearline_ok(head);
    }
}

}  // namespace

void posting_line_bytes(Decoder* d, const std::uint8_t* p, std::size_t n, std::size_t kept) {
    if (d->line_list == LIST_NONE) return;
    if (d->line_list == LIST_UNKNOWN) {
        d->line_list = list_of(d, false);
        if (d->line_list == LIST_UNKNOWN || d->line_list == LIST_NONE) return;
        // Every byte of the line so far but this piece's is in its head,
        // which is longer than the key.
        std::size_t key = (d->line_list == LIST_PATH ? PATH_KEY : SEEN_BY_KEY).size();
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
    m.area = d->line_head.substr(AREA_LINE.size());
    if (d->line_control) message_problem(d, at, "the AREA line is a control line, a 0x01 before \"AREA:\"");
    if (d->line_size > CONTROL_KEEP) {
        message_problem(d, at, "an AREA line of more than " + number_text(CONTROL_KEEP) + " bytes");
    } else if (const char* why = area_tag_problem(m.area)) {
        message_problem(d, at, std::string("a malformed AREA line: ") + why);
    }
}

void posting_line_end(Decoder* d) {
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
    } else if (keyword_is(d->line_head, d->line_control ? PATH_KEYWORD : SEEN_BY_KEYWORD)) {
        list = d->line_control ? LIST_PATH : LIST_SEEN_BY;  // without its colon
    }
    if (list != LIST_NONE) {
        trailer_line(d, list, ok);
    } else if (!d->line_control && d->line_size > 0) {
        // Other control lines and empty lines may come anywhere.
        text_line(d);
    }
}

void posting_text_end(Decoder* d) {
    if (!d->end.trailer) judge_end(d, d->offset);
    if (d->end.path && !d->end.seen_by) {
        message_problem(d, d->offset, "PATH lines but no SEEN-BY line in the posting");
    }
}

}  // namespace wrapit
