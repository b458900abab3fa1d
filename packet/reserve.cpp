// wrapit: MIT License, see LICENSE.
// The installation's lock, drawing sets of serials and settling the packet's
// name, the wait for the serial clock, and a fresh set for a packet whose
// name was taken.
#include "packet/reserve.h"

#include "base/identity.h"
#include "base/report.h"
#include "base/say.h"
#include "packet/taken.h"

namespace wrapit {

namespace {

void say_no_locks() { say("%s: No locks available\r\n", CONFIG_NAME); }

// A serial whose packet name in dir is in use: another run's packet is
// there, and that run's MSGIDs lie right after its name. The next set is
// drawn after them all. Returns whether it was so.
bool taken(const std::string& dir, std::uint32_t serial, Reservation* r) {
    if (packet_name_free(dir, serial)) return false;
    r->packet.final_path = serial_path(dir, serial, ".PKT");
    std::uint32_t span = TAKEN_SPAN - r->passed_over;  // what is left of the run's allowance
    std::uint32_t last = highest_msgid_near(r->packet.final_path, serial, span);
    // A packet still being written under its temporary name holds its
    // MSGIDs already, as far as it has come.
    std::uint32_t in_temp = highest_msgid_near(serial_path(dir, serial, TEMP_SUFFIX), serial, span);
    if (in_temp > last) last = in_temp;
    std::uint32_t passed = skip_serials_past(r->serials, last);
    r->passed_over += passed;
    r->drawn += static_cast<int>(passed);
    return true;
}

// Draws sets of serials until one lies clear of every packet in dir: the
// first MSGID's serial, the packet's, then the further MSGIDs', none of
// them the name of a packet there. With create, the packet file is made
// under the name (open_packet). Returns 1, or -1 with last_error set (80
// when every set tried ran into a taken name).
int draw_set(const std::string& dir, int messages, bool create, Reservation* r) {
    for (int attempt = 0; attempt < SERIAL_ATTEMPTS; ++attempt) {
        std::uint32_t first = next_serial(r->serials);
        ++r->drawn;
        if (taken(dir, first, r)) continue;
        r->name = next_serial(r->serials);
        ++r->drawn;
        int got = create ? open_packet(dir, r->name, &r->packet) : packet_name_free(dir, r->name) ? 1 : 0;
        if (got < 0) return -1;
        if (got == 0) {
            taken(dir, r->name, r);
            continue;
        }
        r->packet.final_path = serial_path(dir, r->name, ".PKT");
        r->msgids.assign(1, first);
        bool clear = true;
        for (int i = 1; i < messages && clear; ++i) {
            std::uint32_t further = next_serial(r->serials);
            ++r->drawn;
            clear = !taken(dir, further, r);
            r->msgids.push_back(further);
        }
        if (clear) return 1;
        if (create) discard_packet(&r->packet);
    }
    last_error = ERR_FILE_EXISTS;
    return -1;
}

}  // namespace

namespace {

// A holder that is stopped or stalled keeps every run waiting: the sysop is
// told, once for both locks, and the run waits on.
void say_waiting(bool* said) {
    if (!*said) say("%s: Waiting for another run\r\n", CONFIG_NAME);
    *said = true;
}

}  // namespace

int take_installation_lock(InstallationLock* lock) {
    if (lock->config_path.empty()) return 0;
    if (lock->host.handle == -1 && install_lock_open(lock->config_path.c_str(), &lock->host) != 0) {
        report_failure(lock->host.directory.empty() ? CONFIG_NAME : lock->host.directory.c_str());
        return -1;
    }
    bool said = false;
    int taken = install_lock_take(&lock->host, LOCK_PATIENCE_MS);
    if (taken == 0) {
        say_waiting(&said);
        taken = install_lock_take(&lock->host, LOCK_WAIT_FOREVER);
    }
    if (taken == 1 && lock->config_handle >= 0) {
        taken = file_lock(lock->config_handle, LOCK_PATIENCE_MS);
        if (taken == 0) {
            say_waiting(&said);
            taken = file_lock(lock->config_handle, LOCK_WAIT_FOREVER);
        }
    }
    if (taken != 1) {
        install_lock_close(&lock->host);
        say_no_locks();
        return -1;
    }
    return 0;
}

void release_installation_lock(InstallationLock* lock) {
    std::uint16_t code = last_error;
    if (lock->host.handle != -1 && lock->config_handle >= 0) file_unlock(lock->config_handle);
    install_lock_release(&lock->host);
    install_lock_close(&lock->host);
    last_error = code;
}

bool wait_for_serial_clock(const SerialState& state, int drawn) {
    // The next run draws from the tick count it starts at, which must reach
    // the counter: one above the last serial given out.
    const std::uint32_t bound = tick_start_ms(static_cast<std::uint32_t>(drawn) + 2);
    const std::uint64_t start = monotonic_ms();
    std::uint64_t slept = 0;
    for (int poll = 0; poll < SERIAL_WAIT_POLLS; ++poll) {
        SerialClock now = serial_clock();
        if (serial_clock_passed(state, now)) return true;
        std::uint64_t elapsed = monotonic_ms() - start;
        if (elapsed >= bound || slept >= bound) return false;
        std::uint64_t left = bound - (elapsed > slept ? elapsed : slept);
        std::uint64_t wait = left;
        if (now.day_of_year == state.day_of_year) {
            std::uint32_t moment = tick_start_ms(state.counter);
            // One millisecond more: the moment is the tick's first one.
            if (moment >= now.ms) wait = moment - now.ms + 1;
        }
        if (wait > left) wait = left;
        if (wait == 0) wait = 1;
        sleep_ms(static_cast<unsigned>(wait));
        slept += wait;
    }
    return serial_clock_passed(state, serial_clock());
}

bool reserve_packet(const InstallationLock& lock, const std::string& dir, int messages, Reservation* r) {
    r->lock = lock;
    if (take_installation_lock(&r->lock) != 0) return false;
    bool ok = draw_set(dir, messages, true, r) == 1;
    if (!ok) {
        std::uint16_t code = last_error;
        discard_packet(&r->packet);
        last_error = code;
    }
    // After a failure no serial of this run is ever seen: no wait.
    if (ok) r->clock_passed = wait_for_serial_clock(r->serials, r->drawn);
    release_installation_lock(&r->lock);
    if (!ok) report_failure(r->packet.final_path.c_str());
    return ok;
}

bool redraw_reservation(const std::string& dir, Reservation* r) {
    if (take_installation_lock(&r->lock) != 0) return false;
    int before = r->drawn;
    std::string taken = r->packet.final_path;
    bool ok = draw_set(dir, static_cast<int>(r->msgids.size()), false, r) == 1;
    if (ok) r->clock_passed = wait_for_serial_clock(r->serials, r->drawn - before);
    release_installation_lock(&r->lock);
    if (!ok) report_failure(taken.c_str());
    return ok;
}

}  // namespace wrapit
