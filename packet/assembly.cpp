// wrapit: MIT License, see LICENSE.
// Packet assembly. The header block (packet header, first message header,
// date, names, subject, control lines) is built whole and written in one
// call; each further message of one-message-per-file mode repeats it from the
// message header on, with a new date and MSGID serial written in place.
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
#include "packet/serial.h"
#include "platform/platform.h"
#include "text/text.h"

namespace wrapit {

namespace {

constexpr std::size_t MESSAGE_AT = PACKET_HEADER_SIZE;               // message header
constexpr std::size_t DATE_AT = PACKET_HEADER_SIZE + MESSAGE_HEADER_SIZE;  // date field
constexpr std::size_t MSGID_DIGITS = 8;
constexpr std::size_t SYNC_AHEAD_BYTES = 8u << 20;  // start writing out every 8 MiB

// Everything one run of assembly works on.
struct Assembly {
    const Settings& settings;
    const AkaEntry& aka;
    std::string block;        // the header block
    std::size_t msgid_at = 0; // where the MSGID value starts in block
    SerialState serials;
    SerialMarkers markers;
    PacketOutput packet;
    std::vector<std::string> copied;  // inputs read to their end
    std::size_t unsynced = 0;         // bytes written since writing out was last started
    std::uint64_t written = 0;        // bytes of the packet written so far
};

bool write_all(Assembly& a, const void* bytes, std::size_t count) {
    long long n = file_write(a.packet.handle, bytes, count);
    if (n == static_cast<long long>(count)) {
        a.written += count;
        // A large packet goes to the disk while the rest is still being
        // filtered, so the flush before publication does not wait for all.
        a.unsynced += count;
        if (a.unsynced >= SYNC_AHEAD_BYTES) {
            file_start_sync(a.packet.handle);
            a.unsynced = 0;
        }
        return true;
    }
    last_error = ERR_WRITE;
    report_failure(a.packet.final_path.c_str());
    return false;
}

void fill_headers(Assembly& a) {
    const Settings& s = a.settings;
    const FidoAddress& orig = a.aka.address;
    const FidoAddress& dest = s.dest;

    PacketHeader ph;
    init_packet_header(&ph);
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

    MessageHeader mh{PACKET_TYPE, orig.node, dest.node, orig.net, dest.net, s.attributes, 0};

    a.block.assign(DATE_AT + DATE_FIELD_SIZE, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(&a.block[0]);
    make_date_string(&a.block[DATE_AT]);
    store_message_header(mh, bytes + MESSAGE_AT);
    store_packet_header(ph, bytes);
    a.block.append(s.to_name).push_back('\0');
    a.block.append(s.names[s.name_index]).push_back('\0');
    a.block.append(s.subject).push_back('\0');
}

// Writes serial over the MSGID value's last 8 characters, which are its
// serial: the origin before them is the same in every message.
void set_msgid_serial(Assembly& a, std::uint32_t serial) {
    std::string value = msgid_value(a.aka, serial);
    std::memcpy(&a.block[a.msgid_at + value.size() - MSGID_DIGITS],
                value.data() + value.size() - MSGID_DIGITS, MSGID_DIGITS);
}

// Draws the first MSGID's serial and the packet's, holding both; a serial held
// by another run, or a packet name in use, draws further ones. Returns false
// after reporting a failure.
bool settle_name(Assembly& a) {
    const char* dir = a.settings.output_dir;
    // The control lines are laid out once; the serial is written in below.
    const Settings& s = a.settings;
    ControlLineFields fields{&a.aka, s.aka_index == 0, s.dest, s.options};
    a.msgid_at = append_control_lines(a.block, fields, 0);
    for (int attempt = 0; attempt < SERIAL_ATTEMPTS; ++attempt) {
        std::uint32_t msgid = next_serial(a.serials);
        std::uint32_t name = next_serial(a.serials);
        int got = open_packet(dir, name, &a.packet);
        if (got < 0) {
            report_failure(a.packet.final_path.c_str());
            return false;
        }
        if (got == 0) continue;
        got = hold_serial(dir, msgid, &a.markers);
        if (got == 1) {
            set_msgid_serial(a, msgid);
            return true;
        }
        std::uint16_t code = last_error;
        discard_packet(&a.packet);
        if (got < 0) {
            last_error = code;
            report_failure(a.packet.final_path.c_str());
            return false;
        }
    }
    last_error = 80;  // every name tried was taken
    report_failure(a.packet.final_path.c_str());
    return false;
}

// Starts a further message: new date, new MSGID serial, the message block.
bool start_message(Assembly& a) {
    make_date_string(&a.block[DATE_AT]);
    for (int attempt = 0;; ++attempt) {
        std::uint32_t serial = next_serial(a.serials);
        if (attempt == SERIAL_ATTEMPTS) {
            last_error = 80;  // every serial tried was held by another run
            report_failure(a.packet.final_path.c_str());
            return false;
        }
        int got = hold_serial(a.settings.output_dir, serial, &a.markers);
        if (got == 0) continue;
        if (got < 0) {
            report_failure(a.packet.final_path.c_str());
            return false;
        }
        set_msgid_serial(a, serial);
        break;
    }
    // The zero byte ends the text of the message before.
    static const std::uint8_t zero = 0;
    return write_all(a, &zero, 1) &&
           write_all(a, a.block.data() + MESSAGE_AT, a.block.size() - MESSAGE_AT);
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
    filter.keep_soft_cr = (a.settings.options & OPT_KEEP_SOFT_CR) != 0;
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

bool copy_inputs(Assembly& a) {
    const char* inputs = a.settings.input_spec;
    std::vector<char> word(std::strlen(inputs) + 1);
    CopyBuffer buffer = make_copy_buffer();
    bool continue_message = false;
    std::uint16_t position = 0;
    while (next_token(&position, inputs, word.data()) != nullptr) {
        const char* name = word.data();
        int input = file_open_read(name);
        if (input < 0) {
            report_failure(name);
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
        a.copied.push_back(name);
    }
    return true;
}

Outcome fail(Assembly& a) {
    discard_packet(&a.packet);
    release_markers(&a.markers);
    return end_run(1);
}

}  // namespace

void find_password(std::uint8_t* field, const Settings& settings) {
    const FidoAddress& d = settings.dest;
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
    Assembly a{settings, settings.akas[settings.aka_index], {}, 0, {}, {}, {}, {}, 0};
    fill_headers(a);
    if (!settle_name(a)) return fail(a);

    const FidoAddress& d = settings.dest;
    say("Processing %s for %u:%u/%u.%u\r\n\n", a.packet.final_path.c_str(), unsigned{d.zone},
        unsigned{d.net}, unsigned{d.node}, unsigned{d.point});

    if (!write_all(a, a.block.data(), a.block.size())) return fail(a);
    if (!copy_inputs(a)) return fail(a);
    // The zero ending the last message text, then the packet's two.
    static const std::uint8_t terminator[3] = {0, 0, 0};
    if (!write_all(a, terminator, sizeof terminator)) return fail(a);
    if (publish_packet(settings.output_dir, &a.packet) != 0) {
        report_failure(a.packet.final_path.c_str());
        if (a.packet.temp_path.empty()) {
            // Published, but its directory entry may not be on disk yet: the
            // inputs stay, and the run says it failed.
            release_markers(&a.markers);
            return end_run(1);
        }
        return fail(a);
    }

    if ((settings.options & OPT_REMOVE_INPUT) != 0) {
        for (const std::string& name : a.copied) file_delete(name.c_str());
    }
    wait_for_serial_clock(a.serials);
    release_markers(&a.markers);
    return GO_ON;
}

}  // namespace wrapit
