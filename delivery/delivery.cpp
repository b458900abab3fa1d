// wrapit: MIT License, see LICENSE.
// The way out of the run, settled once and followed around publication.
#include "delivery/delivery.h"

#include "delivery/output_dir.h"
#include "platform/platform.h"

namespace wrapit {

Outcome prepare_delivery(Settings& settings) {
    Outcome outcome = prepare_outbound(settings);
    // A dry run makes no folder: one the outbound lacks would be made.
    if (outcome.go_on && settings.dry_run && uses_outbound(settings) && !path_exists(settings.output_dir.c_str())) {
        ensure_trailing_backslash(settings.output_dir);
        return outcome;
    }
    if (outcome.go_on) outcome = check_output_dir(settings);
    return outcome;
}

bool before_publishing(const Settings& settings, const std::string& packet_path, Handover* h) {
    *h = Handover{};
    if (settings.flow_file.empty()) return true;
    h->flow = settings.flow_file;
    h->listed_path = packet_path;
    if (!take_busy_flag(busy_flag_of(h->flow), &h->busy)) return false;
    // The line goes in first: a run killed between the two steps leaves a
    // line naming no file, which the mailer drops.
    if (!add_to_flow_file(h->flow, packet_path, &h->listed)) {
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
        bool relisted = take_back_flow_line(h->listed) && named && add_to_flow_file(h->flow, final_path);
        if (named && !relisted) {
            file_discard_name(final_path.c_str());
            kept = false;
        }
    }
    if (kept && named && receipt != nullptr) receipt->flow_files.push_back(FlowReceipt{h->flow, "^" + final_path});
    if (!release_busy_flag(&h->busy) && kept && named) ++h->problems;
    return kept;
}

}  // namespace wrapit
