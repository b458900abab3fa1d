// wrapit: MIT License, see LICENSE.
// The copy of the inputs into the packet, once for each recipient: each
// input opened, refused or skipped, its message begun, and its text copied
// block by block through the filter.
#ifndef WRAPIT_ASSEMBLY_COPY_INPUTS_H
#define WRAPIT_ASSEMBLY_COPY_INPUTS_H

#include <string>
#include <vector>

#include "assembly/assembly_state.h"

namespace wrapit {

// Copies the inputs once more for a further recipient of the packet, its
// first input read beginning a message of its own. The inputs count once,
// as the run's first recipient read them: what the others read is not kept
// for the receipt or for removal. Returns false after the report.
bool copy_for_recipient(Assembly& a, const std::vector<std::string>& words, bool first_of_run);

}  // namespace wrapit

#endif  // WRAPIT_ASSEMBLY_COPY_INPUTS_H
