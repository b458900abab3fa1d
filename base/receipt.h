// wrapit: MIT License, see LICENSE.
// The run's receipt: what it published, what became of each input, every
// line it reported and the flow files it touched, with its exit status.
// The driver holds one for the run; the stages that do these things add to
// it; --json prints it. Plain lists, so that a stage with something new to
// tell (a part of a split text, a second packet) adds a row or a field.
#ifndef WRAPIT_BASE_RECEIPT_H
#define WRAPIT_BASE_RECEIPT_H

#include <cstdint>
#include <string>
#include <vector>

#include "address/address.h"

namespace wrapit {

// A packet published (or, in a dry run, the one that would be).
struct PacketReceipt {
    std::string path;                 // where it lies, under its final name
    FidoAddress destination{};        // the node the packet is addressed to
    std::vector<std::string> msgids;  // each message's MSGID value, in the packet's order
    std::uint64_t bytes = 0;          // the packet file's size
};

// What became of an input word.
enum class InputFate {
    read,     // copied whole, left in place
    skipped,  // not copied: report says why
    removed,  // copied whole, then removed (/r)
    kept,     // copied whole, /r asked, yet it stays: a device or FIFO by rule, else report says why
};

struct InputReceipt {
    std::string name;    // as the input list gave it
    InputFate fate = InputFate::read;
    std::string report;  // the report line about it, without its line end; empty: none
};

// A line a run put in a flow file and left there.
struct FlowReceipt {
    std::string path;  // the flow file
    std::string line;  // the line, without its line end ("^/path/to/packet")
};

struct Receipt {
    int status = 0;        // the run's exit status, once it has ended
    bool dry_run = false;  // nothing was written: the packets are those that would be
    std::vector<PacketReceipt> packets;
    std::vector<InputReceipt> inputs;
    std::vector<std::string> reports;  // every line the run reported, without line ends
    std::vector<FlowReceipt> flow_files;
    // The subject of the run's first message, as its header holds it (the
    // packet's character set, the names of files attached, a Subject: line);
    // subject_known is false until that header is laid out.
    bool subject_known = false;
    std::string subject;
    // Characters of the run's texts sent in their Latin form (TRANSLIT),
    // as the run's line about them counts them; 0: none, or no TRANSLIT.
    std::uint64_t transliterated = 0;
    // --once: what an earlier run sent under the key, when this run sent
    // nothing for that; already_sent is false otherwise.
    bool already_sent = false;
    std::string once_key;      // the key
    std::string sent_packet;   // the packet it was sent with, as recorded
    std::string sent_msgid;    // that packet's first MSGID
};

}  // namespace wrapit

#endif  // WRAPIT_BASE_RECEIPT_H
