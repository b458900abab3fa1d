// wrapit: MIT License, see LICENSE.
// The way out of the run, settled once and followed around publication.
#include "delivery/delivery.h"

#include "delivery/attach.h"
#include "delivery/output_dir.h"
#include "platform/platform.h"

namespace wrapit {

Outcome prepare_delivery(Settings& settings) {
    Outcome outcome = check_copies(settings);
    if (outcome.go_on) outcome = prepare_attachments(settings);
    if (outcome.go_on) outcome = settle_place(settings);
    return outcome;
}

Outcome settle_place(Settings& settings) {
    Outcome outcome = prepare_outbound(settings);
    // A dry run makes no folder: one the outbound lacks would be made.
    if (outcome.go_on && settings.dry_run && uses_outbound(settings) && !path_exists(settings.output_dir.c_str())) {
        ensure_trailing_backslash(settings.output_dir);
        return outcome;
    }
    if (outcome.go_on) outcome = check_output_dir(settings);
    return outcome;
}

bool hold_node(const std::string& flow, Handover* h) {
    *h = Handover{};
    h->flow = flow;
    return flow.empty() || take_busy_flag(busy_flag_of(flow), &h->busy);
}

bool before_publishing(const std::string& packet_path, const std::vector<std::string>& attached, Handover* h) {
    if (h->flow.empty()) return true;
    h->listed_path = packet_path;
    h->attached = attached;
    // The packet's line goes in first, alone: a run killed before the name
    // leaves a line naming no file, which the mailer drops; the files'
    // lines would have it send them without their message.
    return add_to_flow_file(h->flow, packet_path, &h->listed);
}

namespace {

// The lines of the packet now named final_path set right: the files'
// lines after the packet's, or the packet's line taken back and the name
// drawn anew listed with them. Returns false when they could not be.
bool list_named(Handover* h, const std::string& final_path) {
    if (final_path == h->listed_path) {
        // Added to the packet's line: taken back with it.
        if (h->attached.empty() || add_flow_lines(h->flow, h->attached)) return true;
        take_back_flow_line(h->listed);
        return false;
    }
    return take_back_flow_line(h->listed) && add_to_flow_file(h->flow, final_path, nullptr, h->attached);
}

}  // namespace

bool after_publishing(Handover* h, bool named, const std::string& final_path, Receipt* receipt) {
    if (h->flow.empty()) return true;
    bool kept = true;
    if (named && !list_named(h, final_path)) {
        // A packet no line names would lie in the outbound for ever.
        file_discard_name(final_path.c_str());
        kept = false;
    } else if (!named && !h->listed.flow.empty()) {
        take_back_flow_line(h->listed);
    }
    h->listed = FlowLine{};
    if (kept && named && receipt != nullptr) {
        receipt->flow_files.push_back(FlowReceipt{h->flow, "^" + final_path});
        for (const std::string& line : h->attached) receipt->flow_files.push_back(FlowReceipt{h->flow, line});
    }
    if (!release_busy_flag(&h->busy) && kept && named) ++h->problems;
    return kept;
}

}  // namespace wrapit
