// wrapit: MIT License, see LICENSE.
// pktdump's two forms of output, both written event by event as the decoder
// gives them: text for a person (print_text.cpp) and JSON for scripts
// (print_json.cpp), whose byte strings keep every byte of the packet. Neither
// keeps more than the current message's problems.
#ifndef WRAPIT_PKTDUMP_PRINT_H
#define WRAPIT_PKTDUMP_PRINT_H

#include <cstdint>
#include <string>
#include <vector>

#include "pktdump/decoder.h"
#include "pktdump/sink.h"

namespace wrapit {

struct PrintOptions {
    bool json = false;           // JSON in place of text
    bool show_password = false;  // the packet password itself, not only whether there is one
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
    std::uint64_t line_bytes = 0;
    // JSON: what is open.
    bool first_message = true;  // no message written yet in "messages"
    bool message_open = false;  // a message object waits for its problems
    bool messages_open = false; // the "messages" array is open
    bool first_line = true;     // no line written yet in "lines"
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
