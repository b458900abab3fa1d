// wrapit: MIT License, see LICENSE.
// The installation's lock, drawing sets of serials and settling the packet's
// name, the wait for the serial clock, and a fresh set for a packet whose
// name was taken.
#include "serials/reserve.h"

#include "base/identity.h"
#include "base/report.h"
#include "base/say.h"
#include "serials/taken.h"

namespace wrapit {

namespace {

void say_no_locks() { say("%s: No locks available\r\n", CONFIG_NAME); }

// A serial whose packet name in dir is in use (names: a listing of dir, or
// none): another run's packet is there, and that run's MSGIDs lie right
// after its name. The next set is drawn after them all. Returns whether it
// was so.
bool taken(const std::string& dir, std::uint32_t serial, Reservation* r, const TakenNames& names = TakenNames{}) {
    if (!taken_name(names, dir, serial)) return false;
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
        TakenNames names;
        if (messages - 1 >= TAKEN_LISTING_LEAST) taken_names_read(dir, &names);
        for (int i = 1; i < messages && clear; ++i) {
            std::uint32_t further = next_serial(r->serials);
            ++r->drawn;
            clear = !taken(dir, further, r, names);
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
    lock->host.look_only = lock->dry_run;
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
    // A dry run where no run has made the host's lock yet takes neither
    // lock: there is nothing it could write.
    if (taken == 1 && lock->host.handle != -1 && lock->config_handle >= 0) {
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
    if (lock->host.handle != -1 && lock->config_handle >= 0) file_unlock(lock->config_handle);
    install_lock_release(&lock->host);
    install_lock_close(&lock->host);
}

std::uint64_t ms_until_passed(const SerialState& state, const SerialClock& now) {
    if (serial_clock_passed(state, now)) return 0;
    std::uint32_t counter = state.next & SERIAL_COUNTER_MASK;
    if (state.year == now.year && (state.next >> SERIAL_DAY_SHIFT) == static_cast<std::uint32_t>(now.day_of_year) &&
        counter <= TICKS_PER_DAY) {
        // One millisecond more: the moment is the tick's first one.
        std::uint32_t moment = tick_start_ms(counter);
        return moment >= now.ms ? moment - now.ms + 1 : 1;
    }
    // On a later day, or in a later year: as far as the ticks between.
    std::int64_t ticks = serial_place(state.year, state.next) - serial_place(now.year, clock_serial(now));
    if (ticks <= 0) return 1;
    return (static_cast<std::uint64_t>(ticks) * 65536000u + 1193179u) / 1193180u + 1;
}

namespace {

// How long the wait for the clock may last: the ticks the run drew, two
// more for the reading's rounding, and, after_record, those that runs
// before it drew ahead of the clock, as far as a run that may only read the
// record waits for them.
std::uint64_t wait_bound(const SerialState& state, int drawn, bool after_record) {
    std::uint64_t own = tick_start_ms(static_cast<std::uint32_t>(drawn) + 2);
    if (!after_record) return own;
    std::uint64_t ahead = ms_until_passed(state, serial_clock());
    if (ahead > RECORD_WAIT_LIMIT_MS + own) ahead = RECORD_WAIT_LIMIT_MS + own;
    ahead += tick_start_ms(2);
    return ahead > own ? ahead : own;
}

// Waits until the serial clock has passed the serials, bound_ms at most.
bool wait_until_passed(const SerialState& state, std::uint64_t bound) {
    const std::uint64_t start = monotonic_ms();
    std::uint64_t slept = 0;
    for (int poll = 0; poll < SERIAL_WAIT_POLLS; ++poll) {
        SerialClock now = serial_clock();
        if (serial_clock_passed(state, now)) return true;
        std::uint64_t elapsed = monotonic_ms() - start;
        if (elapsed >= bound || slept >= bound) return false;
        std::uint64_t left = bound - (elapsed > slept ? elapsed : slept);
        std::uint64_t wait = ms_until_passed(state, now);
        if (wait > left) wait = left;
        if (wait == 0) wait = 1;
        sleep_ms(static_cast<unsigned>(wait));
        slept += wait;
    }
    return serial_clock_passed(state, serial_clock());
}

// Closes the record and lets the installation's lock go; last_error is
// left as it was.
void let_go(Reservation* r) {
    close_serial_record(&r->record);
    release_installation_lock(&r->lock);
    r->waiting = false;
}

// Whether the WRAPIT.CFG read has only the one name. Copies whose
// WRAPIT.CFG are hard links of one file take turns at its lock, but each
// would find a record of its own, beside its own program: without STATEFILE
// naming the one they share they draw nothing. (A symbolic link leads to the
// real file, beside which the record lies.) Returns false after a report.
bool one_name(int config_handle) {
    FileIdentity id{};
    if (file_identity(config_handle, &id) != 0) {
        report_failure(CONFIG_NAME);
        return false;
    }
    if (id.links <= 1) return true;
    wrapit::say("%s: Has hard links; name the serial record they share in STATEFILE\r\n", CONFIG_NAME);
    return false;
}

// Reads the installation's record, under the lock, and starts the serials
// after it; what is wrong with it is said once (say: not again for a fresh
// set). Returns false after a report: no serial may be drawn.
bool start_from_record(Reservation* r, bool say) {
    r->record = SerialRecord{};
    r->record.look_only = r->lock.dry_run;
    if (!r->lock.keep_record) return true;
    if (r->lock.statefile.empty() && r->lock.config_handle >= 0 && !one_name(r->lock.config_handle)) return false;
    std::string path = serial_record_path(r->lock.statefile, r->lock.config_path, r->lock.host.directory);
    int got = open_serial_record(path, &r->record, !say);
    if (got < 0) return false;
    if (r->record.reported) ++r->problems;
    if (got == 0) {
        // A folder named in STATEFILE that is not there is a mistake worth
        // a word; without it, that is only a folder none can be kept in.
        if (r->record.missing_folder && !r->lock.statefile.empty() && say) {
            last_error = ERR_PATH_NOT_FOUND;
            report_failure(path.c_str());
            ++r->problems;
        }
        return true;
    }
    seed_serials(r->record, &r->serials);
    SerialClock now = serial_clock();
    if (record_far_ahead(r->record, now) && say) {
        wrapit::say("%s: Serials run more than a day ahead of the clock\r\n", path.c_str());
        ++r->problems;
    }
    // Such a run cannot move the record on: the runs after it draw from
    // the clock once it has passed this run's serials, and that must not
    // keep them waiting long.
    if (r->record.access == RecordAccess::read_only && ms_until_passed(r->serials, now) > RECORD_WAIT_LIMIT_MS) {
        wrapit::say("%s: Serials run ahead of the clock, and this run may not write here\r\n", path.c_str());
        close_serial_record(&r->record);
        return false;
    }
    return true;
}

// After a set is drawn: writes the record and lets the lock go, or, where
// the record cannot take the serials, begins the wait for the clock.
// Returns false after a report when the record could not be written: its
// serials would come again.
bool settle(Reservation* r, int drawn) {
    if (r->record.access == RecordAccess::writable) {
        if (write_serial_record(&r->record, r->serials) != 0) return false;
        // The first run of a record draws from the clock, as another
        // installation may just have: it waits for the clock, as runs did
        // before there was a record, and the runs after it never do.
        if (!r->record.made) {
            r->clock_passed = true;
            let_go(r);
            return true;
        }
    }
    r->waiting = true;
    r->wait_since = monotonic_ms();
    r->wait_bound = wait_bound(r->serials, drawn, r->record.found);
    return true;
}

}  // namespace

void end_wait_if_passed(Reservation* r) {
    if (!r->waiting) return;
    if (serial_clock_passed(r->serials, serial_clock())) {
        r->clock_passed = true;
        let_go(r);
    } else if (monotonic_ms() - r->wait_since >= r->wait_bound) {
        let_go(r);
    }
}

void finish_wait(Reservation* r) {
    if (!r->waiting) return;
    std::uint64_t elapsed = monotonic_ms() - r->wait_since;
    r->clock_passed = wait_until_passed(r->serials, r->wait_bound > elapsed ? r->wait_bound - elapsed : 0);
    let_go(r);
}

void drop_wait(Reservation* r) {
    if (r->waiting) let_go(r);
}

bool reserve_packet(const InstallationLock& lock, const std::string& dir, int messages, Reservation* r) {
    r->lock = lock;
    if (take_installation_lock(&r->lock) != 0) return false;
    if (!start_from_record(r, true)) {
        release_installation_lock(&r->lock);
        return false;
    }
    bool ok = draw_set(dir, messages, true, r) == 1;
    if (!ok) {
        discard_packet(&r->packet);
        // After a failure no serial of this run is ever seen: no wait.
        let_go(r);
        report_failure(r->packet.final_path.c_str());
        return false;
    }
    if (!settle(r, r->drawn)) {
        discard_packet(&r->packet);
        let_go(r);
        return false;
    }
    return true;
}

bool preview_packet(const InstallationLock& lock, const std::string& dir, int messages, Reservation* r) {
    r->lock = lock;
    r->lock.dry_run = true;
    if (take_installation_lock(&r->lock) != 0) return false;
    if (!start_from_record(r, true)) {
        release_installation_lock(&r->lock);
        return false;
    }
    bool ok = draw_set(dir, messages, false, r) == 1;
    let_go(r);
    if (!ok) report_failure(r->packet.final_path.c_str());
    return ok;
}

bool redraw_reservation(const std::string& dir, Reservation* r) {
    if (take_installation_lock(&r->lock) != 0) return false;
    if (!start_from_record(r, false)) {
        release_installation_lock(&r->lock);
        return false;
    }
    int before = r->drawn;
    std::string taken = r->packet.final_path;
    bool ok = draw_set(dir, static_cast<int>(r->msgids.size()), false, r) == 1;
    if (!ok) {
        let_go(r);
        report_failure(taken.c_str());
        return false;
    }
    // The packet is finished: what is left of a wait is waited out now.
    if (!settle(r, r->drawn - before)) {
        let_go(r);
        return false;
    }
    finish_wait(r);
    return true;
}

}  // namespace wrapit
