// wrapit: MIT License, see LICENSE.
// Problems queued as events, the packet's or the current message's, each
// counted; those of a message's fixed part wait for its EV_MESSAGE.
#include "pktdump/problems.h"

#include <utility>

namespace wrapit {

namespace {

Event problem_event(Decoder* d, std::uint64_t offset, std::string text, bool about_message) {
    ++d->problems;
    Event e;
    e.kind = EV_PROBLEM;
    e.offset = offset;
    e.problem = std::move(text);
    e.message = about_message ? d->message.number : 0;
    return e;
}

}  // namespace

std::string number_text(std::uint64_t v) { return std::to_string(v); }

std::string message_name(const Decoder* d) { return "message " + number_text(d->message.number); }

void problem(Decoder* d, std::uint64_t offset, std::string text) {
    d->queue.push_back(problem_event(d, offset, std::move(text), false));
}

void message_problem(Decoder* d, std::uint64_t offset, std::string text) {
    d->queue.push_back(problem_event(d, offset, std::move(text), true));
}

void held_problem(Decoder* d, std::uint64_t offset, std::string text) {
    d->held.push_back(problem_event(d, offset, std::move(text), true));
}

void control_problem(Decoder* d, unsigned kind, std::uint64_t offset, std::string text) {
    if ((d->reported & kind) != 0) return;
    d->reported |= kind;
    message_problem(d, offset, std::move(text));
}

}  // namespace wrapit
