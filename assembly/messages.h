// wrapit: MIT License, see LICENSE.
// A message's bytes at the packet's end, as packet assembly writes them: the
// packet header and the first message's block, further messages' blocks
// with their reserved MSGID serials, and the end of each message's text.
#ifndef WRAPIT_ASSEMBLY_MESSAGES_H
#define WRAPIT_ASSEMBLY_MESSAGES_H

#include <cstddef>

#include "assembly/assembly_state.h"
#include "packet/header_block.h"

namespace wrapit {

// Writes bytes at the packet's end; between two writes, a lock held for
// the serial clock goes once the clock has passed.
bool put(Assembly& a, const void* bytes, std::size_t count);

// Ends a message's text: a posting's lines after it, on lines of their own,
// then the zero byte.
bool end_message(Assembly& a);

// Keeps the subject of the run's first message written, from its block as it
// goes into the packet: after the date, the To and the From names.
void note_subject(Assembly& a, const HeaderBlock& block);

// Starts a further message: new date, its reserved MSGID serial, the message
// block.
bool start_message(Assembly& a);

// Writes the header block; the Processing line says that the packet has
// begun: its header is in the file by then. A quiet run says nothing, and
// writes a small packet whole in one go. Returns false after the report.
// Split, the first message waits for its text: only the packet header is
// written.
bool begin_packet(Assembly& a);

// Starts a further message of one-message-per-file mode; split, the one
// before is written already, and the next one is dated.
bool next_message(Assembly& a);

}  // namespace wrapit

#endif  // WRAPIT_ASSEMBLY_MESSAGES_H
