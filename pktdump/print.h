// wrapit: MIT License, see LICENSE.
// pktdump's two forms of output, both written event by event as the decoder
// gives them: text for a person (print_text.cpp) and JSON for scripts
// (print_json.cpp), whose byte strings keep every byte of the packet. Both
// read each message by the set its CHRS line names. Neither keeps more than
// the current message's problems and, bounded, the part of it that waits for
// its set: the text form its output up to the CHRS line, the JSON form its
// text for the decoded lines.
#ifndef WRAPIT_PKTDUMP_PRINT_H
#define WRAPIT_PKTDUMP_PRINT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pktdump/decoder.h"
#include "pktdump/sink.h"

namespace wrapit {

struct PrintOptions {
    bool json = false;           // JSON in place of text
    bool show_password = false;  // the packet password itself, not only whether there is one
    // The output as it was before messages were read by their CHRS: every
    // byte from 0x80 up escaped, each backslash of a file name doubled, and
    // no decoded strings in the JSON form.
    bool raw = false;
    // The output is shown as UTF-8 (the locale says so): the text form shows
    // names, subjects and texts by their CHRS. Otherwise it escapes every
    // byte from 0x80 up, file names' too.
    bool utf8_output = true;
};

// Most of a message's text form held while its set is not known yet, in
// bytes of its events: past it, what is held is shown without a set.
constexpr std::size_t TEXT_HOLD_LIMIT = 64 * 1024;

// Most of a message's text kept for its decoded lines in the JSON form:
// a longer text has none ("lines_text": null). A text in a single-byte set
// shown from a file is read there again instead (Printer::reread).
constexpr std::size_t JSON_TEXT_LIMIT = 1024 * 1024;

// Bytes of a control line looked at for its CHRS: more than any
// "CHRS: <identifier> <level>" takes.
constexpr std::size_t CHRS_KEEP = 64;

// Reads a control line (its bytes after the 0x01, or the first CHRS_KEEP of
// them) as "CHRS: <identifier> <level>". Returns false when it is no CHRS
// line. Otherwise *set becomes the set the identifier names (lookup_charset
// knows its spellings: IBMPC, CP866, UTF8 ...), or no set when none of that
// name is known, and the answer is true.
bool read_chrs_line(const std::string& line, TextSet* set);

// An event of the text form held, its bytes (EV_BYTES) at bytes_at in
// Printer::held_bytes.
struct HeldEvent {
    Event event;
    std::size_t bytes_at;
};

struct Printer {
    PrintOptions options;
    Sink* sink = nullptr;
    int files = 0;        // files begun
    bool array = false;   // JSON: several files, written as an array
    std::string name;     // of the file being printed
    // Text: where in the message the output is.
    bool text_heading = false;  // "Text:" is written for this message
    bool line_control = false;  // the current line is a control line
    bool line_area = false;     // the current line is the AREA line, shown as "Area:" and its tag
    std::uint64_t line_bytes = 0;
    ShownText shown;            // the current line, by the message's set
    // The message's set, from the first CHRS line among the control lines
    // that open its text, after the AREA line of a posting (both forms).
    TextSet set;
    bool set_fixed = false;     // the set is what it stays for the message
    std::string chrs_line;      // the first CHRS_KEEP bytes of the current control line
    bool in_control = false;    // the current line is a control line
    // Text: the message's events from EV_MESSAGE on, held until its set is
    // fixed, so that its names and control lines are shown by it.
    bool holding = false;
    std::vector<HeldEvent> held;
    std::string held_bytes;
    std::size_t held_cost = 0;  // bytes of the held events, counted against TEXT_HOLD_LIMIT
    // JSON: what is open.
    bool first_message = true;  // no message written yet in "messages"
    bool message_open = false;  // a message object waits for its problems
    bool messages_open = false; // the "messages" array is open
    bool first_line = true;     // no line written yet in "lines"
    // JSON: the text's lines, joined by CR, a control line with its 0x01,
    // kept for "lines_text" while the set may be known and the text fits
    // in JSON_TEXT_LIMIT.
    std::string text_kept;
    bool text_keeping = false;
    std::size_t text_size = 0;  // bytes of the text for "lines_text", kept or counted
    // JSON: a second handle on the file shown, read forward only (-1: none,
    // as for standard input). Where a message's set is a single-byte one,
    // its text is read again from here for "lines_text", not kept: only its
    // size is counted (text_counted), and no more than a block is held.
    int reread = -1;
    std::uint64_t reread_at = 0;  // the offset the handle reads next
    bool text_counted = false;
    std::vector<std::uint8_t> reread_block;
    std::vector<Event> message_problems;
    std::vector<Event> packet_problems;
};

// The names of the 16 bits of a message's attribute word (FTS-0001), bit 0
// first.
extern const char* const ATTRIBUTE_NAMES[16];

// "2", "2+" or "2.2".
const char* format_name(PacketFormat format);

// zone:net/node.point as wrapit writes addresses, with "@" and the domain
// when there is one.
std::string address_text(const FidoAddress& address, const std::string& domain);

// The revision: "major.minor" for Type 2+, else the one revision byte.
std::string revision_text(const HeaderInfo& header);

// The header's date as "1991-03-05 14:07:09" (month 0 shown as 01).
std::string header_date_text(const HeaderInfo& header);

// Before the first file: how many files follow.
void print_start(Printer* printer, int file_count);

// A file's packet begins; its events follow.
void print_file_begin(Printer* printer, const std::string& name);

// One event of the decoder; decoder holds what the event refers to.
void print_event(Printer* printer, const Decoder& decoder, const Event& event);

// The file's events are over (up to EV_DONE). read_error is empty when the
// file was read to its end, else what stopped the reading; status is the
// file's exit status.
void print_file_end(Printer* printer, const Decoder& decoder, const std::string& read_error, int status);

// A file that could not be opened, in place of its packet.
void print_unreadable(Printer* printer, const std::string& name, const std::string& error);

// After the last file.
void print_finish(Printer* printer);

// Whether the printer reads messages by their CHRS: the text form on output
// shown as UTF-8, the JSON form always; neither with the raw option.
bool reads_chrs(const Printer& printer);

// The message's set as far as its control lines have told it: p->set and
// p->set_fixed follow the event, one that every form gives the printer.
void follow_chrs(Printer* printer, const Event& event);

// The text form and the JSON form of the calls above.
void text_file_begin(Printer* printer);
void text_event(Printer* printer, const Decoder& decoder, const Event& event);
void text_file_end(Printer* printer, const Decoder& decoder, const std::string& read_error);
void text_unreadable(Printer* printer, const std::string& error);
void json_file_begin(Printer* printer);
void json_event(Printer* printer, const Decoder& decoder, const Event& event);
void json_file_end(Printer* printer, const std::string& read_error, int status);
void json_unreadable(Printer* printer, const std::string& error);

}  // namespace wrapit

#endif  // WRAPIT_PKTDUMP_PRINT_H
