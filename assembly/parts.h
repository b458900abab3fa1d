// wrapit: MIT License, see LICENSE.
// A long text in parts (MAXMSGSIZE, --split): the copy's text kept in
// memory and written a part at a time, each part a message of its own,
// the parts' count written into their SPLIT lines once the packet is whole;
// and how many messages a run may write, for its serials to be reserved.
#ifndef WRAPIT_ASSEMBLY_PARTS_H
#define WRAPIT_ASSEMBLY_PARTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "packet/header_block.h"
#include "packet/writer.h"

namespace wrapit {

// What one run of assembly works on: assembly_state.h.
struct Assembly;

// A long text in parts (MAXMSGSIZE, --split): the copy writes each
// message's text into text, which keeps it until a part of it is known to be
// the part's whole text; each part is then written as a message of its own.
struct Splitting {
    std::size_t size = 0;                   // most bytes of text in one part; 0: no splitting
    bool utf8 = false;                      // parts are cut between UTF-8 characters
    PacketWriter text{};                    // the copy's writer, keeping what it is given
    std::vector<std::uint8_t> kept{};       // text not yet written; text.kept
    HeaderTexts texts{};                    // the names and subject, for later parts' headers
    const char* name = nullptr;             // the input being copied, in reports
    int parts = 0;                          // parts of the current message written
    std::uint32_t number = 0;               // the SPLIT lines' number of the current message
    std::vector<std::uint64_t> counts_at{};  // where the current message's parts' count lies
    std::vector<std::pair<std::uint64_t, int>> counts{};  // every count's place, and the count:
                                                          // written once the packet is whole
    bool first_written = false;             // a message of the packet is written
    std::string stop_line{};                // the report that ended the run while a text was split
};

// Writes each part of the text kept that is due: one that more text
// follows, far enough for the next part's first line to be judged, or,
// at_end, all that follows. What is written leaves the text kept at once,
// not part by part. Returns false after the report.
bool write_due_parts(Assembly& a, bool at_end);

// Ends the current message: its text kept is written in parts, or whole
// when it fits in one. Returns false after the report.
bool finish_message(Assembly& a);

// Writes the count of parts into each part's SPLIT line, once the packet is
// written whole. Returns false after the report.
bool write_counts(Assembly& a);

// Sets the splitting up for the run: texts are the header's.
void start_splitting(Assembly& a, const HeaderTexts& texts);

// How many messages the run may write: one, or one for each input word in
// one-message-per-file mode; split, as many as each text's parts may be.
int messages_bound(const Assembly& a, const std::vector<std::string>& words);

}  // namespace wrapit

#endif  // WRAPIT_ASSEMBLY_PARTS_H
