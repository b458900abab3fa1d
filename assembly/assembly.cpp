// wrapit: MIT License, see LICENSE.
// Packet assembly, a packet's life from top to bottom: the header block
// built; every serial reserved, and the packet file made, before a byte is
// written; the inputs copied; the packets published, all of them or none;
// the inputs removed when asked. With --once, the key recorded with them.
#include "assembly/assembly.h"

#include <string>
#include <vector>

#include "assembly/assembly_state.h"
#include "assembly/copy_inputs.h"
#include "assembly/inputs.h"
#include "assembly/layout.h"
#include "assembly/messages.h"
#include "assembly/parts.h"
#include "assembly/publication.h"
#include "assembly/receipt_entries.h"
#include "assembly/recipients.h"
#include "base/report.h"
#include "base/say.h"
#include "delivery/attach.h"
#include "packet/header_block.h"
#include "platform/platform.h"
#include "serials/once.h"
#include "serials/reserve.h"
#include "text/text.h"

namespace wrapit {

namespace {

// Reserves the serials and makes the packet file, for a message for each
// input word at most: words that cannot be read leave their serial unused.
// Returns false after the report.
bool reserve(Assembly& a, const std::vector<std::string>& words) {
    const Settings& s = a.settings;
    int messages = messages_bound(a, words) * static_cast<int>(a.recipients.size());
    InstallationLock lock;
    lock.config_path = s.config_path;
    lock.config_handle = s.config_handle;
    lock.keep_record = true;
    lock.statefile = s.state_file;
    if (s.dry_run ? !preview_packet(lock, a.output_dir, messages, &a.reserved)
                  : !reserve_packet(lock, a.output_dir, messages, &a.reserved)) {
        return false;
    }
    a.writer.handle = a.reserved.packet.handle;
    a.writer.name = &a.reserved.packet.final_path;
    a.writer.counting = s.dry_run;
    a.config_files = config_files_of(s);
    set_msgid_serial(&a.header, a.aka, a.reserved.msgids[0]);
    // Split, each message's serial is set as it is written.
    if (!splitting(a)) a.msgids_written.push_back(WrittenMsgid{msgid_serial_at(a.header, a.aka), 0});
    // A dry run has no packet file that an input could be.
    if (s.dry_run || file_identity(a.reserved.packet.handle, &a.packet_identity) == 0) return true;
    report_failure(a.reserved.packet.final_path.c_str());
    return false;
}

// The end of the last message (split: the last message, in parts when it is
// long), then the packet's two zero bytes, all in the file, and the parts'
// counts written in. Returns false after the report.
bool end_packet(Assembly& a) {
    static const std::uint8_t terminator[2] = {0, 0};
    bool ended = splitting(a) ? finish_message(a) : end_message(a);
    return ended && put(a, terminator, sizeof terminator) && flush_packet(&a.writer) && write_counts(a);
}

// Writes the packet whole under its temporary name, each recipient's
// messages in turn, the settings' destination each one's while they are
// written. Every serial is drawn, and the packet file made, before a byte
// is written; with --headers the first input read may name the first
// message's names and subject: the packet begins once it is open. Returns
// false after the report (the packet discarded).
bool write_packet_file(Assembly& a, const std::vector<std::string>& words, bool first_of_run) {
    RecipientScope scope(a.settings, a.recipients[0]);
    a.attaching = !a.attach_subject.empty();
    lay_out(a, a.texts);
    bool ok = reserve(a, words) && (a.settings.headers || begin_packet(a));
    for (std::size_t i = 0; ok && i < a.recipients.size(); ++i) {
        a.message_due = i > 0;
        ok = copy_for_recipient(a, words, first_of_run && i == 0);
    }
    if (!ok || !end_packet(a)) {
        fail(a);
        return false;
    }
    // The next packet's serials are drawn under the lock this one may hold.
    finish_wait(&a.reserved);
    return true;
}

// An assembly for each packet of the plan. Returns false after the report.
bool make_assemblies(Settings& settings, const std::vector<PacketPlan>& plans, Receipt& receipt,
                     std::vector<Assembly>* packets, int* problems) {
    const AkaEntry& aka = settings.akas[settings.aka_index];
    for (const PacketPlan& plan : plans) {
        packets->push_back(Assembly{settings, aka, receipt});
        Assembly& a = packets->back();
        a.recipients = plan.recipients;
        a.output_dir = plan.output_dir;
        a.flow_file = plan.flow_file;
        a.attach_subject = attachment_subject(settings.attach);
        a.first_row = receipt.inputs.size();
        if (!recoding_init(&a.recoding, settings)) return false;
        // The names and subject in the packet's set, reported once.
        a.texts = packets->size() == 1 ? header_texts(&a.recoding, settings, aka, problems) : packets->front().texts;
        start_splitting(a, a.texts);
    }
    return true;
}

// The key of a run with --once, recorded with the run's first packet the
// moment the packets are out.
struct OnceRecord {
    OnceFile* file = nullptr;
    long long today = 0;
    bool failed = false;  // out, but the key could not be recorded (reported)
};

// Records the key with the first packet that name_all put into the receipt
// from index first on.
void record_key(OnceRecord* once, const Settings& settings, const Receipt& receipt, std::size_t first) {
    if (receipt.packets.size() <= first || receipt.packets[first].msgids.empty()) return;
    OnceSent sent{receipt.packets[first].path, receipt.packets[first].msgids[0]};
    if (record_once(once->file, settings.once_key, once->today, sent) != 0) once->failed = true;
}

// Writes every packet, then publishes them all: a packet that cannot be
// published takes back those published before it. With once, the key is
// recorded before a signal held back while the packets were named may end
// the run: the packets out and the key kept, or neither. Goes on, or ends
// the run after the report.
Outcome write_and_publish(const Settings& settings, std::vector<Assembly>& packets, OnceRecord* once) {
    std::vector<std::string> words = blank_separated_words(settings.input_spec);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // A dry run moves no record on: its next packet draws after the
        // serials the one before drew, as the run would draw after the record.
        if (settings.dry_run && i > 0) packets[i].reserved.serials = packets[i - 1].reserved.serials;
        if (write_packet_file(packets[i], words, i == 0)) continue;
        for (std::size_t j = 0; j < i; ++j) fail(packets[j]);
        return end_run(STATUS_NOT_SENT);
    }
    say_transliterated(&packets.front().recoding, packets.front().transliterated, settings);
    packets.front().receipt.transliterated = packets.front().transliterated;
    if (settings.dry_run) {
        for (Assembly& a : packets) tell_dry_run(a);
        return GO_ON;
    }
    if (!hold_nodes(packets)) {
        for (Assembly& a : packets) fail(a);
        return end_run(STATUS_NOT_SENT);
    }
    // Every packet named and listed, or none: no signal ends the run midway.
    signals_defer();
    std::size_t first = packets.front().receipt.packets.size();
    Outcome result = name_all(packets);
    // Out: a signal from now on must not have the run tried again.
    if (result.go_on || result.status != STATUS_NOT_SENT) {
        if (once != nullptr) record_key(once, settings, packets.front().receipt, first);
        end_on_signals(STATUS_PUBLISHED_WITH_PROBLEMS);
    }
    signals_allow();
    return result;
}

// Builds and publishes the run's packets; what became of them goes into
// receipt.
Outcome assemble(Settings& settings, Receipt& receipt, OnceRecord* once) {
    std::vector<PacketPlan> plans;
    Outcome planned = plan_packets(settings, &plans);
    if (!planned.go_on) return planned;
    std::vector<Assembly> packets;
    packets.reserve(plans.size());
    int problems = 0;
    if (!make_assemblies(settings, plans, receipt, &packets, &problems)) {
        return end_run(STATUS_NOT_SENT);
    }
    Outcome published = write_and_publish(settings, packets, once);
    if (!published.go_on) return published;
    // Published, but a directory entry perhaps not yet on disk: the inputs
    // stay.
    const Assembly& first = packets.front();
    problems += first.skipped + settings.config_problems;
    for (const Assembly& a : packets) problems += a.problems + a.reserved.problems;
    if ((settings.options & OPT_REMOVE_INPUT) != 0) {
        problems += remove_inputs(first.copied, &first.receipt, settings.dry_run);
    }
    return problems > 0 ? end_run(STATUS_PUBLISHED_WITH_PROBLEMS) : GO_ON;
}

// Says that the key was sent already, and with what, and keeps that in
// the receipt: the run sends nothing for it.
void tell_already_sent(const std::string& key, const OnceSent& sent, Receipt& receipt) {
    say("%s: already sent as %s (%s)\r\n", key.c_str(), sent.packet.c_str(), sent.msgid.c_str());
    receipt.already_sent = true;
    receipt.once_key = key;
    receipt.sent_packet = sent.packet;
    receipt.sent_msgid = sent.msgid;
}

// With --once, looks the key up first, and holds the key file until the
// packet is out and the key recorded with it: a run with the same key that
// starts meanwhile waits, and then finds it. A run that ends with
// STATUS_NOT_SENT records nothing, so that it may be tried again.
Outcome send_once(Settings& settings, Receipt& receipt) {
    OnceFile once;
    OnceSent sent;
    const long long today = once_today();
    if (once_file_path(settings.state_file, settings.config_path, &once.path) != 0) return end_run(STATUS_NOT_SENT);
    // A dry run makes no key file: with none there, no key was sent.
    bool none = settings.dry_run && !path_exists(once.path.c_str());
    int found = none ? 0 : open_once(&once, settings.once_key, today, &sent);
    if (found < 0) return end_run(STATUS_NOT_SENT);
    if (found > 0) {
        tell_already_sent(settings.once_key, sent, receipt);
        close_once(&once);
        return end_run(STATUS_SENT);
    }
    // A dry run records nothing: the key is still to send.
    OnceRecord record{&once, today};
    Outcome outcome = assemble(settings, receipt, settings.dry_run ? nullptr : &record);
    if (record.failed) outcome = end_run(STATUS_PUBLISHED_WITH_PROBLEMS);
    close_once(&once);
    return outcome;
}

}  // namespace

Outcome build_packet(Settings& settings, Receipt* receipt) {
    Receipt unused;
    Receipt& kept = receipt != nullptr ? *receipt : unused;
    if (!settings.once_key.empty()) return send_once(settings, kept);
    return assemble(settings, kept, nullptr);
}

}  // namespace wrapit
