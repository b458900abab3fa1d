// wrapit: MIT License, see LICENSE.
// Packet assembly. The header block (packet header, first message header,
// date, names, subject, control lines) is built whole and written in one
// call; each further message of one-message-per-file mode repeats it from the
// message header on, with a new date and MSGID serial written in place. Every
// serial is reserved, and the packet file made, before a byte is written.
#include "packet/assembly.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/report.h"
#include "base/say.h"
#include "packet/filter.h"
#include "packet/format.h"
#include "packet/publish.h"
#include "packet/reserve.h"
#include "platform/platform.h"
#include "text/text.h"

namespace wrapit {

namespace {

constexpr std::size_t MESSAGE_AT = PACKET_HEADER_SIZE;               // message header
constexpr std::size_t DATE_AT = PACKET_HEADER_SIZE + MESSAGE_HEADER_SIZE;  // date field
constexpr std::size_t MSGID_DIGITS = 8;
constexpr std::size_t SYNC_AHEAD_BYTES = 8u << 20;  // start writing out every 8 MiB

// Where a written message's MSGID serial lies in the packet, and which of
// the reserved serials it is: rewritten when the set is drawn anew.
struct WrittenMsgid {
    std::uint64_t offset;  // of the serial's 8 hex digits
    std::size_t index;     // in Reservation::msgids
};

// An input read to its end, kept for removal.
struct CopiedInput {
    std::string name;
    FileIdentity identity;  // of the file as it was read
    bool known;             // identity could be taken
};

// Everything one run of assembly works on.
struct Assembly {
    const Settings& settings;
    const AkaEntry& aka;
    std::string block{};        // the header block
    std::size_t msgid_at = 0;   // where the MSGID value starts in block
    Reservation reserved{};     // the serials and the open packet
    std::size_t next_msgid = 1; // the reserved MSGID of the next further message
    FileIdentity packet_identity{};
    std::vector<FileIdentity> config_files{};  // WRAPIT.CFG as read, and as its name leads now
    std::vector<CopiedInput> copied{};  // inputs read to their end
    std::vector<WrittenMsgid> msgids_written{};
    int skipped = 0;                  // input words that could not be read
    std::size_t unsynced = 0;         // bytes written since writing out was last started
    std::size_t controls_at = 0;      // where the control lines start in block, once known
    int utc_offset = 0;               // minutes east of UTC at the date of the current message
    std::uint64_t written = 0;        // bytes of the packet written so far
};

// The node the packet is addressed to: PACKETTO's, or else the messages'.
const FidoAddress& packet_destination(const Settings& s) {
    return s.packet_to.zone != 0 ? s.packet_to : s.dest;
}

// 0x8D stays with /ns, and wherever the declared character set uses it as
// text: dropped as a soft carriage return, it would break those characters.
bool keeps_soft_cr(const Settings& s) {
    return (s.options & OPT_KEEP_SOFT_CR) != 0 || (s.charset != nullptr && s.charset->soft_cr_is_text);
}

// Appends a header text and its zero byte. A text at its field's limit may
// have been cut there; in a packet that declares UTF-8 a character the cut
// went through is left off whole, so the field stays valid UTF-8.
void append_header_text(std::string& block, const char* text, std::size_t limit, const Settings& s) {
    std::size_t length = std::strlen(text);
    if (length == limit && s.charset != nullptr && s.charset->level == UTF8_LEVEL) {
        length = utf8_whole_length(text, length);
    }
    block.append(text, length).push_back('\0');
}

ControlLineFields control_fields(const Assembly& a) {
    const Settings& s = a.settings;
    return ControlLineFields{&a.aka, s.aka_index == 0, s.dest, s.options, a.utc_offset, s.charset};
}

// Dates the message in the header block and, with TZUTC, takes the offset
// from UTC at that same moment. A further message whose offset differs (a
// run across a change of daylight saving time) gets its control lines laid
// out anew; its serial is written in afterwards.
void date_message(Assembly& a) {
    LocalTime now = local_time();
    make_date_string(&a.block[DATE_AT], now);
    if ((a.settings.options & OPT_TZUTC) == 0) return;
    int offset = utc_offset_minutes(now);
    bool laid_out = a.controls_at != 0;
    if (laid_out && offset == a.utc_offset) return;
    a.utc_offset = offset;
    if (laid_out) {
        a.block.resize(a.controls_at);
        a.msgid_at = append_control_lines(a.block, control_fields(a), 0);
    }
}

bool write_all(Assembly& a, const void* bytes, std::size_t count) {
    long long n = file_write(a.reserved.packet.handle, bytes, count);
    if (n == static_cast<long long>(count)) {
        a.written += count;
        // A large packet goes to the disk while the rest is still being
        // filtered, so the flush before publication does not wait for all.
        a.unsynced += count;
        if (a.unsynced >= SYNC_AHEAD_BYTES) {
            file_start_sync(a.reserved.packet.handle);
            a.unsynced = 0;
        }
        return true;
    }
    last_error = ERR_WRITE;
    report_failure(a.reserved.packet.final_path.c_str());
    return false;
}

void fill_headers(Assembly& a) {
    const Settings& s = a.settings;
    const FidoAddress& orig = a.aka.address;
    // The packet header names the node that tosses the packet; the message
    // header, like the Processing line, names the messages' destination.
    const FidoAddress& dest = packet_destination(s);

    PacketHeader ph;
    init_packet_header(&ph, local_time());
    ph.orig_node = orig.node;
    ph.dest_node = dest.node;
    ph.orig_net = orig.net;
    ph.dest_net = dest.net;
    ph.product_code_low = PRODUCT_CODE_LOW;
    ph.major_revision = MAJOR_REVISION;
    ph.product_code_high = PRODUCT_CODE_HIGH;
    ph.minor_revision = MINOR_REVISION;
    ph.orig_zone = ph.orig_zone2 = orig.zone;
    ph.dest_zone = ph.dest_zone2 = dest.zone;
    ph.orig_point = orig.point;
    ph.dest_point = dest.point;
    find_password(ph.password, s);

    MessageHeader mh{PACKET_TYPE, orig.node, s.dest.node, orig.net, s.dest.net, s.attributes, 0};

    a.block.assign(DATE_AT + DATE_FIELD_SIZE, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(&a.block[0]);
    date_message(a);
    store_message_header(mh, bytes + MESSAGE_AT);
    store_packet_header(ph, bytes);
    append_header_text(a.block, s.to_name, NAME_LIMIT, s);
    append_header_text(a.block, s.names[s.name_index], NAME_LIMIT, s);
    append_header_text(a.block, s.subject, SUBJECT_LIMIT, s);
    a.controls_at = a.block.size();
}

// The MSGID value's last 8 characters are its serial: the origin before
// them is the same in every message. Where they start in the block.
std::size_t msgid_serial_at(const Assembly& a) {
    return a.msgid_at + msgid_value(a.aka, 0).size() - MSGID_DIGITS;
}

std::string msgid_serial_digits(const Assembly& a, std::uint32_t serial) {
    return msgid_value(a.aka, serial).substr(msgid_value(a.aka, 0).size() - MSGID_DIGITS);
}

void set_msgid_serial(Assembly& a, std::uint32_t serial) {
    std::memcpy(&a.block[msgid_serial_at(a)], msgid_serial_digits(a, serial).data(), MSGID_DIGITS);
}

// Writes the serials of a set drawn anew over those of every message
// written. Returns true, or false after a report.
bool rewrite_msgids(Assembly& a) {
    for (const WrittenMsgid& m : a.msgids_written) {
        std::string digits = msgid_serial_digits(a, a.reserved.msgids[m.index]);
        if (file_write_at(a.reserved.packet.handle, m.offset, digits.data(), MSGID_DIGITS) != 0) {
            report_failure(a.reserved.packet.final_path.c_str());
            return false;
        }
    }
    return true;
}

// Lays out the control lines; the serial is written in once it is drawn.
void lay_out_control_lines(Assembly& a) {
    a.msgid_at = append_control_lines(a.block, control_fields(a), 0);
}

// Starts a further message: new date, its reserved MSGID serial, the message
// block.
bool start_message(Assembly& a) {
    date_message(a);
    std::size_t index = a.next_msgid++;
    set_msgid_serial(a, a.reserved.msgids[index]);
    // The zero byte ends the text of the message before.
    static const std::uint8_t zero = 0;
    if (!write_all(a, &zero, 1)) return false;
    a.msgids_written.push_back(WrittenMsgid{a.written + msgid_serial_at(a) - MESSAGE_AT, index});
    return write_all(a, a.block.data() + MESSAGE_AT, a.block.size() - MESSAGE_AT);
}

// The copy buffer, laid out for the kernel's two copies of the text. A read
// runs several times faster into memory aligned like the page cache it
// copies from, and a write faster when it starts at a page boundary of the
// packet, from an address at the same place in a page. So reads go to a page
// boundary (the input's offsets are multiples of COPY_BLOCK), and the
// filtered text is placed where its packet offset sits within a page and is
// written up to its last page boundary only, the rest held back in the first
// page for the next write: every write but the first of an input starts at a
// page boundary. The buffer is not cleared: only what is read is used, and a
// small input touches one page of it.
struct CopyBuffer {
    std::unique_ptr<std::uint8_t[]> storage;
    std::uint8_t* held = nullptr;   // one page: filtered text not yet written
    std::uint8_t* input = nullptr;  // COPY_BLOCK bytes, just after it: where reads go
};

constexpr std::size_t PAGE = 4096;

CopyBuffer make_copy_buffer() {
    CopyBuffer b;
    b.storage.reset(new std::uint8_t[PAGE + PAGE + COPY_BLOCK]);
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(b.storage.get());
    b.held = b.storage.get() + (PAGE - at % PAGE) % PAGE;
    b.input = b.held + PAGE;
    return b;
}

// Copies one open input through the filter. Returns false after a failure,
// with the input closed.
bool copy_input(Assembly& a, int input, const char* name, CopyBuffer& buffer) {
    TextFilter filter;
    filter.keep_soft_cr = keeps_soft_cr(a.settings);
    // The text not yet written starts at buffer.held + start, start being the
    // place of its packet offset within a page; held bytes of it so far.
    std::size_t start = static_cast<std::size_t>(a.written % PAGE);
    std::size_t held = 0;
    for (;;) {
        long long n = file_read(input, buffer.input, COPY_BLOCK);
        if (n == 0) {
            bool ok = held == 0 || write_all(a, buffer.held + start, held);
            file_close(input);
            return ok;
        }
        if (n < 0) {
            file_close(input);
            last_error = ERR_READ;
            report_failure(name);
            return false;
        }
        // The kept bytes never overtake the read ones: start + held < PAGE.
        std::size_t count = held + filter_text_to(filter, buffer.input, static_cast<std::size_t>(n),
                                                  buffer.held + start + held);
        std::size_t end = (start + count) / PAGE * PAGE;  // the last page boundary
        if (end <= start) {
            held = count;
            continue;
        }
        if (!write_all(a, buffer.held + start, end - start)) {
            file_close(input);
            return false;
        }
        held = start + count - end;
        std::memmove(buffer.held, buffer.held + end, held);
        start = 0;
    }
}

// The input names of input_spec, split at blanks as next_token does, however
// long the list.
std::vector<std::string> input_words(const std::string& spec) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < spec.size()) {
        while (at < spec.size() && is_blank(static_cast<unsigned char>(spec[at]))) ++at;
        std::size_t start = at;
        while (at < spec.size() && !is_blank(static_cast<unsigned char>(spec[at]))) ++at;
        if (at > start) words.push_back(spec.substr(start, at - start));
    }
    return words;
}

// Whether an input is a file the run must never copy: the packet itself
// (through /proc, or a name for it), which would grow as it is read until
// the disk is full, or WRAPIT.CFG (through /proc/self/fd, or its name), whose
// passwords would go into the text.
bool refused_input(const Assembly& a, const FileIdentity& input) {
    if (same_file(input, a.packet_identity)) return true;
    for (const FileIdentity& config : a.config_files) {
        if (same_file(input, config)) return true;
    }
    return false;
}

// The identities of WRAPIT.CFG: the file the run read and, when it was
// saved anew since, the file its name leads to now.
std::vector<FileIdentity> config_files_of(const Settings& s) {
    std::uint16_t saved = last_error;
    std::vector<FileIdentity> files;
    FileIdentity id{};
    if (s.config_handle >= 0 && file_identity(s.config_handle, &id) == 0) files.push_back(id);
    int now = s.config_path.empty() ? -1 : file_open_regular(s.config_path.c_str());
    if (now >= 0) {
        if (file_identity(now, &id) == 0) files.push_back(id);
        file_close(now);
    }
    last_error = saved;
    return files;
}

bool copy_inputs(Assembly& a, const std::vector<std::string>& words) {
    CopyBuffer buffer = make_copy_buffer();
    bool continue_message = false;
    for (const std::string& word : words) {
        const char* name = word.c_str();
        int input = file_open_read(name);
        if (input < 0) {
            report_failure(name);
            // Too many open files, no memory, a failing disk: a netmail
            // without this text must not go out; the run may be tried again.
            if (!failure_of_name(last_error)) return false;
            ++a.skipped;
            continue;
        }
        CopiedInput copied{word, {}, false};
        copied.known = file_identity(input, &copied.identity) == 0;
        if (copied.known && refused_input(a, copied.identity)) {
            file_close(input);
            last_error = ERR_SHARING;
            report_failure(name);
            ++a.skipped;
            continue;
        }
        if ((a.settings.options & OPT_ONE_MSG_PER_FILE) != 0 && continue_message &&
            !start_message(a)) {
            file_close(input);
            return false;
        }
        if (!copy_input(a, input, name, buffer)) return false;
        // Read to its end: the next readable file starts a message of its own.
        continue_message = true;
        a.copied.push_back(copied);
    }
    return true;
}

// Removes the inputs read to their end: only a regular file whose name still
// names the file that was read. A device, a FIFO, a link or a name that now
// names another file stays by rule; so does a file named twice, the second
// time, and a name that is gone. Returns how many could not be removed, each
// reported as "<name>: <error text>": the next run would send them again.
int remove_inputs(const Assembly& a) {
    int failed = 0;
    for (const CopiedInput& input : a.copied) {
        if (!input.known || !input.identity.regular) continue;
        FileIdentity now{};
        if (name_identity(input.name.c_str(), &now) != 0) {
            if (last_error == ERR_FILE_NOT_FOUND) continue;
        } else if (!now.regular || !same_file(now, input.identity) || file_delete(input.name.c_str()) == 0) {
            continue;
        }
        report_failure(input.name.c_str());
        ++failed;
    }
    return failed;
}

Outcome fail(Assembly& a) {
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
    for (int attempt = 0;; ++attempt) {
        if (publish_packet(dir, &a.reserved.packet) == 0) return GO_ON;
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

}  // namespace

void find_password(std::uint8_t* field, const Settings& settings) {
    const FidoAddress& d = packet_destination(settings);
    for (int i = 0; i < settings.password_count && i < MAX_PASSWORDS; ++i) {
        const PasswordEntry* entry = settings.passwords[i].get();
        if (entry == nullptr) continue;
        const FidoAddress& p = entry->address;
        if (p.zone == d.zone && p.net == d.net && p.node == d.node && p.point == d.point) {
            std::size_t n = std::strlen(entry->password);
            std::memcpy(field, entry->password, n < PASSWORD_LIMIT ? n : PASSWORD_LIMIT);
            return;
        }
    }
}

Outcome build_packet(const Settings& settings) {
    Assembly a{settings, settings.akas[settings.aka_index]};
    fill_headers(a);
    lay_out_control_lines(a);
    std::vector<std::string> words = input_words(settings.input_spec);
    // A message for each input word at most; words that cannot be read leave
    // their serial unused.
    bool one_per_file = (settings.options & OPT_ONE_MSG_PER_FILE) != 0;
    int messages = one_per_file && words.size() > 1 ? static_cast<int>(words.size()) : 1;
    InstallationLock lock;
    lock.config_path = settings.config_path;
    lock.config_handle = settings.config_handle;
    if (!reserve_packet(lock, settings.output_dir, messages, &a.reserved)) {
        return end_run(STATUS_NOT_SENT);
    }
    a.config_files = config_files_of(settings);
    set_msgid_serial(a, a.reserved.msgids[0]);
    a.msgids_written.push_back(WrittenMsgid{msgid_serial_at(a), 0});
    if (file_identity(a.reserved.packet.handle, &a.packet_identity) != 0) {
        report_failure(a.reserved.packet.final_path.c_str());
        return fail(a);
    }

    if (!write_all(a, a.block.data(), a.block.size())) return fail(a);
    const FidoAddress& d = settings.dest;
    say("Processing %s for %u:%u/%u.%u\r\n\n", a.reserved.packet.final_path.c_str(), unsigned{d.zone},
        unsigned{d.net}, unsigned{d.node}, unsigned{d.point});

    if (!copy_inputs(a, words)) return fail(a);
    if (a.copied.empty()) {
        // A netmail of no text at all tells its reader nothing but that
        // something went wrong: it is not sent.
        say("No input could be read: nothing sent\r\n");
        return fail(a);
    }
    // The zero ending the last message text, then the packet's two.
    static const std::uint8_t terminator[3] = {0, 0, 0};
    if (!write_all(a, terminator, sizeof terminator)) return fail(a);
    // Published, but its directory entry may not be on disk yet: the inputs
    // stay.
    Outcome published = publish(a);
    if (!published.go_on) return published;
    int problems = a.skipped;
    if ((settings.options & OPT_REMOVE_INPUT) != 0) problems += remove_inputs(a);
    return problems > 0 ? end_run(STATUS_PUBLISHED_WITH_PROBLEMS) : GO_ON;
}

}  // namespace wrapit
