// wrapit: MIT License, see LICENSE.
// Publishing the run's packets, all of them or none: their names, their
// flow files' lines and their busy flags, and a name taken meanwhile
// drawn anew with the MSGID serials written over.
#include "assembly/publication.h"

#include <algorithm>
#include <string>
#include <vector>

#include "assembly/receipt_entries.h"
#include "base/report.h"
#include "base/say.h"
#include "delivery/delivery.h"
#include "delivery/publish.h"
#include "packet/header_block.h"
#include "platform/platform.h"
#include "serials/reserve.h"

namespace wrapit {

namespace {

// Writes the serials of a set drawn anew over those of every message
// written. Returns true, or false after a report.
bool rewrite_msgids(Assembly& a) {
    for (const WrittenMsgid& m : a.msgids_written) {
        std::string digits = msgid_serial_digits(a.aka, a.reserved.msgids[m.index]);
        if (file_write_at(a.reserved.packet.handle, m.offset, digits.data(), MSGID_DIGITS) != 0) {
            report_failure(a.reserved.packet.final_path.c_str());
            return false;
        }
    }
    return true;
}

// Publishes the finished packet. When its name was taken since it was
// reserved (a run of another installation drew the same serials), a fresh
// set is drawn and written into the packet, up to PUBLISH_ATTEMPTS times.
// Goes on; or ends the run with STATUS_NOT_SENT, nothing published, or
// with STATUS_PUBLISHED_WITH_PROBLEMS when a step after the name was given
// failed (the directory entry may not be on disk yet), after a report.
Outcome publish(Assembly& a) {
    const std::string& dir = a.output_dir;
    const std::string announced = a.reserved.packet.final_path;  // the Processing line's name
    for (int attempt = 0;; ++attempt) {
        if (publish_packet(dir, &a.reserved.packet) == 0) {
            // Drawn anew: the packet is not where the Processing line said.
            const std::string& final_path = a.reserved.packet.final_path;
            if (final_path != announced && (a.settings.options & OPT_QUIET) == 0) {
                say("Published as %s\r\n", final_path.c_str());
            }
            return GO_ON;
        }
        if (a.reserved.packet.published) {
            report_failure(a.reserved.packet.final_path.c_str());
            return end_run(STATUS_PUBLISHED_WITH_PROBLEMS);
        }
        // Only a name taken since it was settled is worth another one.
        if (last_error != ERR_FILE_EXISTS || attempt >= PUBLISH_ATTEMPTS) {
            report_failure(a.reserved.packet.final_path.c_str());
            return fail(a);
        }
        if (!redraw_reservation(dir, &a.reserved) || !rewrite_msgids(a)) return fail(a);
    }
}

// Under the node's flag, lists the packet in its flow file, then publishes
// it. What is left of a wait for the serial clock ended when the packet was
// written, before it is named anywhere. The flag is held until every packet
// of the run is out. Goes on, or ends the run as publish does, nothing of
// this packet left and its flag let go.
Outcome hand_over(Assembly& a) {
    Outcome published = before_publishing(a.reserved.packet.final_path, a.settings.attach, &a.handover)
                            ? publish(a)
                            : fail(a);
    if (published.go_on || a.reserved.packet.published) return published;
    after_publishing(&a.handover, false, a.reserved.packet.final_path);
    return published;
}

// After every packet was handed over: each line is set right and each flag
// let go; the packets kept go into the receipt. A packet that could not be
// listed is removed again and the run has not sent it. Returns false when
// one was not listed.
bool let_go(std::vector<Assembly>& packets) {
    bool kept = true;
    for (Assembly& a : packets) {
        if (after_publishing(&a.handover, true, a.reserved.packet.final_path, &a.receipt)) {
            record_packet(a);
        } else {
            kept = false;
        }
        a.problems += a.handover.problems;
    }
    return kept;
}

// Takes back the packets named before the one at failed could not be: the
// other nodes must not get a copy that some never get. Those after it are
// dropped, their flags let go.
void take_back(std::vector<Assembly>& packets, std::size_t failed) {
    for (std::size_t i = 0; i < failed; ++i) {
        Assembly& a = packets[i];
        const std::string& path = a.reserved.packet.final_path;
        file_discard_name(path.c_str());
        after_publishing(&a.handover, false, path);
        say("%s: Taken back, as not every packet of the run could be sent\r\n", path.c_str());
    }
    for (std::size_t j = failed + 1; j < packets.size(); ++j) {
        fail(packets[j]);
        release_busy_flag(&packets[j].handover.busy);
    }
}

}  // namespace

Outcome fail(Assembly& a) {
    drop_wait(&a.reserved);
    discard_packet(&a.reserved.packet);
    return end_run(STATUS_NOT_SENT);
}

bool hold_nodes(std::vector<Assembly>& packets) {
    std::vector<Assembly*> order;
    for (Assembly& a : packets) order.push_back(&a);
    auto flag = [](const Assembly* a) { return a->flow_file.empty() ? std::string() : busy_flag_of(a->flow_file); };
    std::sort(order.begin(), order.end(), [&](const Assembly* x, const Assembly* y) { return flag(x) < flag(y); });
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (hold_node(order[i]->flow_file, &order[i]->handover)) continue;
        for (std::size_t j = 0; j < i; ++j) release_busy_flag(&order[j]->handover.busy);
        return false;
    }
    return true;
}

Outcome name_all(std::vector<Assembly>& packets) {
    Outcome result = GO_ON;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        Outcome published = hand_over(packets[i]);
        if (published.go_on) continue;
        // Named, with a step after the name failed: it is out.
        if (packets[i].reserved.packet.published) {
            result = published;
            continue;
        }
        take_back(packets, i);
        return published;
    }
    if (!let_go(packets)) return end_run(STATUS_NOT_SENT);
    return result;
}

}  // namespace wrapit
