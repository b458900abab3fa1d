// wrapit: MIT License, see LICENSE.
// The packet decoder: reads a FidoNet packet, whoever wrote it (Type 2 of
// FTS-0001, Type 2+ of FSC-0039/FSC-0048, Type 2.2 of FSC-0045), from bytes
// handed in as they come, and gives it back as a sequence of events, checking
// every part strictly on the way. A message text passes through in pieces, so
// the decoder holds the same few kilobytes whatever the packet's size, and a
// table of the MSGIDs seen, which is bounded too (checks.h).
#ifndef WRAPIT_PKTDUMP_DECODER_H
#define WRAPIT_PKTDUMP_DECODER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "address/address.h"
#include "packet/format.h"
#include "pktdump/checks.h"
#include "pktdump/header.h"

namespace wrapit {

// One packed message, filled as the decoder reads it.
struct MessageInfo {
    std::uint32_t number;    // 1 for the packet's first message
    std::uint64_t offset;    // of its message type
    MessageHeader header;    // the 14 bytes; zero past the end of the file
    std::string date;        // the date field up to its first zero byte, at most 20 bytes
    std::string to_name;     // the fields without their zero bytes
    std::string from_name;
    std::string subject;
    std::uint64_t text_offset;  // of the first byte of the text
    // Set by EV_ADDRESSES: the header's net and node with the zones of INTL
    // (else the packet header's) and the points of FMPT and TOPT.
    FidoAddress origin;
    FidoAddress destination;
    bool has_msgid;     // the text has a MSGID line; its value:
    std::string msgid;  // at most CONTROL_KEEP bytes
    // Set by the EV_LINE of the text's first line: it is an AREA line, and
    // the message a posting to an echo area.
    bool posting;
    std::string area;  // its tag, set by the line's EV_LINE_END; at most CONTROL_KEEP bytes
    // A posting's SEEN-BY and PATH entries, in order, from the lines that
    // are well-formed, as far as they are read; at most ECHO_LIST_LIMIT of
    // each kept, and whole false once one is left out.
    std::vector<NetNode> seen_by;
    std::vector<NetNode> path;
    bool seen_by_whole;
    bool path_whole;
    // Set by EV_TEXT_END.
    bool ended;                // the text's zero byte was found
    std::uint64_t end_offset;  // of that zero byte, or of the end of the file
};

// Most SEEN-BY or PATH entries kept of a message: far more than any real
// echo's, bounded so that a packet of any size is read in little memory.
constexpr std::size_t ECHO_LIST_LIMIT = 16384;

enum EventKind {
    EV_NEED_BYTES,  // every byte fed is used: feed more, or finish
    EV_HEADER,      // the packet header: Decoder::header
    EV_MESSAGE,     // a message up to its subject: Decoder::message
    EV_LINE,        // a line of the text starts at offset; control: a control line; area: the AREA line
    EV_BYTES,       // bytes of the current line: never a CR, nor a control line's 0x01
    EV_LINE_END,    // the current line ends; cr: a CR ended it, else the end of the text did
    EV_LINES,       // whole lines of text, each with its CR: bytes; only with Decoder::runs
    EV_ADDRESSES,   // the message's addresses are known: Decoder::message
    EV_TEXT_END,    // the message is over: Decoder::message
    EV_PACKET_END,  // the two zero bytes that end the packet, at offset
    EV_PROBLEM,     // what is wrong at offset: problem
    EV_DONE,        // the input is over and so are the events
};

// The events come in this order (each EV_PROBLEM right after the part it
// is about; a posting's origin line and the tearline before it are judged
// after the first SEEN-BY or PATH line, or at the end of the text, where
// the origin line is known to be the last):
//   HEADER, then for each message MESSAGE, its lines (LINE, BYTES..., LINE_END),
//   ADDRESSES before the first line that is neither a control line nor the
//   AREA line, or else before TEXT_END, TEXT_END; then PACKET_END when the
//   packet has its end; DONE.
// With Decoder::runs set, lines of a text after ADDRESSES that are whole in
// the bytes fed may come as one EV_LINES in place of LINE, BYTES and
// LINE_END for each: none of them is a control line, none is a posting's
// tearline, origin line or SEEN-BY line, nor follows its SEEN-BY or PATH
// lines, and each ends with its CR, which the event's bytes hold. It says nothing the
// single events would not, so that a printer shows either alike; but the
// lines of a big text then cost an event for every block fed, not three
// for every line.
// A file that ends inside the header gives HEADER, a problem and DONE; one
// that ends inside a message closes the message with ADDRESSES and TEXT_END.
struct Event {
    EventKind kind = EV_NEED_BYTES;
    std::uint64_t offset = 0;
    const std::uint8_t* bytes = nullptr;  // EV_BYTES, EV_LINES: valid until the next decoder_feed
    std::size_t size = 0;
    bool control = false;  // EV_LINE
    bool area = false;     // EV_LINE: the text's first line, "AREA:" and a tag (after a 0x01 too)
    bool cr = false;       // EV_LINE_END
    std::string problem;   // EV_PROBLEM: a sentence without its full stop
    std::uint32_t message = 0;  // EV_PROBLEM: the message it is about; 0: the packet
};

// A zero-terminated field of the fixed part is looked at up to this many
// bytes for its zero byte; a field without one by then ends there.
constexpr std::size_t FIELD_HORIZON = 1024;

// What a posting's lines have shown of its end so far: the last line of text
// (neither empty nor a control line) before the SEEN-BY and PATH lines
// must be its origin line, and a tearline right before that must be well
// formed. The origin line is judged only once it is known to be the last.
struct PostingEnd {
    bool trailer = false;          // a SEEN-BY or PATH line has come
    bool seen_by = false, path = false;
    bool last_origin = false;      // the last line of text is an origin line
    bool last_tear = false;        // the last line of text begins with "---"
    std::uint64_t tear_offset = 0;
    bool tear_ok = false;
    std::uint64_t origin_offset = 0;  // of the last origin line
    bool origin_ok = false;
    bool origin_whole = false;        // no longer than CONTROL_KEEP
    bool tear_before = false;         // a line beginning with "---" right before it
    std::uint64_t before_offset = 0;
    bool before_ok = false;
};

enum DecoderState {
    DS_HEADER,
    DS_MESSAGE_TYPE,
    DS_MESSAGE_HEADER,
    DS_DATE,
    DS_TO_NAME,
    DS_FROM_NAME,
    DS_SUBJECT,
    DS_TEXT,
    DS_AFTER_END,
    DS_DONE,
};

struct Decoder {
    HeaderInfo header{};
    MessageInfo message{};
    std::uint32_t messages = 0;  // messages begun
    std::uint32_t problems = 0;  // problems reported
    bool runs = false;           // may give EV_LINES (set after decoder_init)

    // The decoder's own state (the fuzz target checks its sizes).
    const std::uint8_t* in = nullptr;  // fed bytes not used yet
    std::size_t in_left = 0;
    bool finished = false;         // no more bytes come
    std::uint64_t offset = 0;      // of *in in the packet
    DecoderState state = DS_HEADER;
    std::uint8_t fixed[PACKET_HEADER_SIZE]{};  // a fixed-size part being gathered
    std::size_t fixed_have = 0;
    std::uint64_t part_offset = 0;  // where the part being gathered began
    std::string* field = nullptr;   // the zero-terminated field being gathered
    std::deque<Event> queue;        // events to give before reading on
    std::vector<Event> held;        // problems of the fixed part, given after EV_MESSAGE
    bool line_open = false;         // a line of the text has begun
    bool line_control = false;
    bool line_area = false;
    std::uint64_t line_offset = 0;
    // The first CONTROL_KEEP + 1 bytes of a control line, or of any line of
    // a posting (one more tells a longer line), and its whole length.
    std::string line_head;
    std::uint64_t line_size = 0;
    bool text_start = false;        // no line of the text has begun
    std::size_t key_have = 0;       // bytes of the text that match the AREA key so far
    bool key_control = false;       // and the first of them is a 0x01
    // A posting's current line read as a SEEN-BY or PATH list.
    unsigned line_list = 0;
    NodeListReader list;
    std::size_t list_mark = 0;      // entries before this line
    PostingEnd end;
    bool addresses_known = false;   // EV_ADDRESSES given for this message
    unsigned reported = 0;          // kinds of control-line problem told for this message
    bool intl_seen = false, fmpt_seen = false, topt_seen = false;
    FidoAddress intl_dest{}, intl_orig{};
    std::uint16_t fmpt = 0, topt = 0;
    std::uint64_t lf_count = 0;     // LF bytes in this message's text
    std::uint64_t first_lf = 0;
    std::uint64_t after_end = 0;    // bytes after it
    std::uint64_t after_end_offset = 0;
    MsgidSet msgids;
};

// Makes *decoder ready for a new packet.
void decoder_init(Decoder* decoder);

// Hands the decoder the next count bytes of the packet. They must stay where
// they are until decoder_next answers EV_NEED_BYTES.
void decoder_feed(Decoder* decoder, const std::uint8_t* bytes, std::size_t count);

// Tells the decoder that no bytes follow those fed.
void decoder_finish(Decoder* decoder);

// Stores the next event in *event and returns its kind. EV_NEED_BYTES comes
// when every fed byte is used and more may follow; after decoder_finish the
// last event is EV_DONE, and it stays the answer from then on.
EventKind decoder_next(Decoder* decoder, Event* event);

}  // namespace wrapit

#endif  // WRAPIT_PKTDUMP_DECODER_H
