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

bool before_publishing(const std::string& flow, const std::string& packet_path,
                       const std::vector<std::string>& attached, Handover* h) {
    *h = Handover{};
    if (flow.empty()) return true;
    h->flow = flow;
    h->listed_path = packet_path;
    h->attached = attached;
    if (!take_busy_flag(busy_flag_of(h->flow), &h->busy)) return false;
    // The line goes in first: a run killed between the two steps leaves a
    // line naming no file, which the mailer drops.
    if (!add_to_flow_file(h->flow, packet_path, &h->listed, h->attached)) {
        release_busy_flag(&h->busy);
        return false;
    }
    return true;
}

bool after_publishing(Handover* h, bool named, const std::string& final_path, Receipt* receipt) {
    if (h->flow.empty()) return true;
    bool kept = true;
    if (!named || final_path != h->listed_path) {
        // Not published, or under a name drawn anew: the line is taken
        // back, and the name it has listed instead.
        bool relisted =
            take_back_flow_line(h->listed) && named && add_to_flow_file(h->flow, final_path, nullptr, h->attached);
        if (named && !relisted) {
            file_discard_name(final_path.c_str());
            kept = false;
        }
    }
    if (kept && named && receipt != nullptr) {
        receipt->flow_files.push_back(FlowReceipt{h->flow, "^" + final_path});
        for (const std::string& line : h->attached) receipt->flow_files.push_back(FlowReceipt{h->flow, line});
    }
    if (!release_busy_flag(&h->busy) && kept && named) ++h->problems;
    return kept;
}

}  // namespace wrapit
