// wrapit: MIT License, see LICENSE.
// What packet assembly puts into the run's receipt about its packets: each
// one kept, and what a dry run would have sent.
#ifndef WRAPIT_ASSEMBLY_RECEIPT_ENTRIES_H
#define WRAPIT_ASSEMBLY_RECEIPT_ENTRIES_H

#include "assembly/assembly_state.h"

namespace wrapit {

// Adds the packet, under its final name, to the receipt.
void record_packet(Assembly& a);

// A dry run's end: the packet that would be published, and the lines its
// flow file would get, into the receipt, and said unless the receipt is
// the run's output.
void tell_dry_run(Assembly& a);

}  // namespace wrapit

#endif  // WRAPIT_ASSEMBLY_RECEIPT_ENTRIES_H
