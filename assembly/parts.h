// wrapit: MIT License, see LICENSE.
// A long text in parts (MAXMSGSIZE, --split): the copy's text kept in
// memory and written a part at a time, each part a message of its own,
// the parts' count written into their SPLIT lines once the packet is whole;
// and how many messages a run may write, for its serials to be reserved.
#ifndef WRAPIT_ASSEMBLY_PARTS_H
#define WRAPIT_ASSEMBLY_PARTS_H

#include <string>
#include <vector>

#include "assembly/assembly_state.h"
#include "packet/header_block.h"

namespace wrapit {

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
