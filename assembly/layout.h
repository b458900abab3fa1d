// wrapit: MIT License, see LICENSE.
// Each message's header block laid out: for the recipient whose messages
// are being written, with the names of the files attached for the subject
// of the message that carries them (--attach), and with the names and
// subject an input's header lines give (--headers).
#ifndef WRAPIT_ASSEMBLY_LAYOUT_H
#define WRAPIT_ASSEMBLY_LAYOUT_H

#include "assembly/assembly_state.h"
#include "packet/header_block.h"

namespace wrapit {

// Lays the header block out for the message about to begin, with texts:
// one that carries the files attached has their names for its subject,
// whatever else named one, and the File Attached bit.
void lay_out(Assembly& a, HeaderTexts texts);

// The block for a message that begins after the first: the next
// recipient's first one, which carries the files again; else, after the
// one that carried them, one without them.
void lay_out_next(Assembly& a);

// Lays the header block out anew for a message with the input's header
// lines: what they name wins over NAME, /e and /s, in each of its parts
// too.
void apply_headers(Assembly& a);

}  // namespace wrapit

#endif  // WRAPIT_ASSEMBLY_LAYOUT_H
