// wrapit: MIT License, see LICENSE.
// Packet assembly: a packet's life from top to bottom. The header block is
// built; every serial is reserved, and the packet file made, before a byte
// is written; the inputs are copied through the filter, one message each in
// one-message-per-file mode; the packet is published, with a fresh set of
// serials when its name was taken meanwhile; the inputs are removed when
// asked.
#include "assembly/assembly.h"

#include <algorithm>
#include <string>
#include <vector>

#include "assembly/inputs.h"
#include "assembly/recipients.h"
#include "base/report.h"
#include "base/say.h"
#include "base/split_size.h"
#include "body/copy.h"
#include "body/headers.h"
#include "delivery/attach.h"
#include "delivery/delivery.h"
#include "delivery/publish.h"
#include "packet/header_block.h"
#include "packet/parts.h"
#include "packet/writer.h"
#include "platform/platform.h"
#include "serials/once.h"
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

// A long text in parts (MAXMSGSIZE, --split): the copy writes each
// message's text into text, which keeps it until a part of it is known to be
// the part's whole text; each part is then written as a message of its own.
struct Splitting {
    std::size_t size = 0;                   // most bytes of text in one part; 0: no splitting
    bool utf8 = false;                      // parts are cut between UTF-8 characters
    PacketWriter text{};                    // the copy's writer, keeping what it is given
    std::vector<std::uint8_t> kept{};       // text not yet written; text.kept
    HeaderTexts texts{};                    // the names and subject, for later parts' headers
    const char* name = nullptr;             // the input being copied, in reports
    int parts = 0;                          // parts of the current message written
    std::uint32_t number = 0;               // the SPLIT lines' number of the current message
    std::vector<std::uint64_t> counts_at{};  // where the current message's parts' count lies
    std::vector<std::pair<std::uint64_t, int>> counts{};  // every count's place, and the count:
                                                          // written once the packet is whole
    bool first_written = false;             // a message of the packet is written
};

// Everything one run of assembly works on.
struct Assembly {
    Settings& settings;            // its destination that of the messages being written
    const AkaEntry& aka;
    Receipt& receipt;
    HeaderBlock header{};          // the block of the message being written
    std::vector<FidoAddress> recipients{};  // the messages' destinations, in the order written
    std::size_t recipient = 0;     // the one whose messages are being written
    std::string output_dir{};      // where the packet is published
    std::string flow_file{};       // the flow file that lists it; empty: none
    Handover handover{};
    Reservation reserved{};        // the serials and the open packet
    PacketWriter writer{};         // writes reserved.packet
    std::size_t next_msgid = 1;    // the reserved MSGID of the next further message
    FileIdentity packet_identity{};
    std::vector<FileIdentity> config_files{};  // WRAPIT.CFG as read, and as its name leads now
    std::vector<CopiedInput> copied{};         // inputs read to their end
    std::vector<WrittenMsgid> msgids_written{};
    Recoding recoding{};  // the texts into the packet's set
    // Characters of the names, subject and text of the run's first
    // recipient sent in their Latin form (TRANSLIT): the run's count, as
    // each text is the run's once.
    std::uint64_t transliterated = 0;
    HeaderTexts texts{};  // the run's names and subject, as they go into the packet
    InputHeaders headers{};  // --headers: those of the input being copied
    bool begun = false;      // the header block is written
    std::string attach_subject{};  // --attach: the names the subject holds; empty: none
    bool attaching = false;        // the block is laid out for the message that carries the files
    bool message_due = false;      // the next input read begins the next recipient's first message
    int skipped = 0;      // input words that could not be read
    // The inputs read again for a further node of --cc: what the run's
    // first reading found was reported then, once for the run.
    bool retelling = false;
    std::size_t first_row = 0;  // the first input word's row in Receipt::inputs
    int problems = 0;     // texts not carried over whole, each reported
    Splitting split{};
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

// Keeps the subject of the run's first message written, from its block as it
// goes into the packet: after the date, the To and the From names.
void note_subject(Assembly& a, const HeaderBlock& block) {
    if (a.receipt.subject_known) return;
    std::size_t at = MESSAGE_AT + MESSAGE_HEADER_SIZE;
    for (int field = 0; field < 3 && at < block.bytes.size(); ++field) at = block.bytes.find('\0', at) + 1;
    if (at == 0 || at >= block.bytes.size()) return;
    a.receipt.subject_known = true;
    a.receipt.subject = block.bytes.substr(at, block.bytes.find('\0', at) - at);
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
    note_subject(a, a.header);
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

// Whether the run splits long texts.
bool splitting(const Assembly& a) { return a.split.size > 0; }

// The reserved MSGID serial of the next message written whole: the first
// one, then the further ones in turn. Returns false after the report when
// every one is used: a text grew while it was read.
bool take_msgid(Assembly& a, std::size_t* index) {
    if (!a.split.first_written) {
        a.split.first_written = true;
        *index = 0;
        return true;
    }
    if (a.next_msgid < a.reserved.msgids.size()) {
        *index = a.next_msgid++;
        return true;
    }
    say("%s: Grew while it was read: nothing sent\r\n", a.split.name);
    return false;
}

// Writes a message of the count bytes at text: its header (part 0: a text
// in one piece, no SPLIT line), the text, its end. Returns false after the
// report.
bool write_part(Assembly& a, const std::uint8_t* text, std::size_t count, int part) {
    std::size_t index = 0;
    if (!take_msgid(a, &index)) return false;
    HeaderBlock later{};
    HeaderBlock* block = &a.header;
    if (part > 1) {
        HeaderTexts texts = a.split.texts;
        texts.subject = part_subject(texts.subject, part, SUBJECT_LIMIT, a.split.utf8);
        build_header_block(&later, a.settings, a.aka, texts);
        block = &later;
    }
    set_msgid_serial(block, a.aka, a.reserved.msgids[index]);
    a.msgids_written.push_back(
        WrittenMsgid{a.writer.written + msgid_serial_at(*block, a.aka) - MESSAGE_AT, index});
    note_subject(a, *block);
    std::string head = block->bytes.substr(MESSAGE_AT);
    if (part == 1) a.split.number = a.reserved.msgids[index];
    if (part > 0) {
        a.split.counts_at.push_back(a.writer.written + head.size() + SPLIT_COUNT_AT);
        head += split_line(&block->bytes[MESSAGE_AT + MESSAGE_HEADER_SIZE], a.aka.address, a.split.number, part);
    }
    return put(a, head.data(), head.size()) && put(a, text, count) && end_message(a);
}

// A part cut inside a line leaves the rest of that line to open the next
// part, where a reader sees it as a line of its own: it is judged as one.
void guard_part_start(std::uint8_t* rest, std::size_t count, bool at_end) {
    std::size_t n = std::min(count, GUARD_PENDING_LIMIT);
    LineGuard guard;
    guard.open = true;
    guard_lines(guard, rest, n);
    if (at_end && n == count) end_guard(guard, rest + n);
}

// Writes each part of the text kept that is due: one that more text
// follows, far enough for the next part's first line to be judged, or,
// at_end, all that follows. What is written leaves the text kept at once,
// not part by part. Returns false after the report.
bool write_due_parts(Assembly& a, bool at_end) {
    Splitting& sp = a.split;
    std::size_t past = at_end ? 0 : GUARD_PENDING_LIMIT;
    std::size_t from = 0;  // where the text not yet written starts
    bool ok = true;
    while (ok && sp.kept.size() - from > sp.size + past) {
        if (sp.parts + 1 >= SPLIT_PARTS_LIMIT) {
            say("%s: More than %d parts of %lu bytes: nothing sent\r\n", sp.name, SPLIT_PARTS_LIMIT,
                static_cast<unsigned long>(sp.size));
            return false;
        }
        std::uint8_t* text = sp.kept.data() + from;
        std::size_t length = part_length(text, sp.kept.size() - from, sp.size, sp.utf8);
        ok = write_part(a, text, length, ++sp.parts);
        from += length;
        if (text[length - 1] != '\r' && is_posting(a.settings)) {
            guard_part_start(text + length, sp.kept.size() - from, at_end);
        }
    }
    sp.kept.erase(sp.kept.begin(), sp.kept.begin() + static_cast<std::ptrdiff_t>(from));
    return ok;
}

// Ends the current message: its text kept is written in parts, or whole
// when it fits in one. Returns false after the report.
bool finish_message(Assembly& a) {
    Splitting& sp = a.split;
    if (!write_due_parts(a, true)) return false;
    int part = sp.parts > 0 ? sp.parts + 1 : 0;
    if (!write_part(a, sp.kept.data(), sp.kept.size(), part)) return false;
    for (std::uint64_t at : sp.counts_at) sp.counts.emplace_back(at, part);
    sp.kept.clear();
    sp.text.last = '\r';  // the next message's text starts a line of its own
    sp.parts = 0;
    sp.counts_at.clear();
    return true;
}

// Writes the count of parts into each part's SPLIT line, once the packet is
// written whole. Returns false after the report.
bool write_counts(Assembly& a) {
    if (a.writer.counting) return true;  // a dry run has no file to write them into
    for (const auto& count : a.split.counts) {
        std::string digits = two_digits(count.second);
        if (file_write_at(a.reserved.packet.handle, count.first, digits.data(), digits.size()) != 0) {
            report_failure(a.reserved.packet.final_path.c_str());
            return false;
        }
    }
    return true;
}

// Sets the splitting up for the run: texts are the header's.
void start_splitting(Assembly& a, const HeaderTexts& texts) {
    Splitting& sp = a.split;
    sp.size = a.settings.split_size;
    const Charset* set = a.settings.charset;
    sp.utf8 = set == nullptr || set->level == UTF8_LEVEL;
    sp.texts = texts;
    sp.text.kept = &sp.kept;
    // Room for a part, the line waiting past it, and what one call of the
    // copy adds to a large input's text: the text kept seldom moves to grow.
    // Pages the text never reaches are never touched.
    if (sp.size > 0) sp.kept.reserve(sp.size + GUARD_PENDING_LIMIT + BESIDE_BLOCKS * COPY_BLOCK);
    sp.text.last = '\r';  // a text starts a line of its own, as after the header
}

// The most parts a text of bytes bytes (known: a regular file's size; else
// any) can take: each part but the last holds three quarters of the size,
// less a character, and the text may grow on its way fourfold with
// conversion and by the tab size with tab stops.
std::uint64_t parts_bound(const Assembly& a, bool known, std::uint64_t bytes) {
    if (!known) return SPLIT_PARTS_LIMIT;
    std::uint64_t grown = bytes * (a.recoding.converting ? 4u : 1u) * std::max<std::uint64_t>(1, a.settings.tab_size);
    std::uint64_t least = a.split.size - a.split.size / 4 - 3;
    return std::min<std::uint64_t>(SPLIT_PARTS_LIMIT, grown / least + 1);
}

// How many messages the run may write: one, or one for each input word in
// one-message-per-file mode; split, as many as each text's parts may be.
int messages_bound(const Assembly& a, const std::vector<std::string>& words) {
    bool one_per_file = (a.settings.options & OPT_ONE_MSG_PER_FILE) != 0;
    if (!splitting(a)) return one_per_file && words.size() > 1 ? static_cast<int>(words.size()) : 1;
    std::uint64_t total = 0;
    std::uint64_t joined = 0;
    bool known = true;
    for (const std::string& word : words) {
        FileIdentity identity{};
        // Standard input's size is unknown, whatever a file called "-" holds.
        bool regular = word != STANDARD_INPUT_WORD && regular_identity_probe(word.c_str(), &identity);
        if (one_per_file) total += parts_bound(a, regular, identity.size);
        known = known && regular;
        joined += identity.size;
    }
    if (!one_per_file) total = parts_bound(a, known, joined);
    return static_cast<int>(std::max<std::uint64_t>(total, 1));
}

// Copies one open input, whose open found identity, to its end, block by
// block, and closes it.
// Split, the copy's text is kept, and the parts that are due written
// between two blocks.
bool copy_one(Assembly& a, int input, const char* name, const FileIdentity& identity, const CopyRules& rules,
              CopyBuffer& buffer) {
    PacketWriter* writer = splitting(a) ? &a.split.text : &a.writer;
    a.split.name = name;
    InputCopy copy;
    start_copy(&copy, *writer, input, name, rules, buffer);
    if (a.settings.headers) {
        copy_lead_first(&copy, a.headers.lead);
    } else if (identity.regular) {
        copy_expect_size(&copy, identity.size);
    }
    for (;;) {
        int got = copy_block(writer, &copy);
        if (got < 0) return false;
        if (splitting(a) && !write_due_parts(a, false)) {
            if (got > 0) file_close(copy.input);
            return false;
        }
        if (got == 0) return true;
        end_wait_if_passed(&a.reserved);
    }
}

// Reports the input just added to the receipt, the input list's word
// number word, as skipped, for last_error; read again, it was reported
// when the run first read it, unless it was read then, or skipped for
// another cause.
void skip(Assembly& a, const char* name, std::size_t word) {
    InputReceipt& entry = a.receipt.inputs.back();
    entry.fate = InputFate::skipped;
    entry.report = failure_line(name);
    if (a.retelling && a.receipt.inputs[a.first_row + word].report == entry.report) return;
    report_failure(name);
}

// Writes the header block; the Processing line says that the packet has
// begun: its header is in the file by then. A quiet run says nothing, and
// writes a small packet whole in one go. Returns false after the report.
// Split, the first message waits for its text: only the packet header is
// written.
bool begin_packet(Assembly& a) {
    a.begun = true;
    std::size_t first = splitting(a) ? MESSAGE_AT : a.header.bytes.size();
    if (!splitting(a)) note_subject(a, a.header);
    if (!put(a, a.header.bytes.data(), first)) return false;
    if ((a.settings.options & OPT_QUIET) != 0 || a.settings.dry_run) return true;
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

// Lays the header block out for the message about to begin, with texts:
// one that carries the files attached has their names for its subject,
// whatever else named one, and the File Attached bit.
void lay_out(Assembly& a, HeaderTexts texts) {
    if (a.attaching) texts.subject = a.attach_subject;
    build_header_block(&a.header, a.settings, a.aka, texts);
    if (!a.attaching) return;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&a.header.bytes[MESSAGE_AT + MSG_ATTRIBUTES]);
    put_u16le(bytes, static_cast<std::uint16_t>(get_u16le(bytes) | ATTR_FILE));
}

// The block for a message that begins after the first: the next
// recipient's first one, which carries the files again; else, after the
// one that carried them, one without them.
void lay_out_next(Assembly& a) {
    if (a.message_due) {
        a.message_due = false;
        a.settings.dest = a.recipients[++a.recipient];
        a.attaching = !a.attach_subject.empty();
    } else if (a.attaching) {
        a.attaching = false;
    } else {
        return;
    }
    lay_out(a, a.texts);
}

// Lays the header block out anew for a message with the input's header
// lines: what they name wins over NAME, /e and /s, in each of its parts
// too.
void apply_headers(Assembly& a) {
    const InputHeaders& h = a.headers;
    HeaderTexts texts = a.texts;
    if (h.has_from) texts.from_name = header_field(a, h.from, TYPED_NAME_LIMIT, NAME_LIMIT, "From name");
    if (h.has_to) texts.to_name = header_field(a, h.to, TYPED_NAME_LIMIT, NAME_LIMIT, "To name");
    if (h.has_subject) texts.subject = header_field(a, h.subject, TYPED_SUBJECT_LIMIT, SUBJECT_LIMIT, "Subject");
    lay_out(a, texts);
    a.split.texts = texts;
    // Split, each message's serial is set as it is written.
    if (a.begun || splitting(a)) return;
    // The first message's serial, drawn already, into the block laid out anew.
    set_msgid_serial(&a.header, a.aka, a.reserved.msgids[0]);
    a.msgids_written[0].offset = msgid_serial_at(a.header, a.aka);
}

// Starts a further message of one-message-per-file mode; split, the one
// before is written already, and the next one is dated.
bool next_message(Assembly& a) {
    if (!splitting(a)) return start_message(a);
    date_message(&a.header, a.settings, a.aka);
    return true;
}

// Sees to the message the open input's text goes into: with --headers its
// header lines are read first, and give the names and subject of the
// packet's first message, or of a message of its own (new_message); the
// packet begins, or the message. Split, the message before is written
// first, in parts when it is long, under its own names and subject.
// Returns false after a report.
bool begin_message(Assembly& a, int input, const char* name, bool new_message) {
    if (new_message && splitting(a) && !finish_message(a)) return false;
    if (new_message) lay_out_next(a);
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
    return !new_message || next_message(a);
}

// Copies the inputs that can be read; the others are reported and skipped.
// Returns false after a failure that ends the run.
bool copy_inputs(Assembly& a, const std::vector<std::string>& words) {
    CopyBuffer buffer = make_copy_buffer();
    CopyRules rules;
    TabExpander tabs;
    set_copy_rules(&rules, &tabs, &a.recoding, a.settings);
    bool continue_message = false;
    for (std::size_t word_index = 0; word_index < words.size(); ++word_index) {
        const std::string& word = words[word_index];
        const char* name = word.c_str();
        // The lock must not wait with an input that keeps the run waiting.
        if (a.reserved.waiting && input_may_wait(word)) finish_wait(&a.reserved);
        CopiedInput copied{word, {}, a.receipt.inputs.size()};
        a.receipt.inputs.push_back(InputReceipt{word, InputFate::read, {}});
        int input = open_input(word, &copied.identity);
        if (input < 0) {
            skip(a, name, word_index);
            // Too many open files, no memory, a failing disk: a netmail
            // without this text must not go out; the run may be tried again.
            if (!failure_of_name(last_error)) return false;
            ++a.skipped;
            continue;
        }
        if (refused_input(copied.identity, a.packet_identity, a.config_files)) {
            file_close(input);
            last_error = ERR_SHARING;
            skip(a, name, word_index);
            ++a.skipped;
            continue;
        }
        bool new_message = ((a.settings.options & OPT_ONE_MSG_PER_FILE) != 0 && continue_message) || a.message_due;
        if (!begin_message(a, input, name, new_message)) {
            file_close(input);
            return false;
        }
        if (new_message) tabs.column = 0;  // a message of its own starts a line of its own
        bool changed = rules.tabs != nullptr || (rules.recoding != nullptr && rules.recoding->converting);
        fit_copy_buffer(buffer, copied.identity.regular, copied.identity.size, changed);
        if (!copy_one(a, input, name, copied.identity, rules, buffer)) return false;
        if (rules.recoding != nullptr && a.retelling) clear_findings(&a.recoding);
        if (rules.recoding != nullptr && !a.retelling) a.problems += report_findings(&a.recoding, name);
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

// Adds the packet, under its final name, to the receipt.
void record_packet(Assembly& a) {
    PacketReceipt packet;
    packet.path = a.reserved.packet.final_path;
    packet.destination = a.settings.packet_to.zone != 0 ? a.settings.packet_to : a.recipients.front();
    for (const WrittenMsgid& m : a.msgids_written) {
        packet.msgids.push_back(msgid_value(a.aka, a.reserved.msgids[m.index]));
    }
    packet.bytes = a.writer.written;
    a.receipt.packets.push_back(packet);
}

// A dry run's end: the packet that would be published, and the lines its
// flow file would get, into the receipt, and said unless the receipt is
// the run's output.
void tell_dry_run(Assembly& a) {
    record_packet(a);
    const PacketReceipt& p = a.receipt.packets.back();
    if (!a.flow_file.empty()) {
        a.receipt.flow_files.push_back(FlowReceipt{a.flow_file, "^" + p.path});
        for (const std::string& line : a.settings.attach) {
            a.receipt.flow_files.push_back(FlowReceipt{a.flow_file, line});
        }
    }
    if (a.settings.json) return;
    const FidoAddress& d = a.recipients.front();
    say("Would send %s for %u:%u/%u.%u: %u message%s, %llu bytes; nothing written\r\n", p.path.c_str(),
        unsigned{d.zone}, unsigned{d.net}, unsigned{d.node}, unsigned{d.point}, static_cast<unsigned>(p.msgids.size()),
        p.msgids.size() == 1 ? "" : "s", static_cast<unsigned long long>(p.bytes));
}

// Takes the busy flag of every node the run's packets go to, in the order
// of the flags' paths, so that two runs never wait on each other. Nothing
// is named yet: a signal, or a wait given up, ends the run with nothing
// sent. Returns true, or false after the report with no flag held.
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

// Copies the inputs once more for a further recipient of the packet, its
// first input read beginning a message of its own. The inputs count once,
// as the run's first recipient read them: what the others read is not kept
// for the receipt or for removal. Returns false after the report.
bool copy_for_recipient(Assembly& a, const std::vector<std::string>& words, bool first_of_run) {
    std::size_t rows = a.receipt.inputs.size(), copied = a.copied.size();
    a.retelling = !first_of_run;
    if (!copy_inputs(a, words)) return false;
    bool read = a.copied.size() > copied;
    if (first_of_run) a.transliterated = a.recoding.conversion.transliterated;
    if (!first_of_run) {
        a.receipt.inputs.resize(rows);
        a.copied.resize(copied);
    }
    // A netmail of no text at all tells its reader nothing but that
    // something went wrong: it is not sent.
    if (!read) say("No input could be read: nothing sent\r\n");
    return read;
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

// Hands every packet over, their nodes' flags held, and lets the flags go:
// a packet that cannot be published takes back those published before it.
// Goes on, or ends the run after the report.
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
        say("%s: already sent as %s (%s)\r\n", settings.once_key.c_str(), sent.packet.c_str(), sent.msgid.c_str());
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
