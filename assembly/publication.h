// wrapit: MIT License, see LICENSE.
// The packets' publication: each handed over under its node's busy flag,
// published under its name or under a fresh set of serials when that was
// taken meanwhile, and those named before one that fails taken back.
#ifndef WRAPIT_ASSEMBLY_PUBLICATION_H
#define WRAPIT_ASSEMBLY_PUBLICATION_H

#include <vector>

#include "assembly/assembly_state.h"
#include "base/outcome.h"

namespace wrapit {

// Drops the packet of a run that ends with nothing sent: the lock's wait
// and the packet file let go. Ends the run with STATUS_NOT_SENT.
Outcome fail(Assembly& a);

// Takes the busy flag of every node the run's packets go to, in the order
// of the flags' paths, so that two runs never wait on each other. Nothing
// is named yet: a signal, or a wait given up, ends the run with nothing
// sent. Returns true, or false after the report with no flag held.
bool hold_nodes(std::vector<Assembly>& packets);

// Hands every packet over, their nodes' flags held, and lets the flags go:
// a packet that cannot be published takes back those published before it.
// Goes on, or ends the run after the report.
Outcome name_all(std::vector<Assembly>& packets);

}  // namespace wrapit

#endif  // WRAPIT_ASSEMBLY_PUBLICATION_H
