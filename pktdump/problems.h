// wrapit: MIT License, see LICENSE.
// The decoder's problems: each an EV_PROBLEM about the packet or the current
// message, queued where the decoder finds it. Shared by the decoder's files
// (decoder.cpp and echomail.cpp), which both find problems in a message text.
#ifndef WRAPIT_PKTDUMP_PROBLEMS_H
#define WRAPIT_PKTDUMP_PROBLEMS_H

#include <cstdint>
#include <string>

#include "pktdump/decoder.h"

namespace wrapit {

// A count or an offset as a problem's text gives it: decimal.
std::string number_text(std::uint64_t value);

// "message " and the current message's number, as problems name it.
std::string message_name(const Decoder* decoder);

// Queues a problem of the packet as a whole at offset (Event::message 0),
// and counts it in Decoder::problems.
void problem(Decoder* decoder, std::uint64_t offset, std::string text);

// Queues a problem of the current message at offset, and counts it.
void message_problem(Decoder* decoder, std::uint64_t offset, std::string text);

// Keeps a problem of the current message's fixed part in Decoder::held, to
// be given after its EV_MESSAGE, and counts it.
void held_problem(Decoder* decoder, std::uint64_t offset, std::string text);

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

// Queues a problem of the current message as message_problem does, unless
// one of its kind (a REPORTED_ value) was told for the message already;
// Decoder::reported keeps which were.
void control_problem(Decoder* decoder, unsigned kind, std::uint64_t offset, std::string text);

}  // namespace wrapit

#endif  // WRAPIT_PKTDUMP_PROBLEMS_H
