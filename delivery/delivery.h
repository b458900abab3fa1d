// wrapit: MIT License, see LICENSE.
// How the packet leaves the run: into the output directory, or through a
// mailer's outbound (OUTBOUND), where a line in the node's flow file names
// it under the node's busy flag. The run settles the way before assembly,
// and assembly hands the packet over around its publication. A packet is
// always published as a file in the output directory (publish.h); a new way
// of taking it on from there (another mailer's outbound, a filebox) is one
// more way here, and nothing above knows which was taken.
#ifndef WRAPIT_DELIVERY_DELIVERY_H
#define WRAPIT_DELIVERY_DELIVERY_H

#include <string>
#include <vector>

#include "base/outcome.h"
#include "base/receipt.h"
#include "base/settings.h"
#include "delivery/outbound.h"

namespace wrapit {

// Settles where the packet goes: first --cc and --attach are checked and the
// files to attach given their flow-file lines (attach.h), before anything is
// written; then the place (settle_place). Goes on, or ends the run with 1
// after the report.
Outcome prepare_delivery(Settings& settings);

// With OUTBOUND and no /d (uses_outbound), the outbound's place for the
// packet's destination, its folders made as needed, and the flow file; then
// the output directory is checked (check_output_dir), unless it is an
// outbound's folder that a dry run would have made. Goes on, or ends the run
// with 1 after the report.
Outcome settle_place(Settings& settings);

// A packet being handed over.
struct Handover {
    std::string flow;         // the flow file that lists the packet; empty: none
    BusyFlag busy;            // the node's, held from before the name until the lines are right
    FlowLine listed;          // the line added for the packet
    std::string listed_path;  // the packet the line names
    std::vector<std::string> attached;  // the lines of the files sent with it, after its own
    int problems = 0;         // a flag that stayed after its packet went out, reported:
                              // the mailer sends nothing to the node until it is removed
};

// Through an outbound (flow not empty), takes the node's busy flag for a
// packet not named yet (take_busy_flag: a wait, and a signal may end it),
// and readies handover for it. Returns true, or false after the report with
// nothing held.
bool hold_node(const std::string& flow, Handover* handover);

// Before the packet gets its name, packet_path, under the flag hold_node
// took: lists the packet alone in the flow file, so that the mailer never
// finds a packet no line names, nor the files of attached without the
// packet they go with. Returns true, or false after the report with
// nothing listed (the flag still held).
bool before_publishing(const std::string& packet_path, const std::vector<std::string>& attached,
                       Handover* handover);

// After publication was tried: named tells whether the packet has a name
// now, final_path. A named packet's line is followed by the lines of the
// files attached; a line for a packet not published is taken back, and one
// for a packet named anew replaced; then the flag is let go. Returns true,
// or false when a published packet could not be listed: it is removed again
// (a packet no line names would lie in the outbound for ever) and the run
// has sent nothing. A flag that could not be removed after the packet went
// out is reported and counted in handover->problems. The lines left in the
// flow file (the packet's, then the attached files') go into receipt, when
// given.
bool after_publishing(Handover* handover, bool named, const std::string& final_path, Receipt* receipt = nullptr);

}  // namespace wrapit

#endif  // WRAPIT_DELIVERY_DELIVERY_H
