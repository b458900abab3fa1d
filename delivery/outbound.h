// wrapit: MIT License, see LICENSE.
// A mailer's outbound (OUTBOUND): the packet handed straight to binkd and
// the other mailers of the Binkley style. It goes into the outbound
// directory of its destination's zone, and a line naming it is added to the
// destination's flow file under the node's busy flag, so that the mailer
// sends it at the next session and then deletes it.
#ifndef WRAPIT_DELIVERY_OUTBOUND_H
#define WRAPIT_DELIVERY_OUTBOUND_H

#include <string>
#include <vector>

#include "base/outcome.h"
#include "base/settings.h"

namespace wrapit {

// Longest wait for a busy flag that the mailer or another run holds.
constexpr unsigned BUSY_PATIENCE_MS = 60000;

// Where a packet for a node goes in an outbound, and the names of the
// node's flow file and busy flag there.
struct OutboundPlace {
    std::string zone_dir;  // outbound for the zone: the base, or base.zzz
    std::string dir;       // where the packet goes: zone_dir, or its nnnnnnnn.pnt for a point
    std::string flow;      // nnnnnnnn.flo (.clo Crash, .hlo Hold); 0000pppp.flo for a point
    std::string busy;      // the same name with .bsy
};

// The place in the outbound base (no separator at its end) for the node to,
// whose packets carry the message attributes given; home_zone is the zone
// of the first AKA, whose outbound is the base itself.
OutboundPlace outbound_place(const std::string& base, std::uint16_t home_zone, const FidoAddress& to,
                             std::uint16_t attributes);

// The outbound of the domain of the node to, as binkd lays them out: base
// is the outbound of home_zone, other zones are base.zzz.
struct DomainPlace {
    std::string base;
    std::uint16_t home_zone = 0;
};

// The domain of the node to: the one /t named after it, when to is the
// destination and the run knows domains (the first AKA names one, or a
// DOMAIN line names that one); else that of the AKA in its zone, else that
// of the DOMAIN line whose default zone it is, else the first AKA's (an AKA
// written without one is of the first AKA's domain). Empty when none of
// them names one.
std::string destination_domain(const Settings& settings, const FidoAddress& to);

// Where the packets for the node to go: its domain's DOMAIN line, or for
// the first AKA's domain OUTBOUND, in the first AKA's zone. Returns true, or
// false when the run knows no outbound for that domain.
bool domain_outbound(const Settings& settings, const FidoAddress& to, DomainPlace* place);

// With OUTBOUND and no /d: sets the output directory to the place of the
// packet's destination in its domain's outbound, making its zone and point
// folders where they are missing (a dry run makes none), and
// settings.flow_file. Goes on, or ends
// the run with 1 after the report; a destination whose domain has no
// outbound is refused before anything is written: "<address>: No outbound
// for domain <domain>".
Outcome prepare_outbound(Settings& settings);

// The busy flag beside a flow file: its name with .bsy.
std::string busy_flag_of(const std::string& flow);

// A busy flag taken.
struct BusyFlag {
    int handle = -1;
    std::string path;
    int removal = -1;  // its slot for removal should a signal end the run
};

// Takes the busy flag at path: made anew, or taken over from a run of
// wrapit that died holding it. One that the mailer or a live run holds is
// waited for, up to BUSY_PATIENCE_MS; after LOCK_PATIENCE_MS the run says
// once "<path>: Waiting for the mailer or another run". Returns true, or false after the
// report ("<path>: Still busy after 60 s" when the wait ran out). While
// it is held, SIGTERM, SIGINT or SIGHUP remove it before the run ends
// (end_on_signals).
bool take_busy_flag(const std::string& path, BusyFlag* flag);

// Removes the flag (one already gone counts as removed). Returns true, or
// false after the report ("<path>: <reason>"): the flag stays, and the
// mailer sends nothing to the node until it is removed.
bool release_busy_flag(BusyFlag* flag);

// A line added to a flow file: the file, its size before the line, and
// whether the run made the file for it.
struct FlowLine {
    std::string flow;
    std::uint64_t at = 0;
    bool made = false;
};

// Adds the line "^<packet>" to the flow file, then the lines of also as
// they are, and flushes it to disk: the mailer sends the packet, then
// deletes it. After a last line without its end, the line end comes first. A flow file that is no regular file (a
// FIFO) or a dangling symbolic link is refused ("<flow>: Access denied"),
// never waited on or followed. A failed write leaves the flow file as it
// was, and removes one the call made: the mailer would call the node to
// send nothing. Returns true, with where the line went in *added (when not
// null), or false after the report.
bool add_to_flow_file(const std::string& flow, const std::string& packet, FlowLine* added = nullptr,
                      const std::vector<std::string>& also = {});

// Adds the lines as they are to the flow file, as add_to_flow_file does
// (the same refusals, the same care for a last line without its end and for
// a failed write). Returns true, with where they went in *added (when not
// null), or false after the report.
bool add_flow_lines(const std::string& flow, const std::vector<std::string>& lines, FlowLine* added = nullptr);

// Takes the lines back: the flow file cut to its size before it, or removed
// when the line's run made it. Returns true, or false after the report.
bool take_back_flow_line(const FlowLine& line);

}  // namespace wrapit

#endif  // WRAPIT_DELIVERY_OUTBOUND_H
