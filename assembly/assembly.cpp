// wrapit: MIT License, see LICENSE.
// Packet assembly: a packet's life from top to bottom. The header block is
// built; every serial is reserved, and the packet file made, before a byte
// is written; the inputs are copied through the filter, one message each in
// one-message-per-file mode; the packet is published, with a fresh set of
// serials when its name was taken meanwhile; the inputs are removed when
// asked.
#include "assembly/assembly.h"

#include <string>
#include <vector>

#include "assembly/inputs.h"
#include "base/report.h"
#include "base/say.h"
#include "body/copy.h"
#include "body/headers.h"
#include "delivery/delivery.h"
#include "delivery/publish.h"
#include "packet/header_block.h"
#include "packet/writer.h"
#include "platform/platform.h"
#include "serials/reserve.h"
#include "text/text.h"

namespace wrapit {

namespace {

// Where a written message's MSGID serial lies in the packet, and which of
// the reserved serials it is: rewritten when the set is drawn anew.
struct WrittenMsgid {
    std::uint64_t offset;  // of the serial's 8 hex digits
    std::size_t index;     // in Reservation::msgids
};

// Everything one run of assembly works on.
struct Assembly {
    const Settings& settings;
    const AkaEntry& aka;
    Receipt& receipt;
    HeaderBlock header{};
    Reservation reserved{};        // the serials and the open packet
    PacketWriter writer{};         // writes reserved.packet
    std::size_t next_msgid = 1;    // the reserved MSGID of the next further message
    FileIdentity packet_identity{};
    std::vector<FileIdentity> config_files{};  // WRAPIT.CFG as read, and as its name leads now
    std::vector<CopiedInput> copied{};         // inputs read to their end
    std::vector<WrittenMsgid> msgids_written{};
    Recoding recoding{};  // the texts into the packet's set
    HeaderTexts texts{};  // the run's names and subject, as they go into the packet
    InputHeaders headers{};  // --headers: those of the input being copied
    bool begun = false;      // the header block is written
    int skipped = 0;      // input words that could not be read
    int problems = 0;     // texts not carried over whole, each reported
};

// Writes bytes at the packet's end; between two writes, a lock held for
// the serial clock goes once the clock has passed.
bool put(Assembly& a, const void* bytes, std::size_t count) {
    if (!write_packet(&a.writer, bytes, count)) return false;
    end_wait_if_passed(&a.reserved);
    return true;
}

// Ends a message's text: a posting's lines after it, on lines of their own,
// then the zero byte.
bool end_message(Assembly& a) {
    const std::string& tail = a.header.tail;
    if (!tail.empty()) {
        if (a.writer.last != '\r' && !put(a, "\r", 1)) return false;
        if (!put(a, tail.data(), tail.size())) return false;
    }
    static const std::uint8_t zero = 0;
    return put(a, &zero, 1);
}

// Starts a further message: new date, its reserved MSGID serial, the message
// block.
bool start_message(Assembly& a) {
    date_message(&a.header, a.settings, a.aka);
    std::size_t index = a.next_msgid++;
    set_msgid_serial(&a.header, a.aka, a.reserved.msgids[index]);
    if (!end_message(a)) return false;
    a.msgids_written.push_back(
        WrittenMsgid{a.writer.written + msgid_serial_at(a.header, a.aka) - MESSAGE_AT, index});
    const std::string& block = a.header.bytes;
    return put(a, block.data() + MESSAGE_AT, block.size() - MESSAGE_AT);
}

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

// Whether path names a regular file itself, not through a link. A probe:
// last_error is left as it was.
bool regular_name(const char* path) {
    FileIdentity identity{};
    return name_identity_probe(path, &identity) && identity.regular;
}

// Standard input, as an input: its identity, where the host can tell one,
// lets the packet and WRAPIT.CFG be refused as it; it is never a regular
// file, so that /r never removes what it came from, and its size is unknown.
int open_standard_input(FileIdentity* identity) {
    int handle = standard_input();
    if (!file_identity_probe(handle, identity)) *identity = FileIdentity{};
    identity->regular = false;
    identity->size = 0;
    return handle;
}

// Copies one open input to its end, block by block, and closes it.
bool copy_one(Assembly& a, int input, const char* name, const CopyRules& rules, CopyBuffer& buffer) {
    InputCopy copy;
    start_copy(&copy, a.writer, input, name, rules, buffer);
    if (a.settings.headers) copy_lead_first(&copy, a.headers.lead);
    for (;;) {
        int got = copy_block(&a.writer, &copy);
        if (got <= 0) return got == 0;
        end_wait_if_passed(&a.reserved);
    }
}

// Reports the input just added to the receipt as skipped, for last_error.
void skip(Assembly& a, const char* name) {
    InputReceipt& entry = a.receipt.inputs.back();
    entry.fate = InputFate::skipped;
    entry.report = failure_line(name);
    report_failure(name);
}

// Writes the header block; the Processing line says that the packet has
// begun: its header is in the file by then. A quiet run says nothing, and
// writes a small packet whole in one go. Returns false after the report.
bool begin_packet(Assembly& a) {
    a.begun = true;
    if (!put(a, a.header.bytes.data(), a.header.bytes.size())) return false;
    if ((a.settings.options & OPT_QUIET) != 0) return true;
    if (!flush_packet(&a.writer)) return false;
    const FidoAddress& d = a.settings.dest;
    say("Processing %s for %u:%u/%u.%u\r\n\n", a.reserved.packet.final_path.c_str(), unsigned{d.zone},
        unsigned{d.net}, unsigned{d.node}, unsigned{d.point});
    return true;
}

// A header line's value as it goes into its field, cut as the switch's
// value is, then as field_text cuts it.
std::string header_field(Assembly& a, const std::string& value, std::size_t typed_limit, std::size_t limit,
                         const char* label) {
    std::string typed = value.substr(0, typed_limit);
    return field_text(&a.recoding, typed.c_str(), typed_limit, limit, label, &a.problems);
}

// Lays the header block out anew for a message with the input's header
// lines: what they name wins over NAME, /e and /s.
void apply_headers(Assembly& a) {
    const InputHeaders& h = a.headers;
    HeaderTexts texts = a.texts;
    if (h.has_from) texts.from_name = header_field(a, h.from, TYPED_NAME_LIMIT, NAME_LIMIT, "From name");
    if (h.has_to) texts.to_name = header_field(a, h.to, TYPED_NAME_LIMIT, NAME_LIMIT, "To name");
    if (h.has_subject) texts.subject = header_field(a, h.subject, TYPED_SUBJECT_LIMIT, SUBJECT_LIMIT, "Subject");
    build_header_block(&a.header, a.settings, a.aka, texts);
    if (a.begun) return;
    // The first message's serial, drawn already, into the block laid out anew.
    set_msgid_serial(&a.header, a.aka, a.reserved.msgids[0]);
    a.msgids_written[0].offset = msgid_serial_at(a.header, a.aka);
}

// Sees to the message the open input's text goes into: with --headers its
// header lines are read first, and give the names and subject of the
// packet's first message, or of a message of its own (new_message); the
// packet begins, or the message. Returns false after a report.
bool begin_message(Assembly& a, int input, const char* name, bool new_message) {
    if (a.settings.headers) {
        if (read_input_headers(input, &a.headers) != 0) {
            last_error = ERR_READ;
            report_failure(name);
            return false;
        }
        // Without a message of its own, a later input's header lines are
        // left out of the text and change nothing: its message has begun.
        if (!a.begun || new_message) apply_headers(a);
    }
    if (!a.begun) return begin_packet(a);
    return !new_message || start_message(a);
}

// Copies the inputs that can be read; the others are reported and skipped.
// Returns false after a failure that ends the run.
bool copy_inputs(Assembly& a, const std::vector<std::string>& words) {
    CopyBuffer buffer = make_copy_buffer();
    CopyRules rules;
    TabExpander tabs;
    set_copy_rules(&rules, &tabs, &a.recoding, a.settings);
    bool continue_message = false;
    for (const std::string& word : words) {
        const char* name = word.c_str();
        // A FIFO, a device or standard input may keep the run waiting for its
        // bytes, or even for the open: the lock must not wait with it.
        bool standard = word == STANDARD_INPUT_WORD;
        if (a.reserved.waiting && (standard || !regular_name(name))) finish_wait(&a.reserved);
        CopiedInput copied{word, {}, a.receipt.inputs.size()};
        a.receipt.inputs.push_back(InputReceipt{word, InputFate::read, {}});
        int input = standard ? open_standard_input(&copied.identity) : file_open_read(name, &copied.identity);
        if (input < 0) {
            skip(a, name);
            // Too many open files, no memory, a failing disk: a netmail
            // without this text must not go out; the run may be tried again.
            if (!failure_of_name(last_error)) return false;
            ++a.skipped;
            continue;
        }
        if (refused_input(copied.identity, a.packet_identity, a.config_files)) {
            file_close(input);
            last_error = ERR_SHARING;
            skip(a, name);
            ++a.skipped;
            continue;
        }
        bool new_message = (a.settings.options & OPT_ONE_MSG_PER_FILE) != 0 && continue_message;
        if (!begin_message(a, input, name, new_message)) {
            file_close(input);
            return false;
        }
        if (new_message) tabs.column = 0;  // a message of its own starts a line of its own
        bool changed = rules.tabs != nullptr || (rules.recoding != nullptr && rules.recoding->converting);
        fit_copy_buffer(buffer, copied.identity.regular, copied.identity.size, changed);
        if (!copy_one(a, input, name, rules, buffer)) return false;
        if (rules.recoding != nullptr) a.problems += report_findings(&a.recoding, name);
        // Read to its end: the next readable file starts a message of its own.
        continue_message = true;
        a.copied.push_back(copied);
    }
    return true;
}

Outcome fail(Assembly& a) {
    drop_wait(&a.reserved);
    discard_packet(&a.reserved.packet);
    return end_run(STATUS_NOT_SENT);
}

// Publishes the finished packet. When its name was taken since it was
// reserved (a run of another installation drew the same serials), a fresh
// set is drawn and written into the packet, up to PUBLISH_ATTEMPTS times.
// Goes on; or ends the run with STATUS_NOT_SENT, nothing published, or
// with STATUS_PUBLISHED_WITH_PROBLEMS when a step after the name was given
// failed (the directory entry may not be on disk yet), after a report.
Outcome publish(Assembly& a) {
    const std::string& dir = a.settings.output_dir;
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

// Reserves the serials and makes the packet file, for a message for each
// input word at most: words that cannot be read leave their serial unused.
// Returns false after the report.
bool reserve(Assembly& a, std::size_t words) {
    const Settings& s = a.settings;
    bool one_per_file = (s.options & OPT_ONE_MSG_PER_FILE) != 0;
    int messages = one_per_file && words > 1 ? static_cast<int>(words) : 1;
    InstallationLock lock;
    lock.config_path = s.config_path;
    lock.config_handle = s.config_handle;
    lock.keep_record = true;
    lock.statefile = s.state_file;
    if (!reserve_packet(lock, s.output_dir, messages, &a.reserved)) return false;
    a.writer.handle = a.reserved.packet.handle;
    a.writer.name = &a.reserved.packet.final_path;
    a.config_files = config_files_of(s);
    set_msgid_serial(&a.header, a.aka, a.reserved.msgids[0]);
    a.msgids_written.push_back(WrittenMsgid{msgid_serial_at(a.header, a.aka), 0});
    if (file_identity(a.reserved.packet.handle, &a.packet_identity) == 0) return true;
    report_failure(a.reserved.packet.final_path.c_str());
    return false;
}

// The end of the last message, then the packet's two zero bytes, all in the
// file. Returns false after the report.
bool end_packet(Assembly& a) {
    static const std::uint8_t terminator[2] = {0, 0};
    return end_message(a) && put(a, terminator, sizeof terminator) && flush_packet(&a.writer);
}

// Adds the packet, under its final name, to the receipt.
void record_packet(Assembly& a) {
    PacketReceipt packet;
    packet.path = a.reserved.packet.final_path;
    packet.destination = packet_destination(a.settings);
    for (const WrittenMsgid& m : a.msgids_written) {
        packet.msgids.push_back(msgid_value(a.aka, a.reserved.msgids[m.index]));
    }
    packet.bytes = a.writer.written;
    a.receipt.packets.push_back(packet);
}

// Hands the packet over and publishes it. What is left of a wait for the
// serial clock ends before the packet is named anywhere, in a flow file
// included; through an outbound, the packet is named and listed while the
// mailer keeps away, or, failing that, is not sent at all.
Outcome hand_over(Assembly& a) {
    finish_wait(&a.reserved);
    Handover handover;
    if (!before_publishing(a.settings, a.reserved.packet.final_path, &handover)) return fail(a);
    Outcome published = publish(a);
    bool named = published.go_on || a.reserved.packet.published;
    const std::string& path = a.reserved.packet.final_path;
    if (!after_publishing(&handover, named, path, &a.receipt)) return end_run(STATUS_NOT_SENT);
    if (named) record_packet(a);
    a.problems += handover.problems;
    return published;
}

}  // namespace

Outcome build_packet(const Settings& settings, Receipt* receipt) {
    Receipt unused;
    Assembly a{settings, settings.akas[settings.aka_index], receipt != nullptr ? *receipt : unused};
    // The names and subject in the packet's set, into the header block.
    if (!recoding_init(&a.recoding, settings)) return end_run(STATUS_NOT_SENT);
    a.texts = header_texts(&a.recoding, settings, a.aka, &a.problems);
    build_header_block(&a.header, settings, a.aka, a.texts);
    std::vector<std::string> words = blank_separated_words(settings.input_spec);

    // Every serial drawn, and the packet file made, before a byte is written.
    if (!reserve(a, words.size())) return fail(a);
    // With --headers the first input read may name the first message's
    // names and subject: the packet begins once it is open.
    if ((!settings.headers && !begin_packet(a)) || !copy_inputs(a, words)) return fail(a);
    if (a.copied.empty()) {
        // A netmail of no text at all tells its reader nothing but that
        // something went wrong: it is not sent.
        say("No input could be read: nothing sent\r\n");
        return fail(a);
    }
    if (!end_packet(a)) return fail(a);

    // Published, but its directory entry perhaps not yet on disk: the
    // inputs stay.
    Outcome published = hand_over(a);
    if (!published.go_on) return published;
    int problems = a.skipped + a.problems + a.reserved.problems + settings.config_problems;
    if ((settings.options & OPT_REMOVE_INPUT) != 0) problems += remove_inputs(a.copied, &a.receipt);
    return problems > 0 ? end_run(STATUS_PUBLISHED_WITH_PROBLEMS) : GO_ON;
}

}  // namespace wrapit
