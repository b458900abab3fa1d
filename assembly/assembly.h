// wrapit: MIT License, see LICENSE.
// Packet assembly: from the run's settings and its input files to one
// complete packet in the output directory, or to nothing at all.
#ifndef WRAPIT_ASSEMBLY_ASSEMBLY_H
#define WRAPIT_ASSEMBLY_ASSEMBLY_H

#include "base/outcome.h"
#include "base/receipt.h"
#include "base/settings.h"
#include "body/copy.h"
#include "packet/header_block.h"

namespace wrapit {

// Builds the packet from settings (completed by the command line and the
// directory check) and its inputs, publishes it, and with OPT_REMOVE_INPUT
// removes the inputs copied. Goes on when all went well. Ends the run with
// STATUS_NOT_SENT after reporting a failure, with no packet left behind and
// every input in place (also when no input could be read at all); or with
// STATUS_PUBLISHED_WITH_PROBLEMS when the packet is out but an input was
// skipped, an input could not be removed, or a step after publication
// failed, each reported. What became of the packet and of each input goes
// into receipt, when given. A dry run (settings.dry_run) does all of it but
// write: the serials are drawn as they would be (preview_packet), the
// inputs read and the packet's bytes counted, and nothing is made,
// published, listed or removed; it ends as the real run would, as far as
// that can be known before writing.
Outcome build_packet(Settings& settings, Receipt* receipt = nullptr);

}  // namespace wrapit

#endif  // WRAPIT_ASSEMBLY_ASSEMBLY_H
