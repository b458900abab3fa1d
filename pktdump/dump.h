// wrapit: MIT License, see LICENSE.
// One packet from its bytes to the printer: the decoder fed piece by piece
// and every event it gives printed at once, so that nothing of the packet is
// kept but the piece being read.
#ifndef WRAPIT_PKTDUMP_DUMP_H
#define WRAPIT_PKTDUMP_DUMP_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "pktdump/decoder.h"
#include "pktdump/print.h"

namespace wrapit {

// Exit statuses of pktdump, for each file and for the whole run (the worst).
constexpr int STATUS_GOOD = 0;        // a packet without problems
constexpr int STATUS_PROBLEM = 1;     // a packet with a problem
constexpr int STATUS_UNREADABLE = 2;  // a file that could not be read, or output that could not be written

// Bytes read from a file at a time.
constexpr std::size_t DUMP_BLOCK = 64 * 1024;

struct Dump {
    Decoder decoder;
    Printer* printer = nullptr;
};

// Starts the packet of the file called name.
void dump_begin(Dump* dump, Printer* printer, const std::string& name);

// Decodes and prints the next count bytes of the packet.
void dump_feed(Dump* dump, const std::uint8_t* bytes, std::size_t count);

// The packet's bytes are over: read to the file's end when read_error is
// empty, else stopped by that failure. Prints the rest and returns the
// file's status.
int dump_end(Dump* dump, const std::string& read_error);

// A whole packet held in memory. Returns its status.
int dump_bytes(Printer* printer, const std::string& name, const std::string& bytes);

// The file at path, or standard input for "-", read in blocks of
// DUMP_BLOCK. Returns its status; a file that cannot be opened or read is
// reported as "<path>: <error text>". For the JSON form a regular file is
// opened a second time (Printer::reread), closed again before the return,
// so that texts in a single-byte set are read again, not held.
int dump_file(Printer* printer, const std::string& path);

}  // namespace wrapit

#endif  // WRAPIT_PKTDUMP_DUMP_H
