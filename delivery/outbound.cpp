// wrapit: MIT License, see LICENSE.
// The outbound's folders, the busy flag and the flow file.
#include "delivery/outbound.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/report.h"
#include "base/say.h"
#include "base/waiting.h"
#include "packet/header_block.h"
#include "text/text.h"
#include "platform/platform.h"

namespace wrapit {

namespace {

// What wrapit writes into the busy flags it makes: a flag that says so, and
// whose maker is gone, may be taken over; any other is the mailer's.
constexpr char BUSY_MARK[] = "wrapit\n";
constexpr std::size_t BUSY_MARK_SIZE = sizeof BUSY_MARK - 1;

// Runs of wrapit hold a flag for milliseconds: a waiter looks again soon.
constexpr unsigned BUSY_POLL_MS = 10;

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

std::string net_node(const FidoAddress& a) { return hex(a.net, 4) + hex(a.node, 4); }

// The flow file's last letter: Crash and Hold as the messages are marked.
char flavour(std::uint16_t attributes) {
    if ((attributes & ATTR_CRASH) != 0) return 'c';
    if ((attributes & ATTR_HOLD) != 0) return 'h';
    return 'f';
}

// Whether the flag at path was made by wrapit.
bool made_by_us(const char* path) {
    int h = file_open_read(path);
    if (h < 0) return false;
    char text[BUSY_MARK_SIZE + 1];  // one more: the mark is all the file holds
    long long n = file_read(h, text, sizeof text);
    file_close(h);
    return n == static_cast<long long>(BUSY_MARK_SIZE) && std::memcmp(text, BUSY_MARK, BUSY_MARK_SIZE) == 0;
}

}  // namespace

OutboundPlace outbound_place(const std::string& base, std::uint16_t home_zone, const FidoAddress& to,
                             std::uint16_t attributes) {
    OutboundPlace p;
    p.zone_dir = to.zone == home_zone ? base : base + "." + hex(to.zone, 3);
    std::string name = net_node(to);
    p.dir = p.zone_dir + PATH_SEPARATOR;
    if (to.point != 0) {
        p.dir += name + ".pnt" + PATH_SEPARATOR;
        name = "0000" + hex(to.point, 4);
    }
    p.flow = p.dir + name + "." + flavour(attributes) + "lo";
    p.busy = busy_flag_of(p.flow);
    return p;
}

namespace {

// The DOMAIN line of the domain, or null.
const DomainOutbound* domain_line(const Settings& s, const char* domain) {
    for (std::uint16_t i = 0; i < s.domain_count && i < MAX_DOMAINS; ++i) {
        if (compare_nocase(s.domains[i].name, domain) == 0) return &s.domains[i];
    }
    return nullptr;
}

}  // namespace

std::string destination_domain(const Settings& s, const FidoAddress& to) {
    const char* home = s.aka_count > 0 ? s.akas[0].domain : "";
    // Where no AKA names a domain, a domain typed after the address was
    // never looked at: it still is not, unless a DOMAIN line names it.
    const FidoAddress& d = s.dest;
    bool to_dest = s.packet_to.zone == 0 && to.zone == d.zone && to.net == d.net && to.node == d.node &&
                   to.point == d.point;
    bool typed = s.dest_domain[0] != '\0' && to_dest;
    if (typed && (home[0] != '\0' || domain_line(s, s.dest_domain) != nullptr)) return s.dest_domain;
    for (std::uint16_t i = 0; i < s.aka_count && i < MAX_AKAS; ++i) {
        if (s.akas[i].address.zone == to.zone) return s.akas[i].domain[0] != '\0' ? s.akas[i].domain : home;
    }
    for (std::uint16_t i = 0; i < s.domain_count && i < MAX_DOMAINS; ++i) {
        if (s.domains[i].zone == to.zone) return s.domains[i].name;
    }
    return home;
}

bool domain_outbound(const Settings& s, const FidoAddress& to, DomainPlace* place) {
    std::string domain = destination_domain(s, to);
    const DomainOutbound* line = domain_line(s, domain.c_str());
    if (line != nullptr) {
        *place = DomainPlace{line->path, line->zone};
        return true;
    }
    const char* home = s.aka_count > 0 ? s.akas[0].domain : "";
    if (compare_nocase(domain.c_str(), home) != 0) return false;
    std::string base = s.outbound;
    while (base.size() > 1 && (base.back() == PATH_SEPARATOR || base.back() == '/')) base.pop_back();
    *place = DomainPlace{base, s.akas[0].address.zone};
    return true;
}

Outcome prepare_outbound(Settings& s) {
    if (!uses_outbound(s)) return GO_ON;
    const FidoAddress& to = packet_destination(s);
    DomainPlace domain;
    if (!domain_outbound(s, to, &domain)) {
        char text[ADDRESS_TEXT_SIZE];
        say("%s: No outbound for domain %s\r\n", format_address(text, to), destination_domain(s, to).c_str());
        return end_run(STATUS_NOT_SENT);
    }
    const std::string& base = domain.base;
    OutboundPlace place = outbound_place(base, domain.home_zone, to, s.attributes);
    // The base is the sysop's to make; the folders below it the mailer's
    // layout asks for, made as needed.
    std::uint8_t attributes = 0;
    if (find_first(base.c_str(), &attributes) != 0 || (attributes & FIND_ATTR_DIRECTORY) == 0) {
        if (last_error == ERR_NONE) last_error = ERR_PATH_NOT_FOUND;
        report_failure(base.c_str());
        return end_run(STATUS_NOT_SENT);
    }
    for (const std::string& dir : {place.zone_dir, place.dir}) {
        if (!s.dry_run && dir_create(dir.c_str()) != 0) {
            report_failure(dir.c_str());
            return end_run(STATUS_NOT_SENT);
        }
    }
    s.output_dir = place.dir;
    s.flow_file = place.flow;
    return GO_ON;
}

std::string busy_flag_of(const std::string& flow) { return flow.substr(0, flow.size() - 3) + "bsy"; }

namespace {

bool write_mark(int h) {
    if (file_write(h, BUSY_MARK, BUSY_MARK_SIZE) == static_cast<long long>(BUSY_MARK_SIZE)) return true;
    last_error = ERR_WRITE;
    return false;
}

// Makes the flag at path, marked and held. Where the host has unnamed files
// it is made whole before it has its name, so that a run killed midway
// leaves no flag at all, never an empty one that nobody could tell for
// ours; elsewhere it is made, then marked. Returns the handle, or -1 with
// last_error set (80 when a flag is there).
int make_flag(const std::string& path) {
    int h = file_create_unnamed(directory_part(path).c_str());
    if (h == NO_UNNAMED_FILES) {
        h = file_create_held(path.c_str());
        if (h < 0) return -1;
        if (write_mark(h)) return h;
        file_discard_held(h, path.c_str());
        return -1;
    }
    if (h < 0) return -1;
    if (!write_mark(h) || file_lock(h, 0) != 1 || file_link_unnamed(h, path.c_str()) != 0) {
        // A lock held by another stores no code.
        if (last_error == ERR_NONE) last_error = ERR_LOCK_VIOLATION;
        file_discard(h);
        return -1;
    }
    return h;
}

}  // namespace

bool take_busy_flag(const std::string& path, BusyFlag* flag) {
    const std::uint64_t start = monotonic_ms();
    bool said = false;
    for (;;) {
        last_error = ERR_NONE;
        // Made and armed with no signal between: an ended run leaves none.
        signals_defer();
        int h = make_flag(path);
        if (h >= 0) {
            flag->handle = h;
            flag->path = path;
            flag->removal = signal_removal_add(path.c_str());
        }
        signals_allow();
        if (h >= 0) return true;
        if (last_error != ERR_FILE_EXISTS) {
            report_failure(path.c_str());
            return false;
        }
        // Left by a run of ours that died: gone once it is some seconds old.
        if (made_by_us(path.c_str()) && file_remove_abandoned(path.c_str()) == 1) continue;
        std::uint64_t waited = monotonic_ms() - start;
        if (waited >= BUSY_PATIENCE_MS) {
            say("%s: Still busy after %u s\r\n", path.c_str(), BUSY_PATIENCE_MS / 1000);
            return false;
        }
        if (waited >= LOCK_PATIENCE_MS && !said) {
            say("%s: Waiting for the mailer or another run\r\n", path.c_str());
            said = true;
        }
        sleep_ms(BUSY_POLL_MS);
    }
}

bool release_busy_flag(BusyFlag* flag) {
    if (flag->handle < 0) return true;
    // Removed and disarmed with no signal between: soon after, the name
    // may be the mailer's flag.
    signals_defer();
#if defined(_WIN32)
    // Held open, it cannot be deleted here: closed first.
    file_discard(flag->handle);
    bool removed = file_delete(flag->path.c_str()) == 0 || last_error == ERR_FILE_NOT_FOUND;
#else
    // Removed while still held, so that no run takes it for abandoned.
    bool removed = file_delete(flag->path.c_str()) == 0 || last_error == ERR_FILE_NOT_FOUND;
    file_discard(flag->handle);
#endif
    signal_removal_drop(flag->removal);
    signals_allow();
    flag->removal = -1;
    flag->handle = -1;
    if (!removed) report_failure(flag->path.c_str());
    return removed;
}

namespace {

// The last byte of the open file of size bytes, read from its start: '\n'
// for an empty one. Returns true, or false with last_error set.
bool last_byte(int h, long long size, char* last) {
    *last = '\n';
    if (size <= 0) return true;
    std::vector<char> bytes(4096);
    long long n;
    while ((n = file_read(h, bytes.data(), bytes.size())) > 0) *last = bytes[static_cast<std::size_t>(n) - 1];
    return n == 0;
}

}  // namespace

bool add_to_flow_file(const std::string& flow, const std::string& packet, FlowLine* added,
                      const std::vector<std::string>& also) {
    std::vector<std::string> lines{"^" + packet};
    lines.insert(lines.end(), also.begin(), also.end());
    return add_flow_lines(flow, lines, added);
}

bool add_flow_lines(const std::string& flow, const std::vector<std::string>& lines, FlowLine* added) {
    bool made = false;
    // A flow file made here is removed, should a signal end the run before
    // its line is on disk: an empty one has the mailer call for nothing.
    signals_defer();
    int h = file_open_write(flow.c_str(), &made);
    int removal = h >= 0 && made ? signal_removal_add(flow.c_str()) : -1;
    signals_allow();
    if (h < 0) {
        report_failure(flow.c_str());
        return false;
    }
    const char* end = TEXT_CRLF ? "\r\n" : "\n";
    long long size = file_size(h);
    std::string line;
    for (const std::string& more : lines) line += more + end;
    // A last line left without its end (a hand edit, echo -n, a crash)
    // would run into this one, and the mailer would send neither.
    char last = '\n';
    bool ok = size >= 0 && last_byte(h, size, &last);
    if (ok && last != '\n') line = end + line;
    if (ok) {
        ok = file_write_at(h, static_cast<std::uint64_t>(size), line.data(), line.size()) == 0 && file_sync(h) == 0;
        if (!ok) file_truncate(h, static_cast<std::uint64_t>(size));
    }
    if (!ok) report_failure(flow.c_str());
    file_close(h);
    signals_defer();
    if (!ok && made) file_discard_name(flow.c_str());
    signal_removal_drop(removal);
    signals_allow();
    if (ok && added != nullptr) *added = FlowLine{flow, static_cast<std::uint64_t>(size), made};
    return ok;
}

bool take_back_flow_line(const FlowLine& line) {
    if (line.made) {
        // Nobody else added a line: the node's flag was held all along.
        bool removed = file_delete(line.flow.c_str()) == 0;
        if (!removed) report_failure(line.flow.c_str());
        return removed;
    }
    bool made = false;
    int h = file_open_write(line.flow.c_str(), &made);
    bool ok = h >= 0 && file_truncate(h, line.at) == 0 && file_sync(h) == 0;
    if (!ok) report_failure(line.flow.c_str());
    if (h >= 0) file_close(h);
    return ok;
}

}  // namespace wrapit
