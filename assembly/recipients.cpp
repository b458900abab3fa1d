// wrapit: MIT License, see LICENSE.
// Gathering the recipients into packets, and the settings of each.
#include "assembly/recipients.h"

#include <cstring>

#include "delivery/delivery.h"
#include "packet/header_block.h"
#include "text/text.h"

namespace wrapit {

namespace {

bool same_address(const FidoAddress& a, const FidoAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

bool among(const std::vector<PacketPlan>& plans, const FidoAddress& to) {
    for (const PacketPlan& plan : plans) {
        for (const FidoAddress& r : plan.recipients) {
            if (same_address(r, to)) return true;
        }
    }
    return false;
}

// A packet of its own for to, in its node's place: as /t's place was
// settled, with to and its typed domain in /t's stead for the while.
Outcome new_plan(Settings& s, const FidoAddress& to, const char* domain, PacketPlan* plan) {
    plan->recipients = {to};
    if (!uses_outbound(s)) {
        plan->output_dir = s.output_dir;
        return GO_ON;
    }
    FidoAddress dest = s.dest;
    char dest_domain[DOMAIN_LIMIT + 1];
    std::memcpy(dest_domain, s.dest_domain, sizeof dest_domain);
    std::string dir = s.output_dir, flow = s.flow_file;
    s.dest = to;
    copy_bounded(s.dest_domain, domain, DOMAIN_LIMIT);
    Outcome outcome = settle_place(s);
    plan->output_dir = s.output_dir;
    plan->flow_file = s.flow_file;
    s.dest = dest;
    std::memcpy(s.dest_domain, dest_domain, sizeof dest_domain);
    s.output_dir = dir;
    s.flow_file = flow;
    return outcome;
}

}  // namespace

Outcome plan_packets(Settings& s, std::vector<PacketPlan>* plans) {
    plans->assign(1, PacketPlan{{s.dest}, s.output_dir, s.flow_file});
    for (const std::string& typed : s.cc) {
        FidoAddress to{};
        const char* domain = "";
        parse_address(typed.c_str(), &to, &domain);  // checked when it was taken
        if (among(*plans, to)) continue;
        // PACKETTO names one packet destination for every message.
        if (s.packet_to.zone != 0) {
            plans->front().recipients.push_back(to);
            continue;
        }
        PacketPlan plan;
        Outcome outcome = new_plan(s, to, domain, &plan);
        if (!outcome.go_on) return outcome;
        plans->push_back(plan);
    }
    return GO_ON;
}

RecipientScope::RecipientScope(Settings& s, const FidoAddress& to) : settings(s), dest(s.dest) { s.dest = to; }

RecipientScope::~RecipientScope() { settings.dest = dest; }

}  // namespace wrapit
