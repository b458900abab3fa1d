// wrapit: MIT License, see LICENSE.
// The run's recipients: /t's node and each --cc node, gathered into the
// packets that carry them (one for each packet destination: with PACKETTO
// all go in one), each packet with its place in the output directory or the
// outbound.
#ifndef WRAPIT_ASSEMBLY_RECIPIENTS_H
#define WRAPIT_ASSEMBLY_RECIPIENTS_H

#include <string>
#include <vector>

#include "base/outcome.h"
#include "base/settings.h"

namespace wrapit {

// One packet of the run: the messages' destinations in the order written,
// and where it goes.
struct PacketPlan {
    std::vector<FidoAddress> recipients;
    std::string output_dir;  // checked, ending in a separator
    std::string flow_file;   // the flow file that lists it; empty: none
};

// The run's packets: the first is /t's, with settings' own place (delivery
// prepared); each --cc address not already among the recipients goes into
// the packet of its packet destination, a new one after the others when
// none has it yet. With OUTBOUND, a new packet's place in the outbound is
// settled as for /t's (its folders made as needed), the domain typed after
// the --cc address picking the outbound as /t's does. Goes on with *plans
// filled, or ends the run with 1 after the report ("<address>: No outbound
// for domain <domain>", a folder that cannot be made).
Outcome plan_packets(Settings& settings, std::vector<PacketPlan>* plans);

// The run's settings as they are for one recipient: while it lives, dest is
// the recipient's; what was there before comes back when it ends.
struct RecipientScope {
    Settings& settings;
    FidoAddress dest;
    RecipientScope(Settings& s, const FidoAddress& to);
    ~RecipientScope();
    RecipientScope(const RecipientScope&) = delete;
    RecipientScope& operator=(const RecipientScope&) = delete;
};

}  // namespace wrapit

#endif  // WRAPIT_ASSEMBLY_RECIPIENTS_H
